// What the plug-in will do with a settings tree, worked out beside it by its
// own rules and with its own path resolution, matcher and upper-casing code:
// which member of a mask list matches a name, where a setting's answer comes
// from, and whether an update is applied. Nothing here logs or changes the
// tree; the tool's commands compare what they find with what the plug-in
// answered.
#pragma once

#include <string>
#include <vector>

#include "params/qxcp.h"
#include "params/qxref.h"
#include "params/wide.h"

// "kind 3 (32-bit integer)", and so on; "kind N" for a kind of no name.
std::string KindPhrase(int32_t kind);

// The value at a backslash path of the tree (as the plug-in's getters
// resolve it), with one reference; null when the path names nothing.
QxRef<ParamValue> ValueAtPath(ParamNode* tree, const WString& path);

// A string member of a mask list (for MatchingMasks, one that matches a file
// name).
struct MaskMatch {
    WString member;    // the member's name
    WString mask;      // as stored
    WString compared;  // upper-cased, as the matcher sees it
};

// The string members of the list at listPath that match fileName, in the
// list's member order: the first only, or with all every one. A list that is
// missing or no node matches nothing.
std::vector<MaskMatch> MatchingMasks(ParamNode* tree, const WString& listPath,
                                     const WString& fileName, bool all);

// Every string member of the list at listPath, in the list's member order:
// the masks the plug-in walks. A list that is missing or no node has none.
std::vector<MaskMatch> ListMasks(ParamNode* tree, const WString& listPath);

// Whether update settings with this tree replaces the stored settings, and why.
struct UpdateVerdict {
    bool applied = false;
    std::string reason;  // "QXMT_SE_TIME_LIMIT is 0"
};
UpdateVerdict JudgeUpdate(ParamNode* newTree);

// Where the answer of a settings callback comes from.
struct SettingTrace {
    enum Source {
        kTree,     // the value stored at path
        kDefault,  // the host's default
        kKept,     // the host's string, left as it was (string in a filter section)
    } source = kDefault;
    WString path;        // the path read; empty for a refused name
    int32_t kind = -1;   // the stored value's kind, -1 when nothing is stored there
    std::string reason;  // why the tree's value is not used; empty for kTree
};

// Traces the string (VK_STRING), integer (VK_INT) or boolean (VK_BOOL)
// setting of that name as the callbacks read it.
SettingTrace TraceSetting(ParamNode* tree, const WString& name, ValueKind kind);
