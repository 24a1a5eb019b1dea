/*
 * Carries out the tool's commands, one handler each: operands are checked and converted, the
 * plug-in is asked through context.host or linked-in code is run, and the text is appended to
 * answer for the caller to write. AnswerSession sends each input line through ParseInvocation and
 * RunCommand, so the same handlers serve there. Handlers index operands without checking how many
 * there are, so the count must be settled before they run. Refused input leaves them as a
 * ToolFailure, while the plug-in's errors pass through as thrown pointers.
 */
#include "host/commands.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <sstream>

#include "host/file_io.h"
#include "host/settings_file.h"
#include "host/tool_errors.h"
#include "masks/matcher.h"
#include "params/paramhelper.h"
#include "platform/utf8.h"

namespace {

// Converts an operand or refuses it by the name given in what. The bad position counts from 0 and
// is reported from 1, so a value of 2 reads "at byte 3". U+0000 is refused because callers such as
// RunMatch pass the result on as a C string, which would end there.
WString WideArgument(const std::string& word, const std::string& what) {
    WString wide;
    size_t bad = 0;
    if (!FromUtf8(word, wide, &bad))
        Refuse(what + " is not valid UTF-8 (at byte " + std::to_string(bad + 1) + ")");
    if (wide.find(WChar(0)) != WString::npos) Refuse(what + " holds U+0000");
    return wide;
}

int32_t IntArgument(const std::string& word) {
    int32_t value = 0;
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, value);
    // from_chars stops quietly at the first character that is no digit, so "12x" gives 12 with the
    // pointer at the x; only the comparison with end catches it. 2147483648 fails by its error
    // code, and a leading plus sign or space is refused as well.
    if (word.empty() || result.ec != std::errc() || result.ptr != end)
        Refuse("DEFAULT must be a decimal integer from -2147483648 to 2147483647, not '" +
               ValidUtf8(word) + "'");
    return value;
}

// The words are compared exactly, so "True" is refused. Refuse does not return, which is why no
// value follows it.
bool BoolArgument(const std::string& word) {
    if (word == "1" || word == "true") return true;
    if (word == "0" || word == "false") return false;
    Refuse("DEFAULT must be 1, 0, true or false, not '" + ValidUtf8(word) + "'");
}

std::string Bit(bool on) {
    return on ? "1" : "0";
}

// The eight entry points, by name and, where the platform has them, by
// ordinal; one line each. allFound is false when any is missing or misplaced.
std::string ExportsReport(const PluginLibrary& library, bool& allFound) {
    allFound = true;
    std::string report;
    for (int ordinal = 1; ordinal <= 8; ++ordinal) {
        // Ordinals start at 1 and the table at 0, so ordinal 1 is entry 0. Changing the order of
        // the names changes which ordinal each is expected at.
        const char* name = kKorvelEntryNames[ordinal - 1];
        void* byName = library.FindByName(name);
        std::string verdict = "ok";
        if (!byName) {
            verdict = "missing";
        } else if (PluginLibrary::HasOrdinals()) {
            // The name was found, but the ordinal has to lead to the same address, or a caller
            // that binds by ordinal would reach another function.
            void* byOrdinal = library.FindByOrdinal(ordinal);
            if (!byOrdinal)
                verdict = "no export at ordinal " + std::to_string(ordinal);
            else if (byOrdinal != byName)
                verdict = "ordinal " + std::to_string(ordinal) + " is another function";
        }
        if (verdict != "ok") allFound = false;
        report += std::to_string(ordinal) + "\t" + name + "\t" + verdict + "\n";
    }
    return report;
}

// Gives false only when the input ends with nothing read, so a last line without a line feed still
// counts and an empty line is answered with true. A read error looks like the end of input here;
// AnswerSession tells the two apart afterwards.
bool ReadLine(std::FILE* in, std::string& line) {
    line.clear();
    int c;
    while ((c = std::getc(in)) != EOF) {
        if (c == '\n') return true;
        line.push_back(static_cast<char>(c));
    }
    return !line.empty();
}

