// What changes between two settings trees, as the plug-in will see it: the
// names whose include or exclude answer changes, decided on the masks'
// languages and grouped by the member that decides them; the settings whose
// answers through the settings callbacks change; and the members of the
// trees themselves. The filter query's answer is the plug-in's own, asked by
// the caller.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/analysis/name_search.h"
#include "host/plugin/plugin_rules.h"
#include "params/qxcp.h"
#include "params/wide.h"

// Names whose answer of one list changes, all decided by one member: that of
// the tree whose list matches them, while the other tree's list matches none
// of them. Such changes of one list never share a name, and together they
// are every name whose answer changes.
struct ListChange {
    bool include = true;  // the include list, else the exclude list
    bool added = true;    // the new list matches them and the old does not; else the reverse
    MaskMatch member;     // the deciding member, of the new tree when added, else of the old
    WString memberPath;   // its tree path
    // kFound with up to the limit of examples, or kUndecided when the bound
    // ran out before the change was shown or ruled out.
    SearchVerdict verdict = SearchVerdict::kFound;
    std::vector<WString> examples;
};

// The changes of the list at listPath (include: the include list), the
// members of the new tree first, in list order, then those of the old one.
// A member whose compared mask the other tree's list holds, or an earlier
// member of its own list holds, decides no change and is passed over
// without a search.
std::vector<ListChange> CompareMaskLists(ParamNode* oldTree, ParamNode* newTree, bool include,
                                         size_t limit, size_t budget = kNameSearchBudget);

// A value as export writes it (compact JSON), or absent.
struct ShownValue {
    bool present = false;
    std::string json;
};

// A setting whose answer through a settings callback changes: some setting
// name that reaches its path answers otherwise for a string, an integer or a
// boolean (present or absent, kind, value). The members of the two mask
// lists are compared as lists instead.
struct SettingChange {
    WString path;
    ShownValue before;
    ShownValue after;
};

// A member of the tree added, removed or changed (another value, or another
// kind); nodes and arrays in both trees are compared member by member.
struct MemberChange {
    enum Kind { kAdded, kRemoved, kChanged } kind = kChanged;
    WString path;
    ShownValue before;
    ShownValue after;
};

struct TreeChanges {
    std::vector<SettingChange> settings;  // in the old tree's order, then the new one's
    std::vector<MemberChange> members;    // the same order
};

// Throws ToolFailure when a tree holds what a settings file cannot (see
// ExportSettings).
TreeChanges CompareTrees(ParamNode* oldTree, ParamNode* newTree);
