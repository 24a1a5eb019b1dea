#include "host/plugin/plugin_rules.h"

#include "masks/matcher.h"
#include "module/global.h"  // the setting-name limits and the presence sentinels
#include "params/paramhelper.h"
#include "platform/utf8.h"
#include "platform/wide_runtime.h"

namespace {

// Why the value at path is not one of kind wanted; empty when it is.
std::string Mismatch(const WString& path, int32_t found, ValueKind wanted) {
    if (found < 0) return ToUtf8(path) + " is absent";
    if (found != wanted)
        return ToUtf8(path) + " is " + KindPhrase(found) + ", not " + KindPhrase(wanted);
    return std::string();
}

}  // namespace

std::string KindPhrase(int32_t kind) {
    const std::string number = "kind " + std::to_string(kind);
    switch (kind) {
        case VK_EMPTY:
            return number + " (empty)";
        case VK_STRING:
            return number + " (text)";
        case VK_BOOL:
            return number + " (bool)";
        case VK_INT:
            return number + " (32-bit integer)";
        case VK_INT64:
            return number + " (64-bit integer)";
        case VK_KIND5:
            return number + " (kind-5 number)";
        case VK_NODE:
            return number + " (node)";
        case VK_ARRAY:
            return number + " (array)";
        default:
            return number;
    }
}

QxRef<ParamValue> ValueAtPath(ParamNode* tree, const WString& path) {
    QxRef<ParamValue> value;
    ParamHelper helper(tree);
    try {
        helper.GetValueAtPath(path, value.Out());
    } catch (QXERR::Error* error) {
        // A path that names nothing is an answer here, not a failure.
        if (error) error->Release();
        value.Reset();
    }
    return value;
}

namespace {

// Walks the string members of the list at listPath as the plug-in does:
// member names in the node's order, string members only, each mask
// upper-cased by the plug-in's rule; visit answers false to end the walk.
template <class Visit>
void WalkListMasks(ParamNode* tree, const WString& listPath, Visit&& visit) {
    const QxRef<ParamValue> list = ValueAtPath(tree, listPath);
    if (!list || list->GetKind() != VK_NODE) return;
    ParamNode* node = static_cast<NodeValue*>(list.Get())->GetValue();
    std::vector<WString> names;
    node->GetNames(names);
    for (const WString& name : names) {
        QxRef<ParamValue> value;
        if (!node->TryGetValue(name.c_str(), value.Out()) || value->GetKind() != VK_STRING)
            continue;
        MaskMatch member{name, static_cast<StringValue*>(value.Get())->GetValue(), WString()};
        WideUpperCopy(member.mask.c_str(), member.compared);
        if (!visit(std::move(member))) return;
    }
}

}  // namespace

std::vector<MaskMatch> MatchingMasks(ParamNode* tree, const WString& listPath,
                                     const WString& fileName, bool all) {
    // The name is upper-cased by the same rule as the masks; the first match
    // ends the plug-in's walk.
    WString upperName = fileName;
    WideUpper(upperName);
    std::vector<MaskMatch> matches;
    WalkListMasks(tree, listPath, [&](MaskMatch member) {
        if (!MatchMask(upperName.c_str(), member.compared.c_str())) return true;
        matches.push_back(std::move(member));
        return all;
    });
    return matches;
}

std::vector<MaskMatch> ListMasks(ParamNode* tree, const WString& listPath) {
    std::vector<MaskMatch> members;
    WalkListMasks(tree, listPath, [&](MaskMatch member) {
        members.push_back(std::move(member));
        return true;
    });
    return members;
}

UpdateVerdict JudgeUpdate(ParamNode* newTree) {
    // The update reads "\QXMT_SE_TIME_LIMIT" as an integer with the default
    // 0, and replaces the settings only when that read gives another number.
    const WString path = kTimeLimitPath;
    const QxRef<ParamValue> value = ValueAtPath(newTree, path);
    const std::string name = ToUtf8(kTimeLimit);
    if (!value) return {false, "the tree has no " + name};
    if (value->GetKind() != VK_INT)
        return {false,
                name + " is " + KindPhrase(value->GetKind()) + ", not " + KindPhrase(VK_INT)};
    const int32_t limit = static_cast<IntValue*>(value.Get())->GetValue();
    return {limit != 0, name + " is " + std::to_string(limit)};
}

SettingTrace TraceSetting(ParamNode* tree, const WString& name, ValueKind kind) {
    SettingTrace trace;
    // A filter section's string that counts as absent leaves the host's
    // string; every other absent setting gives the host's default.
    const SettingTrace::Source absent =
        kind == VK_STRING ? SettingTrace::kKept : SettingTrace::kDefault;
    const size_t backslash = name.find(WChar('\\'));
    const size_t keyLength = backslash == WString::npos ? 0 : name.size() - backslash - 1;
    if (backslash == WString::npos || backslash >= kSettingNamePartSize ||
        keyLength >= kSettingNamePartSize) {
        trace.source = absent;
        trace.reason = backslash == WString::npos
                           ? "the name holds no backslash between section and key"
                           : "the section or the key is longer than " +
                                 std::to_string(kSettingNamePartSize - 1) + " code units";
        trace.reason += "; the plug-in refuses the name";
        return trace;
    }
    const WString section = name.substr(0, backslash);
    const WString key = name.substr(backslash + 1);
    const bool topLevel = IsRootSection(section.c_str());
    trace.path = SettingNamePath(section.c_str(), key.c_str());

    const QxRef<ParamValue> value = ValueAtPath(tree, trace.path);
    trace.kind = value ? value->GetKind() : -1;
    trace.reason = Mismatch(trace.path, trace.kind, kind);
    if (trace.reason.empty() && !topLevel) {
        // The presence tests of a filter section: the sentinels read as
        // absent, and so does an empty text.
        if (kind == VK_INT && static_cast<IntValue*>(value.Get())->GetValue() == kIntSentinel)
            trace.reason = ToUtf8(trace.path) + " holds " + std::to_string(kIntSentinel) +
                           ", which a filter section's integer setting reads as absent";
        if (kind == VK_STRING) {
            const WChar* text = static_cast<StringValue*>(value.Get())->GetValue();
            if (!*text)
                trace.reason = ToUtf8(trace.path) +
                               " holds the empty text, which a filter section reads as absent";
            else if (WideEqual(text, kStringSentinel))
                trace.reason = ToUtf8(trace.path) + " holds " + ToUtf8(kStringSentinel) +
                               ", which a filter section reads as absent";
        }
    }
    if (trace.reason.empty())
        trace.source = SettingTrace::kTree;
    else
        trace.source = topLevel ? SettingTrace::kDefault : absent;
    return trace;
}
