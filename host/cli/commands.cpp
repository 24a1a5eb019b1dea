/*
 * Answers the tool's commands: it turns operands into UTF-16 or typed values, puts the question to
 * the plug-in through PluginHost and writes the reply. The handlers share a ToolContext, whose
 * json pointer decides the form: when it is set the reply goes to that writer, otherwise text is
 * appended to answer or written to standard output. Handlers index their operands directly, so
 * ParseInvocation must have checked the counts against the command's row first. Explain, masks as
 * JSON, --why and a real update compare the host's own reading of the settings with what the
 * plug-in did, and a mismatch raises ToolFailure. AnswerSession repeats the cycle for each input
 * line: AnswerLine parses it, gives it its own JSON writer, runs it, and turns a failure into an
 * answer line so that the next line can still run.
 */
#include "host/cli/commands.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "host/analysis/lint.h"
#include "host/analysis/lint_codes.h"
#include "host/cli/change_account.h"
#include "host/cli/markdown_text.h"
#include "host/cli/mask_language_help.h"  // generated from README.md
#include "host/cli/memory_reserve.h"
#include "host/cli/tool_errors.h"
#include "host/plugin/plugin_rules.h"
#include "host/settings/file_io.h"
#include "host/settings/name_file.h"
#include "host/settings/settings_export.h"
#include "host/settings/settings_file.h"
#include "masks/masklist.h"
#include "masks/matcher.h"
#include "params/paramhelper.h"
#include "platform/utf8.h"
#include "platform/wide_runtime.h"

namespace {

// Converts one UTF-8 word, with what naming it in the refusal. Success means valid UTF-8 without
// U+0000, so a later c_str() call sees the whole text and not a cut one.
WString WideArgument(const std::string& word, const std::string& what) {
    WString wide;
    // FromUtf8 reports the offset counted from 0 and the message counts from 1, so an offset of 3
    // reads "at byte 4".
    size_t bad = 0;
    if (!FromUtf8(word, wide, &bad))
        Refuse(what + " is not valid UTF-8 (at byte " + std::to_string(bad + 1) + ")");
    if (wide.find(WChar(0)) != WString::npos) Refuse(what + " holds U+0000");
    return wide;
}

// Parses with from_chars, which takes no leading blanks, no "+" and no "0x", and does not depend
// on the locale.
int32_t IntArgument(const std::string& word) {
    int32_t value = 0;
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, value);
    // The end pointer check refuses trailing text: "12x" parses as 12 but stops before the "x".
    // "2147483648" fails through result.ec, as it is one above the int32_t range.
    if (word.empty() || result.ec != std::errc() || result.ptr != end)
        Refuse("DEFAULT must be a decimal integer from -2147483648 to 2147483647, not '" +
               ValidUtf8(word) + "'");
    return value;
}

bool BoolArgument(const std::string& word) {
    if (word == "1" || word == "true") return true;
    if (word == "0" || word == "false") return false;
    // Refuse must not return, as there is no value to give back after it. The comparison is exact,
    // so "True" and "yes" end here too.
    Refuse("DEFAULT must be 1, 0, true or false, not '" + ValidUtf8(word) + "'");
}

std::string Bit(bool on) {
    return on ? "1" : "0";
}

// One line of the exports report. The name is not owned: it points at the entry in
// kKorvelEntryNames.
struct EntryPointCheck {
    int ordinal;
    const char* name;
    std::string status;  // "ok", or what is wrong
};

// The eight entry points, by name and, where the platform has them, by
// ordinal: ok or what is wrong. allFound is false when any is missing or
// misplaced.
std::vector<EntryPointCheck> ExportsReport(const PluginLibrary& library, bool& allFound) {
    allFound = true;
    std::vector<EntryPointCheck> report;
    for (int ordinal = 1; ordinal <= 8; ++ordinal) {
        // Ordinals count from 1 and the name array from 0, so ordinal 8 reads element 7.
        const char* name = kKorvelEntryNames[ordinal - 1];
        void* byName = library.FindByName(name);
        std::string verdict = "ok";
        // A missing name is reported as such without asking for the ordinal, since there would be
        // no address to compare the ordinal's with.
        if (!byName) {
            verdict = "missing";
        } else if (PluginLibrary::HasOrdinals()) {
            // Both lookups must give the same address. A function found at the ordinal but
            // different from the named one means that callers linking by number would reach the
            // wrong entry point.
            void* byOrdinal = library.FindByOrdinal(ordinal);
            if (!byOrdinal)
                verdict = "no export at ordinal " + std::to_string(ordinal);
            else if (byOrdinal != byName)
                verdict = "ordinal " + std::to_string(ordinal) + " is another function";
        }
        if (verdict != "ok") allFound = false;
        report.push_back({ordinal, name, verdict});
    }
    return report;
}

