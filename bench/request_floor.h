// The interface floor of a mask-list check: the least a client of the
// parameter library does to answer it, so that what a request through the
// plug-in costs beyond it is the plug-in's own.
#pragma once

#include <vector>

#include "masks/matcher.h"
#include "params/qxcp.h"
#include "params/qxref.h"
#include "params/wide.h"

// Walks the list node as the plug-in does (GetNames, then per name GetValue,
// GetKind, the text, Release) and matches each mask, upper-cased as the
// matcher reads it, against upperName, the name upper-cased beforehand.
// True at the first mask that matches.
inline bool FloorListMatches(ParamNode* list, const WString& upperName) {
    std::vector<WString> names;
    list->GetNames(names);
    for (const WString& member : names) {
        QxRef<ParamValue> value;
        list->GetValue(member.c_str(), value.Out());
        if (value->GetKind() != VK_STRING) continue;
        const WChar* mask = static_cast<StringValue*>(value.Get())->GetValue();
        if (MatchMaskUpperCased(upperName.c_str(), upperName.size(), mask)) return true;
    }
    return false;
}

// The list node listName of the section; lent by the tree.
inline ParamNode* ListNode(ParamNode* section, const WChar* listName) {
    QxRef<ParamValue> listValue;
    section->GetValue(listName, listValue.Out());
    return static_cast<NodeValue*>(listValue.Get())->GetValue();
}