std::vector<std::string> SplitAtTabs(const std::string& line) {
    std::vector<std::string> words;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        // Empty words are kept: two tabs in a row give an empty argument between them, and an
        // empty line gives one empty word. At the last word tab is npos, and substr cuts the huge
        // length down to what remains.
        words.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return words;
        start = tab + 1;
    }
}

// Operand i (counted from 0) as UTF-16, refused when it has no exact form.
WString Operand(const Invocation& invocation, size_t i, const std::string& what) {
    return WideArgument(invocation.operands[i], what);
}

// Messages count arguments from 1, so operand 0 is called "argument 1".
WString NumberedOperand(const Invocation& invocation, size_t i) {
    return Operand(invocation, i, "argument " + std::to_string(i + 1));
}

}  // namespace

// The text comes first and the mask second. A mask that does not match is an answer and not a
// failure: it prints 0 and still gives kExitOk.
int RunMatch(const Invocation& invocation, ToolContext&, std::string& answer) {
    const WString text = NumberedOperand(invocation, 0);
    const WString mask = NumberedOperand(invocation, 1);
    // The plug-in exports no matcher: the tool runs the same matcher code,
    // linked in, on the bare text and mask.
    answer += Bit(MatchMask(text.c_str(), mask.c_str()) != 0) + "\n";
    return kExitOk;
}

int RunInclude(const Invocation& invocation, ToolContext& context, std::string& answer) {
    answer += Bit(context.host->CheckInclude(NumberedOperand(invocation, 0))) + "\n";
    return kExitOk;
}

int RunExclude(const Invocation& invocation, ToolContext& context, std::string& answer) {
    answer += Bit(context.host->CheckExclude(NumberedOperand(invocation, 0))) + "\n";
    return kExitOk;
}

int RunCheck(const Invocation& invocation, ToolContext& context, std::string& answer) {
    // All names are converted before the plug-in is asked about the first, so a bad name anywhere
    // refuses the command before any check is made.
    std::vector<WString> names;
    for (size_t i = 0; i < invocation.operands.size(); ++i)
        names.push_back(NumberedOperand(invocation, i));
    for (const WString& name : names) {
        const bool included = context.host->CheckInclude(name);
        const bool excluded = context.host->CheckExclude(name);
        answer += Bit(included) + "\t" + Bit(excluded) + "\t" + ToUtf8(name) + "\n";
    }
    return kExitOk;
}

int RunMasks(const Invocation&, ToolContext& context, std::string& answer) {
    answer += ToUtf8(context.host->MaskList()) + "\n";
    return kExitOk;
}

int RunTempFile(const Invocation&, ToolContext& context, std::string& answer) {
    answer += ToUtf8(context.host->TempFileName()) + "\n";
    return kExitOk;
}

int RunString(const Invocation& invocation, ToolContext& context, std::string& answer) {
    const WString name = NumberedOperand(invocation, 0);
    const WString defaultValue = NumberedOperand(invocation, 1);
    // A third operand left out counts the same as an empty one.
    const WString initial =
        invocation.operands.size() > 2 ? NumberedOperand(invocation, 2) : WString();
    answer += ToUtf8(context.host->GetString(name, defaultValue, initial)) + "\n";
    return kExitOk;
}

int RunInt(const Invocation& invocation, ToolContext& context, std::string& answer) {
    // The default is checked before the name, so when both are bad the message is about DEFAULT.
    const int32_t defaultValue = IntArgument(invocation.operands[1]);
    const WString name = Operand(invocation, 0, "NAME");
    answer += std::to_string(context.host->GetInt(name, defaultValue)) + "\n";
    return kExitOk;
}

int RunBool(const Invocation& invocation, ToolContext& context, std::string& answer) {
    const bool defaultValue = BoolArgument(invocation.operands[1]);
    const WString name = Operand(invocation, 0, "NAME");
    answer += Bit(context.host->GetBool(name, defaultValue)) + "\n";
    return kExitOk;
}

int RunFilter(const Invocation& invocation, ToolContext& context, std::string& answer) {
    answer += Bit(context.host->FilterEnabled(NumberedOperand(invocation, 0))) + "\n";
    return kExitOk;
}