// Reads up to a line feed, which is dropped, with no limit on length; NUL bytes are kept. A last
// line without a line feed still counts, while an empty rest answers false. End of input and a
// read error look alike here, so the caller has to ask ferror.
bool ReadLine(std::FILE* in, std::string& line) {
    line.clear();
    int c;
    while ((c = std::getc(in)) != EOF) {
        if (c == '\n') return true;
        line.push_back(static_cast<char>(c));
    }
    return !line.empty();
}

// Splits at every TAB and keeps empty words, so "string\tNAME\t" gives three words, the last one
// empty. That is how a session line passes an empty operand. An empty line gives one empty word,
// not none.
std::vector<std::string> SplitAtTabs(const std::string& line) {
    std::vector<std::string> words;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        // At the last word tab is npos, and npos - start is still at least the remaining length,
        // so substr clamps it to the rest of the line.
        words.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return words;
        start = tab + 1;
    }
}

// Operand i (counted from 0) as UTF-16, refused when it has no exact form.
WString Operand(const Invocation& invocation, size_t i, const std::string& what) {
    return WideArgument(invocation.operands[i], what);
}

// The message counts arguments from 1: operand 0 is called "argument 1".
WString NumberedOperand(const Invocation& invocation, size_t i) {
    return Operand(invocation, i, "argument " + std::to_string(i + 1));
}

// Converts every operand before the caller asks the plug-in anything, so a bad third name refuses
// the command before the first is answered.
std::vector<WString> AllOperands(const Invocation& invocation) {
    std::vector<WString> operands;
    for (size_t i = 0; i < invocation.operands.size(); ++i)
        operands.push_back(NumberedOperand(invocation, i));
    return operands;
}

// The names a command asks about: those of --names FILE when it is given,
// else its operands.
std::vector<WString> NamesToAsk(const Invocation& invocation, const ToolContext& context) {
    return invocation.Has("--names") ? NamesFromFile(invocation, context) : AllOperands(invocation);
}

int AnswerBit(ToolContext& context, bool on, std::string& answer) {
    if (context.json)
        context.json->Bool(on);
    else
        answer += Bit(on) + "\n";
    return kExitOk;
}

int AnswerString(ToolContext& context, const WString& text, std::string& answer) {
    if (context.json)
        context.json->String(ToUtf8(text));
    else
        answer += AnswerText(context, text) + "\n";
    return kExitOk;
}

// The masks of the list at listPath as the plug-in joins them: upper-cased
// and sorted by code unit.
std::vector<WString> SortedMasks(ParamNode* tree, const WString& listPath) {
    ParamHelper settings(tree);
    std::vector<WString> masks = ReadMaskList(settings, listPath);
    // Sorting drops nothing, so duplicate masks stay. RunMasks needs this, as it compares the
    // joined lists with the plug-in's text character by character.
    std::sort(masks.begin(), masks.end());
    return masks;
}

void WriteMasks(const std::vector<WString>& masks, JsonWriter& out) {
    out.BeginArray();
    for (const WString& mask : masks) out.String(ToUtf8(mask));
    out.EndArray();
}

// One list's part of explain for a name: the plug-in's answer, and the
// matching members found by the walk beside it, which must find a match
// exactly when the plug-in did.
struct ExplainedList {
    bool match;
    std::vector<MaskMatch> matches;  // the first, or with --all every one
};

// Pairs the plug-in's answer with the host's own walk of the same list. The answer is passed in,
// not asked for here, so the caller must have asked about this same name and list.
ExplainedList ExplainList(ToolContext& context, const WString& name, bool answered,
                          const WString& listPath, bool all) {
    ExplainedList list{answered, MatchingMasks(context.host->Settings(), listPath, name, all)};
    // True in exactly the two contradictory cases: answered is true with no match found, or false
    // with one found. The command then fails, since an explanation that contradicts the answer
    // would mislead.
    if (list.matches.empty() == answered)
        throw ToolFailure("explain: the plug-in answered " + Bit(answered) + " for '" +
                          ToUtf8(name) + "', but the walk of " + ToUtf8(listPath) + " found " +
                          (list.matches.empty() ? "no match" : "a match"));
    return list;
}

// The members of an object that tell a match: member, mask, compared.
void WriteMatchMembers(const MaskMatch& match, JsonWriter& out) {
    out.Key("member").String(ToUtf8(match.member));
    out.Key("mask").String(ToUtf8(match.mask));
    out.Key("compared").String(ToUtf8(match.compared));
}

// Writes "match", then the first match's members directly in the same object, if there is one.
// With all, the "all" array holds every match, the first included again, and is written even when
// empty, so that a reader can count on the key.
void WriteExplained(const ExplainedList& list, bool all, JsonWriter& out) {
    out.BeginObject().Key("match").Bool(list.match);
    if (!list.matches.empty()) WriteMatchMembers(list.matches.front(), out);
    if (all) {
        out.Key("all").BeginArray();
        for (const MaskMatch& match : list.matches) {
            out.BeginObject();
            WriteMatchMembers(match, out);
            out.EndObject();
        }
        out.EndArray();
    }
    out.EndObject();
}

