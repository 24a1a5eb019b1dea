/*
 * Writes what differs between two settings trees, as text lines or JSON objects, and sums it up in
 * a verdict. AccountChanges drives the work in a fixed order: the filter switch, the include and
 * then the exclude list, the settings, the tree members. The differences come from
 * CompareMaskLists and CompareTrees, and the AccountWriter's Json() picks the form for each of
 * them. Example names are put to both plug-in instances before their change is written, and a
 * disagreement throws, by which time the answer may already hold earlier lines.
 */
#include "host/cli/change_account.h"

#include <charconv>

#include "host/analysis/tree_diff.h"
#include "host/cli/commands.h"
#include "host/cli/tool_errors.h"
#include "masks/masklist.h"
#include "module/global.h"
#include "platform/utf8.h"

namespace {

// The bound itself is accepted: LimitArgument takes 10000 and refuses 10001.
constexpr size_t kMaxLimit = 10000;

// The account's lines, as text or as JSON objects.
class AccountWriter {
  public:
    // Keeps references only, so the context and the answer must outlive the writer; AccountChanges
    // makes it as a local over its own parameters.
    AccountWriter(const ToolContext& context, std::string& answer)
        : context_(context), answer_(answer) {}

    // The JSON writer, or null for text.
    JsonWriter* Json() const { return context_.json; }
    // Appends without looking at Json(), so a caller takes this way only after finding no JSON
    // writer; otherwise plain lines would land among the JSON objects. The line comes without its
    // line feed.
    void Text(const std::string& line) { answer_ += line + "\n"; }
    std::string Shown(const WString& text) const { return AnswerText(context_, text); }
    std::string Shown(const std::string& utf8) const { return AnswerText(context_, utf8); }

