#include "host/cli/change_account.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "host/analysis/tree_diff.h"
#include "host/cli/commands.h"
#include "host/cli/tool_errors.h"
#include "masks/masklist.h"
#include "module/global.h"
#include "platform/utf8.h"

namespace {

constexpr size_t kMaxLimit = 10000;

// The account's lines, as text or as JSON objects one a line.
class AccountWriter {
  public:
    AccountWriter(const ToolContext& context, std::string& answer, ::Json* objects)
        : context_(context), answer_(answer), objects_(objects) {}

    bool Json() const { return objects_ != nullptr; }
    void Text(const std::string& line) { answer_ += line + "\n"; }
    void Object(::Json object) { objects_->push_back(std::move(object)); }
    std::string Shown(const WString& text) const { return AnswerText(context_, text); }
    std::string Shown(const std::string& utf8) const { return AnswerText(context_, utf8); }

  private:
    const ToolContext& context_;
    std::string& answer_;
    ::Json* objects_;
};

const char* OnOff(bool on) {
    return on ? "on" : "off";
}

std::string ValueText(const ShownValue& value) {
    return value.present ? value.json : "absent";
}

::Json ValueJson(const ShownValue& value) {
    return value.present ? ::Json::parse(value.json) : ::Json();
}

const SettingsLocation* LocationOf(const AccountSide& side, const WString& path) {
    return side.locations ? side.locations->Find(path) : nullptr;
}

std::string PositionText(const AccountSide& side, const WString& path) {
    const SettingsLocation* at = LocationOf(side, path);
    if (!at) return std::string();
    return " (" + side.file + ":" + std::to_string(at->line) + ":" + std::to_string(at->column) +
           ")";
}

// {"file", "line", "column"} as key of object, where the member's position is known.
void AddPosition(::Json& object, const char* key, const AccountSide& side, const WString& path) {
    if (const SettingsLocation* at = LocationOf(side, path))
        object[key] = {{"file", side.file}, {"line", at->line}, {"column", at->column}};
}

::Json MemberJson(const AccountSide& side, const ListChange& change) {
    ::Json member = {{"member", ToUtf8(change.member.member)},
                     {"mask", ToUtf8(change.member.mask)},
                     {"compared", ToUtf8(change.member.compared)},
                     {"path", ToUtf8(change.memberPath)}};
    AddPosition(member, "position", side, change.memberPath);
    return member;
}

// "now included", "no longer excluded", ...
std::string ChangePhrase(const ListChange& change) {
    return std::string(change.added ? "now " : "no longer ") +
           (change.include ? "included" : "excluded");
}

// The plug-in's answers for an example, which must be those of its change
// on both trees, and the deciding members by the plug-in's walk.
void CheckExample(const AccountSide& before, const AccountSide& after, const ListChange& change,
                  const WString& name) {
    auto answer = [&](PluginHost& host) {
        return change.include ? host.CheckInclude(name) : host.CheckExclude(name);
    };
    const bool old = answer(*before.host);
    const bool now = answer(*after.host);
    const WString& listPath = change.include ? IncludeListPath() : ExcludeListPath();
    const AccountSide& matching = change.added ? after : before;
    const AccountSide& other = change.added ? before : after;
    const std::vector<MaskMatch> decides =
        MatchingMasks(matching.host->Settings(), listPath, name, false);
    const bool walkAgrees = !decides.empty() && decides[0].member == change.member.member &&
                            MatchingMasks(other.host->Settings(), listPath, name, false).empty();
    if (old == change.added || now != change.added || !walkAgrees)
        throw ToolFailure("the plug-in answers " + std::to_string(old) + " and then " +
                          std::to_string(now) + " for '" + ToUtf8(name) + "', an example of " +
                          ChangePhrase(change) + " by " + ToUtf8(change.memberPath));
}

bool ReportList(AccountWriter& out, const AccountSide& before, const AccountSide& after,
                const ListChange& change, bool& undecided) {
    const AccountSide& side = change.added ? after : before;
    const char* tree = change.added ? "new" : "old";
    const char* otherTree = change.added ? "old" : "new";
    const bool decided = change.verdict == SearchVerdict::kFound;
    if (!decided) undecided = true;
    for (const WString& name : change.examples) CheckExample(before, after, change, name);
    if (out.Json()) {
        ::Json object = {{"kind", "list"},
                         {"list", change.include ? "include" : "exclude"},
                         {"change", change.added ? "added" : "removed"},
                         {"decided", decided},
                         {"examples", ::Json::array()}};
        for (const WString& name : change.examples) object["examples"].push_back(ToUtf8(name));
        object[tree] = MemberJson(side, change);
        object[otherTree] = nullptr;
        out.Object(object);
        return decided;
    }
    const std::string member = std::string(tree) + " " + out.Shown(change.member.member) + " '" +
                               out.Shown(change.member.mask) + "'" +
                               PositionText(side, change.memberPath);
    if (!decided) {
        out.Text("undecided: " + ChangePhrase(change) + " by " + member +
                 ": the comparison needs more work than its bound");
        return false;
    }
    out.Text(ChangePhrase(change) + ", decided by " + member + ", " + otherTree + ": none:");
    for (const WString& name : change.examples) out.Text("  " + out.Shown(name));
    return true;
}

// What a removed member does, when it is one the plug-in reads itself.
std::string RemovalEffect(const WString& path, bool switchChanged, bool switchNow,
                          const AccountSide& after) {
    if (path == kFilterSwitch && switchChanged)
        return std::string("the filter query will answer ") + OnOff(switchNow);
    std::string lists;
    for (const bool include : {true, false}) {
        const WString& listPath = include ? IncludeListPath() : ExcludeListPath();
        const bool within =
            listPath.compare(0, path.size(), path) == 0 &&
            (listPath.size() == path.size() || listPath[path.size()] == WChar('\\'));
        if (within && ListMasks(after.host->Settings(), listPath).empty())
            lists += lists.empty() ? (include ? "included" : "excluded") : " or excluded";
    }
    return lists.empty() ? std::string() : "no name is " + lists;
}

}  // namespace