// Gives the bit on one line and below it a line for each match in the list, so without --all at
// most one. The texts go through AnswerText, so in a session a line break inside a mask cannot
// split a line.
std::string ExplainedText(const ToolContext& context, const ExplainedList& list, const char* name) {
    std::string text = std::string("  ") + name + ": " + Bit(list.match) + "\n";
    for (const MaskMatch& match : list.matches)
        text += "    " + AnswerText(context, match.member) + ": " +
                AnswerText(context, match.mask) + " (compared as " +
                AnswerText(context, match.compared) + ")\n";
    return text;
}

// Text that the plug-in printed, passed on to standard output in its place.
void WriteStdout(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushed at once, so that this text comes before a report on standard error that follows it.
    std::fflush(stdout);
}

// The update report, on standard error outside a JSON answer.
void ReportUpdate(const std::string& what, const UpdateVerdict& verdict) {
    const std::string line = "korvel: update " + what + ": " + verdict.reason + "\n";
    // Standard output is flushed first, so that when both streams go to the same terminal the
    // report follows the output it is about.
    std::fflush(stdout);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// These words are also the values of "from" in the JSON answer, so changing one changes what
// scripts read.
const char* SourceName(SettingTrace::Source source) {
    switch (source) {
        case SettingTrace::kTree:
            return "tree";
        case SettingTrace::kDefault:
            return "default";
        case SettingTrace::kKept:
            return "kept";
    }
    return "";
}

// The overloads let AnswerWithTrace write its Value without knowing the type: text, int32_t and
// bool each pick their own JSON form.
void WriteValue(const WString& value, JsonWriter& out) {
    out.String(ToUtf8(value));
}
void WriteValue(int32_t value, JsonWriter& out) {
    out.Int(value);
}
void WriteValue(bool value, JsonWriter& out) {
    out.Bool(value);
}

// A settings callback's answer with --why: where it came from. The answer
// is the plug-in's; the trace must agree with it, else the tool fails.
template <class Value>
int AnswerWithTrace(const Invocation& invocation, ToolContext& context, ValueKind kind,
                    const Value& value, const Value& defaultValue, const Value& stored,
                    const std::string& shownText, std::string& answer) {
    const WString name = Operand(invocation, 0, "NAME");
    const SettingTrace trace = TraceSetting(context.host->Settings(), name, kind);
    // The value is compared with the stored one when the trace says tree, and with the default
    // when it says default. A kept initial text is not compared, as it is not among the arguments.
    // For example, a trace to the tree with 5 stored while the plug-in answered 7 fails the
    // command.
    const bool agrees = trace.source == SettingTrace::kTree      ? value == stored
                        : trace.source == SettingTrace::kDefault ? value == defaultValue
                                                                 : true;
    if (!agrees)
        throw ToolFailure(std::string(invocation.row->name) +
                          ": the plug-in's answer does not come from where the tree says (" +
                          SourceName(trace.source) + ")");
    // A tree answer is explained by its path and kind, the other two by the trace's reason. The
    // same text is the second line of the text answer; JSON gets the parts as separate members.
    std::string why;
    if (trace.source == SettingTrace::kTree)
        why = "from the tree: " + ShownTreePath(trace.path) + ", " + KindPhrase(trace.kind);
    else
        why = std::string(trace.source == SettingTrace::kKept ? "the initial text, kept: "
                                                              : "the default: ") +
              trace.reason;
    if (context.json) {
        JsonWriter& out = *context.json;
        out.BeginObject().Key("value");
        WriteValue(value, out);
        out.Key("from").String(SourceName(trace.source));
        // The three optional members appear only when the trace has them: a path that is not
        // empty, a kind that is not negative and a reason that is not empty.
        if (!trace.path.empty()) out.Key("path").String(ShownTreePath(trace.path));
        if (trace.kind >= 0) out.Key("kind").Int(trace.kind);
        if (!trace.reason.empty()) out.Key("reason").String(trace.reason);
        out.EndObject();
    } else {
        answer += shownText + "\n" + AnswerText(context, why) + "\n";
    }
    return kExitOk;
}

// The value stored at the trace's path as Value, when it is of that kind.
template <class Typed, class Value>
Value StoredAt(ToolContext& context, const WString& name, ValueKind kind) {
    const SettingTrace trace = TraceSetting(context.host->Settings(), name, kind);
    // Without a value in the tree an empty Value goes back. AnswerWithTrace does not look at it
    // then, because it compares with stored only for a trace to the tree.
    if (trace.source != SettingTrace::kTree) return Value();
    // The reference keeps the node alive while it is read, and the return builds a Value of its
    // own, so nothing points into the node afterwards. The static_cast is unchecked: it relies on
    // Typed matching kind and on a kTree trace meaning that the value has that kind.
    const QxRef<ParamValue> value = ValueAtPath(context.host->Settings(), trace.path);
    return Value(static_cast<Typed*>(value.Get())->GetValue());
}

}  // namespace

// Ends the command with the description of a settings file that did not load. After memory ran out
// the reserve is armed again first, so that the message is built with a fresh one in place.
void RefuseSettingsFile(const SettingsError& error) {
    if (MemoryRanOut()) ArmMemoryReserve();
    Refuse(error.Describe());
}