  private:
    const ToolContext& context_;
    std::string& answer_;
};

const char* OnOff(bool on) {
    return on ? "on" : "off";
}

// A present string keeps its JSON quotes, so a setting that holds the word absent shows as
// "absent" in quotes and cannot be taken for a missing one.
std::string ValueText(const ShownValue& value) {
    return value.present ? value.json : "absent";
}

// "key": the value, when it is present.
void WriteValue(JsonWriter& out, const char* key, const ShownValue& value) {
    // An absent value leaves its key out altogether instead of writing null. The text is JSON
    // already, hence Value and not String, which would quote it again.
    if (value.present) out.Key(key).Value(value.json);
}

// Null has two causes, a side without any locations and a path its file does not place; the
// callers treat both as an unknown position.
const SettingsLocation* LocationOf(const AccountSide& side, const WString& path) {
    return side.locations ? side.locations->Find(path) : nullptr;
}

std::string PositionText(const AccountSide& side, const WString& path) {
    const SettingsLocation* at = LocationOf(side, path);
    if (!at) return std::string();
    return " (" + side.file + ":" + std::to_string(at->line) + ":" + std::to_string(at->column) +
           ")";
}

// "key": {"file", "line", "column"}, where the member's position is known.
void WritePosition(JsonWriter& out, const char* key, const AccountSide& side, const WString& path) {
    const SettingsLocation* at = LocationOf(side, path);
    // Leaves before the key is written, since a key without a value would break the JSON.
    if (!at) return;
    out.Key(key).BeginObject().Key("file").String(side.file);
    out.Key("line").Int(static_cast<int64_t>(at->line));
    out.Key("column").Int(static_cast<int64_t>(at->column)).EndObject();
}

// Writes the value only, so the caller must have written the key. The side has to be that of the
// tree holding the member, because the position is looked up in its locations.
void WriteMember(JsonWriter& out, const AccountSide& side, const ListChange& change) {
    out.BeginObject().Key("member").String(ToUtf8(change.member.member));
    out.Key("mask").String(ToUtf8(change.member.mask));
    out.Key("compared").String(ToUtf8(change.member.compared));
    out.Key("path").String(ToUtf8(change.memberPath));
    WritePosition(out, "position", side, change.memberPath);
    out.EndObject();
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
    // The deciding member lies in the new tree for an added change and in the old one for a
    // removed change; the other tree's list must then match nothing.
    const AccountSide& matching = change.added ? after : before;
    const AccountSide& other = change.added ? before : after;
    const std::vector<MaskMatch> decides =
        MatchingMasks(matching.host->Settings(), listPath, name, false);
    // Only the first match in the walk counts as the decider, and it is compared by member name.
    // The test for empty has to come first, as decides[0] does not exist without a match.
    const bool walkAgrees = !decides.empty() && decides[0].member == change.member.member &&
                            MatchingMasks(other.host->Settings(), listPath, name, false).empty();
    // An added change needs the answers 0 then 1, a removed one 1 then 0. So old must differ from
    // added and now must equal it: with added true, the answers 1 and 1 fail on the first test.
    if (old == change.added || now != change.added || !walkAgrees)
        throw ToolFailure("the plug-in answers " + std::to_string(old) + " and then " +
                          std::to_string(now) + " for '" + ToUtf8(name) + "', an example of " +
                          ChangePhrase(change) + " by " + ToUtf8(change.memberPath));
}

// Returns whether the change is shown, which is what the caller counts as changed. A found change
// counts even when it carries no examples, as with a limit of 0.
bool ReportList(AccountWriter& out, const AccountSide& before, const AccountSide& after,
                const ListChange& change, bool& undecided) {
    const AccountSide& side = change.added ? after : before;
    const char* tree = change.added ? "new" : "old";
    const char* otherTree = change.added ? "old" : "new";
    const bool decided = change.verdict == SearchVerdict::kFound;
    // Only ever raised, so that one comparison that ran out stays known while later changes are
    // reported.
    if (!decided) undecided = true;
    // Runs before this change writes anything, so a failed check leaves no half-written object for
    // it.
    for (const WString& name : change.examples) CheckExample(before, after, change, name);
    if (JsonWriter* json = out.Json()) {
        json->BeginObject().Key("kind").String("list");
        json->Key("list").String(change.include ? "include" : "exclude");
        json->Key("change").String(change.added ? "added" : "removed");
        json->Key("decided").Bool(decided).Key("examples").BeginArray();
        for (const WString& name : change.examples) json->String(ToUtf8(name));
        // Both tree keys are written, the deciding one first: an added change gives "new" with the
        // member and then "old" with null, a removed one the reverse.
        json->EndArray().Key(tree);
        WriteMember(*json, side, change);
        json->Key(otherTree).Null().EndObject();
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
    // When the switch goes but the query answers as before, nothing is said here and the path goes
    // on to the list test.
    if (path == kFilterSwitch && switchChanged)
        return std::string("the filter query will answer ") + OnOff(switchNow);
    std::string lists;
    for (const bool include : {true, false}) {
        // The removed path must be the list itself or a node above it. For a list at A\List, the
        // path A fits because a backslash follows it, while A\Li is a prefix too but is followed
        // by s. A member inside the list has a longer path, which fails the comparison before the
        // index is used.
        const WString& listPath = include ? IncludeListPath() : ExcludeListPath();
        const bool within =
            listPath.compare(0, path.size(), path) == 0 &&
            (listPath.size() == path.size() || listPath[path.size()] == WChar('\\'));
        // The new tree is asked, so the effect is claimed only when no mask is left there. The
        // include list goes first, so a text that is no longer empty means this is the exclude
        // pass, giving "included or excluded".
        if (within && ListMasks(after.host->Settings(), listPath).empty())
            lists += lists.empty() ? (include ? "included" : "excluded") : " or excluded";
    }
    return lists.empty() ? std::string() : "no name is " + lists;
}

}  // namespace

// Takes the whole word or refuses it: from_chars skips no spaces and accepts no sign for an
// unsigned type, "3x" stops before the end, and a number too large for size_t sets the error code.
// Leading zeros pass, so "007" is 7.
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
                              std::string& answer) {
    AccountWriter out(context, answer);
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
        if (JsonWriter* json = out.Json())
            json->BeginObject()
                .Key("kind")
                .String("switch")
                .Key("filter")
                .String("AV_FILTER")
                .Key("old")
                .Bool(switchWas)
                .Key("new")
                .Bool(switchNow)
                .EndObject();
        else
            out.Text(std::string("switch: the filter query for AV_FILTER answers ") +
                     OnOff(switchNow) + ", was " + OnOff(switchWas));
    }

    // ReportList stands left of the || because it also writes the change: the other way round, the
    // first change found would keep all later ones from being reported.
    for (const bool include : {true, false})
        for (const ListChange& change : CompareMaskLists(
                 before.host->Settings(), after.host->Settings(), include, options.limit))
            changed = ReportList(out, before, after, change, undecided) || changed;

    // May throw for a tree that a settings file cannot hold, after the switch and list lines have
    // gone into the answer.
    const TreeChanges tree = CompareTrees(before.host->Settings(), after.host->Settings());
    for (const SettingChange& setting : tree.settings) {
        changed = true;
        if (JsonWriter* json = out.Json()) {
            json->BeginObject().Key("kind").String("setting");
            json->Key("path").String(ToUtf8(setting.path));
            WriteValue(*json, "old", setting.before);
            WriteValue(*json, "new", setting.after);
            json->EndObject();
        } else {
            out.Text("setting: " + out.Shown(setting.path) + ": " +
                     out.Shown(ValueText(setting.before)) + " -> " +
                     out.Shown(ValueText(setting.after)));
        }
    }

    const char* removed = options.update ? "dropped" : "removed";
    // Members do not touch the verdict. An added mask that the list already holds elsewhere is
    // listed here though it alters no answer, so the result can be kSame with lines written.
    for (const MemberChange& member : tree.members) {
        const char* what = member.kind == MemberChange::kAdded     ? "added"
                           : member.kind == MemberChange::kRemoved ? removed
                                                                   : "changed";
        const std::string effect = member.kind == MemberChange::kRemoved
                                       ? RemovalEffect(member.path, switchChanged, switchNow, after)
                                       : std::string();
        if (JsonWriter* json = out.Json()) {
            json->BeginObject().Key("kind").String("member").Key("change").String(what);
            json->Key("path").String(ToUtf8(member.path));
            WriteValue(*json, "old", member.before);
            WriteValue(*json, "new", member.after);
            if (!effect.empty()) json->Key("effect").String(effect);
            // The present sides choose the positions: an added member gets only new_position, a
            // removed one only old_position, a changed one both where they are known.
            if (member.before.present) WritePosition(*json, "old_position", before, member.path);
            if (member.after.present) WritePosition(*json, "new_position", after, member.path);
            json->EndObject();
            continue;
        }
        std::string line = std::string(what) + ": " + out.Shown(member.path) + ": ";
        // Only a changed member has two values to show; an added one shows its new value and a
        // removed one the value it had.
        if (member.kind == MemberChange::kChanged)
            line += out.Shown(member.before.json) + " -> " + out.Shown(member.after.json);
        else
            line += out.Shown(member.kind == MemberChange::kAdded ? member.after.json
                                                                  : member.before.json);
        if (!effect.empty()) line += ": " + effect;
        out.Text(line);
    }
    // A shown change outweighs an undecided comparison; kUndecided is left for the case where
    // nothing else was found.
    if (changed) return AccountVerdict::kChanged;
    return undecided ? AccountVerdict::kUndecided : AccountVerdict::kSame;
}