int RunUpdate(const Invocation& invocation, ToolContext& context, std::string&) {
    const std::string& path = invocation.operands[0];
    Operand(invocation, 0, "FILE");  // only checked; the path stays UTF-8
    // Reading the settings from standard input would swallow the session lines still to come.
    if (context.inSession && path == "-") Refuse("standard input holds the session's commands");
    QxRef<ParamNode> tree;
    SettingsError error;
    // The file is loaded completely before the plug-in hears of it, so a file that fails leaves
    // the current settings as they were.
    if (!LoadSettingsFile(path, context.factory, tree, error)) Refuse(error.Describe());
    context.host->UpdateSettings(tree.Get());
    return kExitOk;
}

int RunDump(const Invocation&, ToolContext& context, std::string&) {
    // The plug-in exports no dump either: the tool prints the tree it handed
    // over (which update settings changes in place) with the same dump code,
    // linked in. It writes to standard output itself, with the wide print on
    // Windows.
    const WideStdoutAsUtf8 utf8Output;
    ParamHelper settings(context.host->Settings());
    std::wostringstream unassigned;  // written only for a helper without a node
    // Must run while utf8Output is in scope, since its destructor flushes the text and puts the
    // stream's mode back. The answer string stays empty.
    DumpParamHelper(unassigned, settings);
    return kExitOk;
}

// The report lists every entry point even when some are missing; the status then says that the
// plug-in cannot be used.
int RunExports(const Invocation&, ToolContext& context, std::string& answer) {
    bool allFound = false;
    answer += ExportsReport(*context.library, allFound);
    return allFound ? kExitOk : kExitUsage;
}

int RunHelp(const Invocation& invocation, ToolContext&, std::string& answer) {
    if (invocation.operands.empty()) {
        answer += ToolHelp();
        return kExitOk;
    }
    const CommandRow* row = FindCommand(invocation.operands[0]);
    if (!row) Refuse("no command '" + ValidUtf8(invocation.operands[0]) + "' (see korvel --help)");
    answer += CommandHelp(*row);
    return kExitOk;
}

// Leaves answer empty, because AnswerSession writes each line's answer itself as soon as it is
// made.
int RunSession(const Invocation&, ToolContext& context, std::string&) {
    return AnswerSession(context, stdin, stdout);
}

// A line that fails does not end the session: its exception becomes an error line and the next
// line is read. The inSession mark is not taken back at the end, so the context keeps it.
int AnswerSession(ToolContext& context, std::FILE* in, std::FILE* out) {
    context.inSession = true;
    bool anyFailed = false;
    std::string line;
    while (ReadLine(in, line)) {
        // Input with CR LF line ends would otherwise leave a carriage return on the last argument.
        // Just one is dropped.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string answer;
        try {
            if (line.empty()) Refuse("an empty line holds no command");
            const Invocation invocation = ParseInvocation(SplitAtTabs(line));
            if (!invocation.row->inSession)
                Refuse(std::string(invocation.row->name) + ": not in a session");
            // Any status but kExitOk counts as a failure of the session, even when the command
            // gave a proper answer, such as a search that proves there is no name.
            if (RunCommand(invocation, context, answer) != kExitOk) anyFailed = true;
        } catch (const ToolFailure& failure) {
            // Assigned and not appended, so a partial answer is dropped: if check fails at its
            // second name, the line made for the first is not shown.
            answer = std::string("error: ") + failure.what() + "\n";
            anyFailed = true;
        } catch (QXERR::Error* error) {
            // Holds the thrown object until its description has been made.
            QxRef<QXERR::Error> held(error);
            answer = "error: the plug-in raised an error: " + DescribeError(error) + "\n";
            anyFailed = true;
        } catch (const std::exception& failure) {
            answer = std::string("error: ") + failure.what() + "\n";
            anyFailed = true;
        }
        std::fwrite(answer.data(), 1, answer.size(), out);
        // Answers go out as they are made, so that a program driving the
        // session can read each before it writes the next line.
        std::fflush(out);
    }
    // The loop ends alike at the end of input and on a read error, so the stream is asked which it
    // was. Answers already written stay written.
    if (std::ferror(in))
        throw ToolFailure(std::string("cannot read standard input: ") + std::strerror(errno));
    return anyFailed ? kExitFailed : kExitOk;
}