// In a session one line feed ends a line and a TAB separates columns, so both are escaped inside
// data, and backslashes too, to keep the escapes unambiguous. Outside a session the text passes
// unchanged.
std::string AnswerText(const ToolContext& context, const std::string& utf8) {
    return context.inSession ? EscapeText(utf8, Escapes::kLineBreaksTabsAndBackslashes) : utf8;
}

std::string AnswerText(const ToolContext& context, const WString& text) {
    return AnswerText(context, ToUtf8(text));
}

int RunMatch(const Invocation& invocation, ToolContext& context, std::string& answer) {
    // Copies that are not const, because --fold upper-cases them in place.
    WString text = NumberedOperand(invocation, 0);
    WString mask = NumberedOperand(invocation, 1);
    if (invocation.Has("--fold")) {
        // The mask lists' rule: both sides upper-cased before matching.
        WideUpper(text);
        WideUpper(mask);
    }
    // The plug-in exports no matcher: the tool runs the same matcher code,
    // linked in.
    return AnswerBit(context, MatchMask(text.c_str(), mask.c_str()) != 0, answer);
}

namespace {

// include or exclude: one name's answer as a bare bit; with --names each
// name's answer beside the name, as the JSON object {"name", list}.
int AnswerList(const Invocation& invocation, ToolContext& context,
               bool (PluginHost::*check)(const WString&), const char* list, std::string& answer) {
    if (!invocation.Has("--names"))
        return AnswerBit(context, (context.host->*check)(NumberedOperand(invocation, 0)), answer);
    // The whole file is read before the array is opened, so a file that cannot be read is refused
    // before anything is written.
    const std::vector<WString> names = NamesFromFile(invocation, context);
    if (context.json) context.json->BeginArray();
    for (const WString& name : names) {
        const bool on = (context.host->*check)(name);
        if (context.json)
            context.json->BeginObject()
                .Key("name")
                .String(ToUtf8(name))
                .Key(list)
                .Bool(on)
                .EndObject();
        else
            answer += Bit(on) + "\t" + AnswerText(context, name) + "\n";
    }
    if (context.json) context.json->EndArray();
    return kExitOk;
}

}  // namespace

std::vector<WString> NamesFromFile(const Invocation& invocation, const ToolContext& context) {
    // The at() call throws when --names was not given, so callers test Has("--names") first.
    const std::string& path = invocation.flags.at("--names");
    // A path of "-" means standard input, which has only one reader: in a session it carries the
    // commands, and with --settings - it has already been given to the settings.
    if (path == "-") {
        if (context.inSession) Refuse("standard input holds the session's commands");
        if (context.settingsFile == std::string("-"))
            Refuse("--names and --settings cannot both read standard input");
    }
    std::vector<WString> names;
    std::string error;
    // With --null the flag is passed on to ReadNameFile, which decides how the names are
    // separated. Its error text becomes the refusal as it stands.
    if (!ReadNameFile(path, invocation.Has("--null"), names, error)) Refuse(error);
    return names;
}

int RunInclude(const Invocation& invocation, ToolContext& context, std::string& answer) {
    return AnswerList(invocation, context, &PluginHost::CheckInclude, "include", answer);
}

int RunExclude(const Invocation& invocation, ToolContext& context, std::string& answer) {
    return AnswerList(invocation, context, &PluginHost::CheckExclude, "exclude", answer);
}

// Asks both lists about each name and gives two independent bits: a name can be on both lists or
// on neither, and no overall decision is drawn from them.
int RunCheck(const Invocation& invocation, ToolContext& context, std::string& answer) {
    const std::vector<WString> names = NamesToAsk(invocation, context);
    if (context.json) context.json->BeginArray();
    for (const WString& name : names) {
        const bool included = context.host->CheckInclude(name);
        const bool excluded = context.host->CheckExclude(name);
        if (context.json)
            context.json->BeginObject()
                .Key("name")
                .String(ToUtf8(name))
                .Key("include")
                .Bool(included)
                .Key("exclude")
                .Bool(excluded)
                .EndObject();
        else
            answer +=
                Bit(included) + "\t" + Bit(excluded) + "\t" + AnswerText(context, name) + "\n";
    }
    if (context.json) context.json->EndArray();
    return kExitOk;
}

int RunMasks(const Invocation&, ToolContext& context, std::string& answer) {
    const WString joined = context.host->MaskList();
    // The text form is the plug-in's own joined string. Only JSON needs the separate lists, so
    // only there are they read again and checked.
    if (!context.json) return AnswerString(context, joined, answer);
    ParamNode* tree = context.host->Settings();
    const std::vector<WString> include = SortedMasks(tree, IncludeListPath());
    const std::vector<WString> exclude = SortedMasks(tree, ExcludeListPath());
    // Rebuilds the joined text to prove the two lists right: include first, then exclude, with a
    // semicolon after every mask. Include masks *.C and *.H with exclude mask *.TMP give
    // "*.C;*.H;*.TMP;", including the one at the end.
    WString rejoined;
    for (const auto* list : {&include, &exclude})
        for (const WString& mask : *list) rejoined += mask + WTXT(";");
    if (rejoined != joined)
        throw ToolFailure("masks: the lists read beside the plug-in do not join to its text");
    JsonWriter& out = *context.json;
    out.BeginObject().Key("include");
    WriteMasks(include, out);
    out.Key("exclude");
    WriteMasks(exclude, out);
    out.Key("joined").String(ToUtf8(joined)).EndObject();
    return kExitOk;
}

