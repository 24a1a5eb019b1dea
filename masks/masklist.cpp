#include "masks/masklist.h"

#include <algorithm>

#include "masks/matcher.h"
#include "params/qxref.h"
#include "platform/wide_runtime.h"

namespace {

WString ListPath(const WChar* listName) {
    return WString(WTXT("FILTER_LIST")) + WTXT('\\') + WTXT("AV_FILTER") + WTXT('\\') + listName;
}

// Calls visit(text) for each string member of the list node, in the node's
// order, until visit answers true; answers whether it did. A missing list,
// or one that is no node, has no members (the getter has logged it); any
// other failure to read it is raised, so that it cannot pass for no masks. The
// node is held for the walk, and every reference taken here is dropped on
// every way out, a library error raised mid-walk included.
template <class Visit>
bool VisitStringMembers(ParamHelper& settings, const WString& listPath, Visit&& visit) {
    const auto node = QxRef<ParamNode>::Retain(settings.GetNodeValueChecked(listPath, nullptr));
    if (!node) return false;

    std::vector<WString> names;
    node->GetNames(names);
    for (const WString& name : names) {
        QxRef<ParamValue> value;
        node->GetValue(name.c_str(), value.Out());
        if (!value || value->GetKind() != VK_STRING) continue;
        if (visit(static_cast<StringValue*>(value.Get())->GetValue())) return true;
    }
    return false;
}

void AppendSorted(WString& joined, std::vector<WString> masks) {
    // Code unit by code unit as unsigned 16-bit numbers (char16_t, and
    // Windows' wchar_t, are unsigned); a prefix sorts before the longer mask.
    std::sort(masks.begin(), masks.end());
    for (const WString& mask : masks) {
        joined += mask;
        joined += WTXT(';');
    }
}

}  // namespace

const WString& IncludeListPath() {
    static const WString path = ListPath(WTXT("QXMT_SE_INCLUDE_LIST"));
    return path;
}

const WString& ExcludeListPath() {
    static const WString path = ListPath(WTXT("QXMT_SE_EXCLUDE_LIST"));
    return path;
}

std::vector<WString> ReadMaskList(ParamHelper& settings, const WString& listPath) {
    std::vector<WString> masks;
    VisitStringMembers(settings, listPath, [&masks](const WChar* text) {
        masks.emplace_back(text);
        WideUpper(masks.back());
        return false;
    });
    return masks;
}

// The text grows to hold every mask of both lists: a list of any length is
// joined whole, none is cut at a fixed capacity. When memory runs out the
// failure passes to the caller as std::bad_alloc.
WString JoinMaskLists(ParamHelper& settings) {
    WString joined;
    AppendSorted(joined, ReadMaskList(settings, IncludeListPath()));
    AppendSorted(joined, ReadMaskList(settings, ExcludeListPath()));
    return joined;
}

bool FileMatchesMaskList(ParamHelper& settings, const WString& listPath, WString fileName) {
    // Every check walks the list node afresh; nothing of it (no compiled
    // form of the whole list) is kept between calls. The node is the host's
    // own settings node, which the host may change in place at any time, and
    // the parameter library does not say when it does, so anything kept
    // could answer from masks that are no longer there.
    //
    // The name is upper-cased once, in place; the matcher upper-cases each
    // mask as it reads it, so that no mask is copied to the heap.
    const size_t length = WideUpper(fileName);
    return VisitStringMembers(settings, listPath, [&](const WChar* text) {
        return MatchMaskUpperCased(fileName.c_str(), length, text) != 0;
    });
}
