// Settings trees for the benchmarks, built through the parameter library,
// and the masks of their generated lists.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "params/qxcp.h"
#include "params/qxref.h"
#include "params/wide.h"
#include "tests/support/tree_builder.h"

// Mask i of a generated list: four shapes in turn, each numbered so that no
// two masks are alike. None matches kUnmatchedName.
inline WString ListMask(int64_t i) {
    char mask[48];
    switch (i % 4) {
        case 0:
            std::snprintf(mask, sizeof mask, "*.x%03d", static_cast<int>(i));
            break;
        case 1:
            std::snprintf(mask, sizeof mask, "doc%03d_*.pdf", static_cast<int>(i));
            break;
        case 2:
            std::snprintf(mask, sizeof mask, "[a-c]*%03d.tmp", static_cast<int>(i));
            break;
        default:
            std::snprintf(mask, sizeof mask, "*report*%03d*.xls?", static_cast<int>(i));
            break;
    }
    return WString(mask, mask + std::char_traits<char>::length(mask));
}

// A file name that no generated mask matches, so that a check reads the
// whole list.
inline const WChar* const kUnmatchedName = WTXT("Quarterly report.xlsx");

class SettingsTree : public TreeBuilder {
  public:
    SettingsTree() : root_(NewNode()) {}
    ParamNode* root() const { return root_.Get(); }

    // FILTER_LIST\AV_FILTER, made on first use; lent.
    ParamNode* FilterSection() {
        if (!section_) section_ = AddNode(AddNode(root(), WTXT("FILTER_LIST")), WTXT("AV_FILTER"));
        return section_;
    }
    // The list node listName in FILTER_LIST\AV_FILTER with count string
    // members M0000, M0001, ... holding ListMask(first), ListMask(first + 1), ...
    void AddMaskList(const WChar* listName, int64_t count, int64_t first = 0) {
        ParamNode* list = AddNode(FilterSection(), listName);
        for (int64_t i = 0; i < count; ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "M%04lld", static_cast<long long>(i));
            AddString(list, WString(name, name + std::char_traits<char>::length(name)),
                      ListMask(first + i));
        }
    }

  private:
    QxRef<ParamNode> root_;
    ParamNode* section_ = nullptr;  // lent by the tree
};