int RunExplain(const Invocation& invocation, ToolContext& context, std::string& answer) {
    const bool all = invocation.Has("--all");
    const std::vector<WString> names = NamesToAsk(invocation, context);
    if (context.json) context.json->BeginArray();
    for (const WString& name : names) {
        // The plug-in is asked first and the walks come after, because ExplainList checks each
        // walk against the answer already given.
        const bool included = context.host->CheckInclude(name);
        const bool excluded = context.host->CheckExclude(name);
        const ExplainedList include = ExplainList(context, name, included, IncludeListPath(), all);
        const ExplainedList exclude = ExplainList(context, name, excluded, ExcludeListPath(), all);
        if (context.json) {
            JsonWriter& out = *context.json;
            out.BeginObject().Key("name").String(ToUtf8(name)).Key("include");
            WriteExplained(include, all, out);
            out.Key("exclude");
            WriteExplained(exclude, all, out);
            out.EndObject();
        } else {
            answer += AnswerText(context, name) + "\n" +
                      ExplainedText(context, include, "include") +
                      ExplainedText(context, exclude, "exclude");
        }
    }
    if (context.json) context.json->EndArray();
    return kExitOk;
}

int RunTempFile(const Invocation&, ToolContext& context, std::string& answer) {
    return AnswerString(context, context.host->TempFileName(), answer);
}

int RunString(const Invocation& invocation, ToolContext& context, std::string& answer) {
    const WString name = NumberedOperand(invocation, 0);
    const WString defaultValue = NumberedOperand(invocation, 1);
    const WString initial =
        invocation.operands.size() > 2 ? NumberedOperand(invocation, 2) : WString();
    const WString value = context.host->GetString(name, defaultValue, initial);
    if (!invocation.Has("--why")) return AnswerString(context, value, answer);
    // The stored value is looked up only for --why and serves only the check in AnswerWithTrace.
    // The value shown stays the plug-in's.
    const WString stored = StoredAt<StringValue, WString>(context, name, VK_STRING);
    return AnswerWithTrace(invocation, context, VK_STRING, value, defaultValue, stored,
                           AnswerText(context, value), answer);
}

int RunInt(const Invocation& invocation, ToolContext& context, std::string& answer) {
    // The default is parsed before the name, so when both are bad the refusal is about DEFAULT.
    const int32_t defaultValue = IntArgument(invocation.operands[1]);
    const WString name = Operand(invocation, 0, "NAME");
    const int32_t value = context.host->GetInt(name, defaultValue);
    if (invocation.Has("--why")) {
        const int32_t stored = StoredAt<IntValue, int32_t>(context, name, VK_INT);
        return AnswerWithTrace(invocation, context, VK_INT, value, defaultValue, stored,
                               std::to_string(value), answer);
    }
    if (context.json)
        context.json->Int(value);
    else
        answer += std::to_string(value) + "\n";
    return kExitOk;
}

int RunBool(const Invocation& invocation, ToolContext& context, std::string& answer) {
    const bool defaultValue = BoolArgument(invocation.operands[1]);
    const WString name = Operand(invocation, 0, "NAME");
    const bool value = context.host->GetBool(name, defaultValue);
    if (!invocation.Has("--why")) return AnswerBit(context, value, answer);
    const bool stored = StoredAt<BoolValue, bool>(context, name, VK_BOOL);
    return AnswerWithTrace(invocation, context, VK_BOOL, value, defaultValue, stored, Bit(value),
                           answer);
}

int RunFilter(const Invocation& invocation, ToolContext& context, std::string& answer) {
    return AnswerBit(context, context.host->FilterEnabled(NumberedOperand(invocation, 0)), answer);
}