size_t LimitArgument(const std::string& word) {
    size_t value = 0;
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, value);
    if (word.empty() || result.ec != std::errc() || result.ptr != end || value > kMaxLimit)
        Refuse("--limit must be a decimal count from 0 to " + std::to_string(kMaxLimit) +
               ", not '" + ValidUtf8(word) + "'");
    return value;
}

AccountVerdict AccountChanges(const ToolContext& context, const AccountSide& before,
                              const AccountSide& after, const AccountOptions& options,
                              std::string& answer, Json* objects) {
    AccountWriter out(context, answer, objects);
    bool changed = false;
    bool undecided = false;

    // The switch: the filter query's answer for the one filter it reads
    // the tree for.
    const WString filter = WTXT("AV_FILTER");
    const bool switchWas = before.host->FilterEnabled(filter);
    const bool switchNow = after.host->FilterEnabled(filter);
    const bool switchChanged = switchWas != switchNow;
    if (switchChanged) {
        changed = true;
        if (out.Json())
            out.Object({{"kind", "switch"},
                        {"filter", "AV_FILTER"},
                        {"old", switchWas},
                        {"new", switchNow}});
        else
            out.Text(std::string("switch: the filter query for AV_FILTER answers ") +
                     OnOff(switchNow) + ", not " + OnOff(switchWas));
    }

    for (const bool include : {true, false})
        for (const ListChange& change : CompareMaskLists(
                 before.host->Settings(), after.host->Settings(), include, options.limit))
            changed = ReportList(out, before, after, change, undecided) || changed;

    const TreeChanges tree = CompareTrees(before.host->Settings(), after.host->Settings());
    for (const SettingChange& setting : tree.settings) {
        changed = true;
        if (out.Json()) {
            ::Json object = {{"kind", "setting"}, {"path", ToUtf8(setting.path)}};
            if (setting.before.present) object["old"] = ValueJson(setting.before);
            if (setting.after.present) object["new"] = ValueJson(setting.after);
            out.Object(object);
        } else {
            out.Text("setting: " + out.Shown(setting.path) + ": " +
                     out.Shown(ValueText(setting.before)) + " -> " +
                     out.Shown(ValueText(setting.after)));
        }
    }

    const char* removed = options.update ? "dropped" : "removed";
    for (const MemberChange& member : tree.members) {
        const char* what = member.kind == MemberChange::kAdded     ? "added"
                           : member.kind == MemberChange::kRemoved ? removed
                                                                   : "changed";
        const std::string effect = member.kind == MemberChange::kRemoved
                                       ? RemovalEffect(member.path, switchChanged, switchNow, after)
                                       : std::string();
        if (out.Json()) {
            ::Json object = {{"kind", "member"}, {"change", what}, {"path", ToUtf8(member.path)}};
            if (member.before.present) object["old"] = ValueJson(member.before);
            if (member.after.present) object["new"] = ValueJson(member.after);
            if (!effect.empty()) object["effect"] = effect;
            if (member.before.present) AddPosition(object, "old_position", before, member.path);
            if (member.after.present) AddPosition(object, "new_position", after, member.path);
            out.Object(object);
            continue;
        }
        std::string line = std::string(what) + ": " + out.Shown(member.path) + ": ";
        if (member.kind == MemberChange::kChanged)
            line += out.Shown(member.before.json) + " -> " + out.Shown(member.after.json);
        else
            line += out.Shown(member.kind == MemberChange::kAdded ? member.after.json
                                                                  : member.before.json);
        if (!effect.empty()) line += ": " + effect;
        out.Text(line);
    }
    if (changed) return AccountVerdict::kChanged;
    return undecided ? AccountVerdict::kUndecided : AccountVerdict::kSame;
}