int RunUpdate(const Invocation& invocation, ToolContext& context, std::string& answer) {
    const std::string& path = invocation.operands[0];
    // The conversion is called for its refusal only: it rejects a path that is not valid UTF-8 or
    // holds U+0000 before the file is opened.
    Operand(invocation, 0, "FILE");  // only checked; the path stays UTF-8
    if (context.inSession && path == "-") Refuse("standard input holds the session's commands");
    QxRef<ParamNode> tree;
    SettingsError error;
    // Filled while the file loads, for the settings that LintNeedsLocation picks. Only the dry run
    // uses it, to tie its account to places in the file.
    SettingsLocations locations(LintNeedsLocation);
    if (!LoadSettingsFile(path, context.factory, tree, error, &locations))
        RefuseSettingsFile(error);
    // The verdict is the host's forecast from the tree alone, made before the plug-in sees the
    // update. The dry run reports it, and the real run is held against it.
    const UpdateVerdict verdict = JudgeUpdate(tree.Get());
    // For scripts: an update the plug-in ignores has an exit status of its own.
    const int status =
        !verdict.applied && invocation.Has("--fail-if-ignored") ? kExitIgnored : kExitOk;
    if (invocation.Has("--dry-run")) {
        // The update replaces the whole tree: the account of what changes,
        // over an instance of its own, so that the stored tree stays as it is.
        if (context.json)
            context.json->BeginObject()
                .Key("applied")
                .Bool(false)
                .Key("would_apply")
                .Bool(verdict.applied)
                .Key("reason")
                .String(verdict.reason)
                .Key("changes")
                .BeginArray();
        if (verdict.applied) {
            PluginEntryPoints entries;
            std::string problem;
            if (!context.library->Resolve(entries, problem)) Refuse(problem);
            // The new instance takes over the tree, so tree must not be used after this line. The
            // verdict was computed earlier for that reason.
            PluginHost updated(entries, context.factory, std::move(tree));
            AccountOptions options;
            options.update = true;
            // Compares the running instance, which has no file locations, with the trial one,
            // which has those of the update file. The elements it writes in JSON land in the open
            // "changes" array.
            AccountChanges(context, {context.host, nullptr, std::string()},
                           {&updated, &locations, error.source}, options, answer);
        }
        if (context.json)
            context.json->EndArray().EndObject();
        else
            ReportUpdate(verdict.applied ? "would be applied" : "would be ignored", verdict);
        return status;
    }
    // The plug-in prints its lines exactly when it applies an update: they
    // are caught to check the verdict, then shown (or put into the JSON
    // answer).
    StdoutCapture capture;
    try {
        context.host->UpdateSettings(tree.Get());
    } catch (...) {
        // What the plug-in printed before it failed stays visible.
        const std::string printed = capture.Take();
        // In JSON the caught text is dropped, because loose text on standard output would break
        // the answer. The error itself goes on to the caller either way.
        if (!context.json) WriteStdout(printed);
        throw;
    }
    const std::string printed = capture.Take();
    // Output must appear exactly when the verdict says applied. Nothing printed with applied true,
    // or something printed with applied false, makes the two sides equal and fails the command.
    if (printed.empty() == verdict.applied)
        throw ToolFailure("update: the plug-in " +
                          std::string(printed.empty() ? "ignored" : "applied") +
                          " the update, though " + verdict.reason);
    if (context.json) {
        context.json->BeginObject()
            .Key("applied")
            .Bool(verdict.applied)
            .Key("reason")
            .String(verdict.reason)
            .Key("output")
            .String(printed)
            .EndObject();
    } else {
        WriteStdout(printed);
        ReportUpdate(verdict.applied ? "applied" : "ignored", verdict);
    }
    return status;
}

int RunDump(const Invocation&, ToolContext& context, std::string&) {
    // The plug-in exports no dump either: the tool prints the tree it handed
    // over (which update settings changes in place) with the same dump code,
    // linked in. It writes to standard output itself, with the wide print on
    // Windows.
    std::optional<StdoutCapture> capture;
    // Caught only for JSON, where the dump becomes one string. As text it goes straight to
    // standard output and answer stays empty.
    if (context.json) capture.emplace();
    {
        const WideStdoutAsUtf8 utf8Output;
        ParamHelper settings(context.host->Settings());
        std::wostringstream unassigned;  // written only for a helper without a node
        DumpParamHelper(unassigned, settings);
    }
    if (context.json) context.json->String(capture->Take());
    return kExitOk;
}

int RunExport(const Invocation&, ToolContext& context, std::string& answer) {
    if (context.json) {
        ExportSettings(context.host->Settings(), *context.json);
    } else {
        // The text form is JSON as well, indented into answer, so both branches run the same
        // ExportSettings and differ only in the writer.
        JsonWriter file(answer, JsonWriter::Layout::kIndented);
        ExportSettings(context.host->Settings(), file);
    }
    return kExitOk;
}

int RunExports(const Invocation&, ToolContext& context, std::string& answer) {
    bool allFound = false;
    const std::vector<EntryPointCheck> report = ExportsReport(*context.library, allFound);
    if (context.json) context.json->BeginArray();
    for (const EntryPointCheck& entry : report) {
        if (context.json)
            context.json->BeginObject()
                .Key("ordinal")
                .Int(entry.ordinal)
                .Key("name")
                .String(entry.name)
                .Key("status")
                .String(entry.status)
                .EndObject();
        else
            answer +=
                std::to_string(entry.ordinal) + "\t" + entry.name + "\t" + entry.status + "\n";
    }
    if (context.json) context.json->EndArray();
    // The report is answered in full even when an entry point is missing; only the status tells a
    // script that something is wrong.
    return allFound ? kExitOk : kExitUsage;
}

namespace {

// Help text is not passed through AnswerText, so its line breaks stay real ones even in a session.
int AnswerHelp(const std::string& help, ToolContext& context, std::string& answer) {
    if (context.json)
        context.json->String(help);
    else
        answer += help;
    return kExitOk;
}

}  // namespace

int AnswerCommandHelp(const CommandRow& row, ToolContext& context, std::string& answer) {
    std::string help = CommandHelp(row);
    // The command reads the mask lists; its help shows their language.
    if (row.handler == RunMasks) help += "\n" + TerminalText(kMaskLanguageText);
    if (row.handler == RunLint) help += "\n" + LintCodeList();
    return AnswerHelp(help, context, answer);
}

int RunHelp(const Invocation& invocation, ToolContext& context, std::string& answer) {
    if (invocation.operands.empty()) return AnswerHelp(ToolHelp(), context, answer);
    const CommandRow* row = FindCommand(invocation.operands[0]);
    if (!row) Refuse("no command '" + ValidUtf8(invocation.operands[0]) + "' (see korvel --help)");
    // One operand asks for a command's help. A second is looked up as a code, which only lint has.
    if (invocation.operands.size() < 2) return AnswerCommandHelp(*row, context, answer);
    if (row->handler != RunLint)
        Refuse("only lint's help takes a second argument, one of its codes");
    const LintCode* code = FindLintCode(invocation.operands[1]);
    if (!code)
        Refuse("no code '" + ValidUtf8(invocation.operands[1]) + "' (korvel help lint lists them)");
    return AnswerHelp(LintCodeHelp(*code), context, answer);
}

int RunSession(const Invocation& invocation, ToolContext& context, std::string&) {
    return AnswerSession(context, stdin, stdout, invocation.Has("--json"));
}

namespace {

// A session line in the TAB form that holds no command: blank, or a comment.
bool SkippedLine(const std::string& line) {
    // An empty line meets the first test, so line[0] is read only when there is a character. "#"
    // counts only in the first column: " #x" is taken for a command.
    return line.find_first_not_of(" \t") == std::string::npos || line[0] == '#';
}

const char kNotJsonWords[] = "a line of a JSON session holds one JSON array of strings";

// Takes the parser's events for one array of strings straight into words,
// so that no JSON value is ever built from a session line.
struct JsonWordsReader {
    // Not owned: the vector belongs to JsonWords and must outlive the reader.
    std::vector<std::string>& words;
    bool opened = false;
    bool closed = false;

    bool null() { return false; }
    bool boolean(bool) { return false; }
    bool number_integer(int64_t) { return false; }
    bool number_unsigned(uint64_t) { return false; }
    bool number_float(double, const std::string&) { return false; }
    bool string(std::string& word) {
        // Refuses a string outside the array, such as a line holding just "include" in quotes.
        if (!opened || closed) return false;
        words.push_back(std::move(word));
        return true;
    }
    bool binary(nlohmann::json::binary_t&) { return false; }
    bool start_object(size_t) { return false; }
    bool key(std::string&) { return false; }
    bool end_object() { return false; }
    bool start_array(size_t) {
        // A second start means a nested array, which is refused, since a word must be a string.
        if (opened) return false;
        opened = true;
        return true;
    }
    bool end_array() {
        closed = true;
        return true;
    }
    bool parse_error(size_t, const std::string&, const nlohmann::json::exception&) { return false; }
};

// A JSON session line: one array of strings, the command first. A NUL byte
// can stand nowhere in JSON text, though the parser takes one for the end of
// the input.
std::vector<std::string> JsonWords(const std::string& line) {
    std::vector<std::string> words;
    JsonWordsReader reader{words};
    // The NUL test has to come first: the parser would stop at the NUL and accept a valid array
    // before it, silently ignoring the rest of the line.
    if (line.find('\0') != std::string::npos || !nlohmann::json::sax_parse(line, &reader))
        Refuse(kNotJsonWords);
    return words;
}

void WriteError(QXERR::Error* error, JsonWriter& out) {
    out.BeginObject();
    // A null pointer can be thrown like any other, so it gets a message of its own before the
    // members are read.
    if (!error) {
        out.Key("message").String("a null error object").EndObject();
        return;
    }
    out.Key("module").String(ValidUtf8(error->GetModule(), std::strlen(error->GetModule())));
    out.Key("code").Int(error->GetId());
    // The "meaning" key is left out when the code has no known meaning, while the number in "code"
    // is always there.
    if (const char* meaning = ErrorMeaning(error->GetId())) out.Key("meaning").String(meaning);
    out.Key("file").String(ValidUtf8(error->GetFile(), std::strlen(error->GetFile())));
    out.Key("line").Int(error->GetLine());
    out.Key("param").String(ToUtf8(error->GetParam())).EndObject();
}

void WriteMessage(const char* message, JsonWriter& out) {
    out.BeginObject().Key("message").String(message).EndObject();
}

// The answer of a session line that failed: in a JSON session {"ok": false,
// "error": ...} with the error as writeError writes it, else "error: " and
// the text, whose lines (the problems of a settings file) stay on the one
// line of the answer.
template <class WriteErrorValue>
std::string FailedLine(bool json, WriteErrorValue&& writeError, const std::string& text) {
    if (!json) return "error: " + EscapeText(text, Escapes::kLineBreaks) + "\n";
    std::string line;
    JsonWriter out(line, JsonWriter::Layout::kLines);
    out.BeginObject().Key("ok").Bool(false).Key("error");
    writeError(out);
    out.EndObject();
    return line;
}

// Answers one session line; false when it failed.
bool AnswerLine(ToolContext& context, const std::string& line, bool json, std::string& out) {
    // The answer is collected here and copied to out only after the handler has returned. Whatever
    // a handler wrote before it failed is therefore dropped, and the reader gets just the failure
    // line.
    std::string answer;
    std::string value;  // the JSON answer's text
    JsonWriter valueWriter(value);
    // Set anew for each line, since the writer lives only as long as this call. After the return
    // the pointer must not be used until it is set again.
    context.json = json ? &valueWriter : nullptr;
    try {
        const Invocation invocation = ParseInvocation(json ? JsonWords(line) : SplitAtTabs(line));
        if (!invocation.row->inSession)
            Refuse(std::string(invocation.row->name) + ": not in a session");
        const int status = RunCommand(invocation, context, answer);
        // A handler can return normally although memory ran out on the way. Its answer may then be
        // incomplete, so the line is failed through the bad_alloc branch below.
        if (MemoryRanOut()) throw std::bad_alloc();
        if (json) {
            std::string reply;
            JsonWriter replyWriter(reply, JsonWriter::Layout::kLines);
            replyWriter.BeginObject().Key("ok").Bool(status == kExitOk).Key("answer");
            // A handler that answers only in text answers that text.
            if (!value.empty())
                replyWriter.Value(value);
            else if (!answer.empty())
                replyWriter.String(answer);
            else
                replyWriter.Null();
            // The command ran but its status is not kExitOk: the reply keeps the full answer
            // beside "ok": false and an error that points to it. The line counts as failed.
            if (status != kExitOk) {
                replyWriter.Key("error");
                WriteMessage("the answer shows what is wrong", replyWriter);
            }
            replyWriter.EndObject();
            out = std::move(reply);
        } else {
            out = answer;
        }
        return status == kExitOk;
    } catch (const ToolFailure& failure) {
        out = FailedLine(
            json, [&](JsonWriter& to) { WriteMessage(failure.what(), to); }, failure.what());
    } catch (QXERR::Error* error) {
        // The plug-in throws a pointer, so a reference is taken over here to release the object at
        // the end of the branch, after both the callback and DescribeError have read it.
        QxRef<QXERR::Error> held(error);
        out = FailedLine(
            json, [&](JsonWriter& to) { WriteError(error, to); },
            "the plug-in raised an error: " + DescribeError(error));
    } catch (const std::bad_alloc&) {
        // The line fails, the session goes on with a fresh reserve.
        ArmMemoryReserve();
        // Fixed texts are used here instead of FailedLine, so that little memory is needed right
        // after it ran out. This branch must stand before the std::exception one, which would
        // catch bad_alloc as well.
        out = json ? "{\"ok\":false,\"error\":{\"message\":\"out of memory\"}}\n"
                   : "error: out of memory\n";
    } catch (const std::exception& failure) {
        out = FailedLine(
            json, [&](JsonWriter& to) { WriteMessage(failure.what(), to); }, failure.what());
    }
    return false;
}

}  // namespace

// Reads until the input ends and writes one reply for each line that is not skipped. A failed line
// does not stop the loop; it only turns the final status into kExitFailed.
int AnswerSession(ToolContext& context, std::FILE* in, std::FILE* out, bool json) {
    context.inSession = true;
    bool anyFailed = false;
    std::string line;
    while (ReadLine(in, line)) {
        // Drops the carriage return of a CR LF line end, which would otherwise become part of the
        // last operand.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Skipped lines get no reply, so a program driving the session must not wait for one. In a
        // JSON session nothing is skipped: a blank line goes to the parser and is answered as a
        // failure.
        if (!json && SkippedLine(line)) continue;
        std::string answer;
        if (!AnswerLine(context, line, json, answer)) anyFailed = true;
        std::fwrite(answer.data(), 1, answer.size(), out);
        // Answers go out as they are made, so that a program driving the
        // session can read each before it writes the next line.
        std::fflush(out);
    }
    // The pointer still refers to the writer of the last line, which no longer exists. It is
    // cleared before the throw below, so that whoever handles the failure does not write through
    // it.
    context.json = nullptr;
    // ReadLine ends the loop in the same way for end of input and for a read error; ferror tells
    // them apart, so that a broken input does not pass for a finished session.
    if (std::ferror(in))
        throw ToolFailure(std::string("cannot read standard input: ") + std::strerror(errno));
    return anyFailed ? kExitFailed : kExitOk;
}
