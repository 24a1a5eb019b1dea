/*
 * Turns the words of a command line into a checked Invocation, runs its handler, and prints the
 * help, all from one table of command rows. ParseInvocation looks up the row, reads its flag
 * string through FlagsOf and checks flags and operand counts; RunCommand then calls the row's
 * handler with a JSON writer in the context where one is asked for. UsageOf, ToolHelp and
 * CommandHelp read the same rows, so a changed row alters parsing and help together. Errors leave
 * through Refuse, which does not return, and the code after it relies on that.
 */
#include "host/cli/command_table.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <sstream>

#include "host/cli/commands.h"
#include "host/cli/tool_errors.h"
#include "platform/utf8.h"

namespace {

// The help of --names, for the commands whose names may come from a file.
#define NAMES_FROM_FILE_HELP                                                      \
    "--names FILE reads the names from FILE instead, one a line ('-': standard\n" \
    "input; with --null each ended by NUL), and takes none of them for a flag.\n"

// Rows are {name, flags, operands, min, max, summary, details, needs,
// inSession, handler, namesFromFile}.
// A plain array, so that no allocation happens before main.
const CommandRow kTable[] = {
    {"match", "--fold", "TEXT MASK", 2, 2, "1 if TEXT matches the wildcard MASK, else 0",
     "Runs the plug-in's wildcard matcher on TEXT and MASK exactly as given: no\n"
     "upper-casing and no settings, unlike the include and exclude checks, so\n"
     "'match Setup.EXE *.exe' answers 0. With --fold both are upper-cased first,\n"
     "as the mask lists do.\n",
     Needs::kNothing, true, RunMatch},
    {"include", "--names=FILE --null", "NAME", 1, 1,
     "1 if NAME falls under the include masks, else 0",
     "Asks the plug-in for \"CheckIncludeMask\" with \"FileName\" set to "
     "NAME.\n" NAMES_FROM_FILE_HELP "Then each line is the answer, a TAB and the name.\n",
     Needs::kInstance, true, RunInclude, true},
    {"exclude", "--names=FILE --null", "NAME", 1, 1,
     "1 if NAME falls under the exclude masks, else 0",
     "Asks the plug-in for \"CheckExcludeMask\" with \"FileName\" set to "
     "NAME.\n" NAMES_FROM_FILE_HELP "Then each line is the answer, a TAB and the name.\n",
     Needs::kInstance, true, RunExclude, true},
    {"check", "--json --names=FILE --null", "NAME...", 1, kAnyCount,
     "include, exclude and NAME, TAB-separated, per NAME",
     "With --json one object per NAME and line: {\"name\", \"include\", "
     "\"exclude\"}.\n" NAMES_FROM_FILE_HELP,
     Needs::kInstance, true, RunCheck, true},
    {"explain", "--json --all --names=FILE --null", "NAME...", 1, kAnyCount,
     "which list member makes NAME included or excluded",
     "Per NAME and list: the plug-in's answer and the first member, in the list's\n"
     "order, whose mask matches (its name, the mask as stored and as compared,\n"
     "upper-cased); with --all every matching member. --json prints one object per\n"
     "NAME and line.\n" NAMES_FROM_FILE_HELP,
     Needs::kInstance, true, RunExplain, true},
    {"masks", "--json", "", 0, 0, "the joined mask text",
     "Asks the plug-in for \"SFDBMaskList\". With --json: {\"include\": [...],\n"
     "\"exclude\": [...], \"joined\": \"...\"}, the lists in the order the plug-in joins\n"
     "them.\n",
     Needs::kInstance, true, RunMasks},
    {"tempfile", "", "", 0, 0, "creates a fresh temporary file; prints its path",
     "Asks the plug-in for \"TempFileName\". The file stays.\n", Needs::kInstance, true,
     RunTempFile},
    {"string", "--why", "NAME DEFAULT [INITIAL]", 2, 3, "a string setting, NAME as SECTION\\KEY",
     "NAME is SECTION\\KEY, or ROOT\\KEY for the top of the tree. The host string\n"
     "starts as INITIAL (default: empty); a setting that a filter section lacks\n"
     "leaves it as it was. --why adds a line: where the answer came from.\n",
     Needs::kInstance, true, RunString},
    {"int", "--why", "NAME DEFAULT", 2, 2, "an integer setting, in decimal",
     "--why adds a line: where the answer came from.\n", Needs::kInstance, true, RunInt},
    {"bool", "--why", "NAME DEFAULT", 2, 2, "a boolean setting as 1 or 0",
     "DEFAULT is 1, 0, true or false. --why adds a line: where the answer came from.\n",
     Needs::kInstance, true, RunBool},
    {"filter", "", "NAME", 1, 1, "1 if the filter NAME is switched on, else 0", "",
     Needs::kInstance, true, RunFilter},
    {"update", "--dry-run --fail-if-ignored", "FILE", 1, 1,
     "hands the settings tree in FILE to the instance",
     "Only the plug-in's own lines appear on standard output; standard error says\n"
     "whether the plug-in applied or ignored the update, and why. --dry-run says\n"
     "so without handing the tree over, and for an update the plug-in applies\n"
     "prints what it changes, as diff does: the update replaces the whole tree, so\n"
     "what FILE lacks is dropped. With --fail-if-ignored an update that the\n"
     "plug-in ignores exits with status 3.\n",
     Needs::kInstance, true, RunUpdate},
    {"dump", "", "", 0, 0, "prints the current settings tree", "", Needs::kInstance, true, RunDump},
    {"export", "", "", 0, 0, "the current settings tree as a settings file",
     "Loading the output again as a settings file gives the same tree, member for\n"
     "member and kind for kind.\n",
     Needs::kInstance, true, RunExport},
    {"exports", "", "", 0, 0, "looks up the eight entry points; one line each",
     "Per entry point: ordinal, name, and ok or what is wrong. Exit status 2 when\n"
     "one is missing or misplaced.\n",
     Needs::kLibrary, true, RunExports},
    {"session", "--json", "", 0, 0, "answers commands from standard input, one a line",
     "Each line holds a command and its arguments separated by TAB characters and\n"
     "is answered in turn over one instance; blank lines and lines starting with\n"
     "'#' are skipped. A line that fails answers one line starting with \"error: \"\n"
     "and the session goes on. Texts in answers show line feed, carriage return,\n"
     "TAB and backslash as \\n, \\r, \\t and \\\\.\n"
     "With --json each line is a JSON array of strings, the command first, and each\n"
     "answer one line: {\"ok\": true, \"answer\": ...} or {\"ok\": false, \"error\": {...}}.\n",
     Needs::kInstance, false, RunSession},
    {"lint",
     "--format=FORMAT --json --select=CODES --ignore=CODES --severity=LEVEL --max-warnings=N "
     "--baseline=FILE --update=FILE --schema=FILE",
     "", 0, 0, "checks the settings as the plug-in reads them",
     "Reads the settings tree as the plug-in will read it and reports each finding\n"
     "as FILE:LINE:COLUMN: SEVERITY: MESSAGE [CODE], the findings that name one\n"
     "member grouped under it; a summary per file goes to standard error.\n"
     "--update FILE also checks FILE as a tree for update settings. --schema FILE\n"
     "names the settings the host reads beside the lists, with their kinds, so\n"
     "that wrong kinds and near-miss names are reported.\n"
     "  --format FORMAT    text (the default), json (one object a line), sarif\n"
     "                     (SARIF 2.1.0) or github (workflow commands)\n"
     "  --json             the same as --format json\n"
     "  --select CODES     only these codes, comma-separated\n"
     "  --ignore CODES     not these codes\n"
     "  --severity LEVEL   the least severity shown: note, warning or error\n"
     "  --max-warnings N   exit status 1 when more than N warnings are shown\n"
     "  --baseline FILE    not the findings of FILE, an earlier --format json\n"
     "                     output, matched by code, path and masks\n"
     "Exit status 1 when a finding shown is an error, 2 when a file cannot be\n"
     "read or parsed (a finding of its own, file-not-loaded).\n",
     Needs::kNothing, false, RunLint},
    {"diff", "--json --names=FILE --null --limit=N", "OLD NEW", 2, 2,
     "what changes from settings file OLD to NEW, as the plug-in answers",
     "OLD and NEW are settings files ('-': standard input). In this order: the\n"
     "filter switch; for each mask list the names now or no longer matched, one\n"
     "change per deciding member with up to N example names (--limit, default 3),\n"
     "shortest first, each checked against the plug-in on both trees; the settings\n"
     "whose answers change; the members added, removed and changed. --names FILE\n"
     "(one name a line; with --null ended by NUL) adds the corpus names whose\n"
     "include or exclude answer changes, counted, the first N listed. --json prints\n"
     "one object per line with a \"kind\". Exit status 0 when no answer of the\n"
     "plug-in changes, 1 when one does, 3 when a comparison needs more work than\n"
     "its bound and none is shown to change, 2 for a usage error.\n",
     Needs::kLibrary, true, RunDiff},
    {"search", "--json --limit=N --include=0|1 --exclude=0|1 --like=MASK", "", 0, 0,
     "example names with the given answers, or the proof that there is none",
     "Names that the include and exclude lists answer as asked and that MASK\n"
     "matches (upper-cased, as the lists compare), up to N (--limit, default 3),\n"
     "shortest and most readable first, each checked against the plug-in. When\n"
     "there is none, standard error says so in the words of the question. Exit\n"
     "status 0 when names were found, 1 when none exists, 3 when the search needs\n"
     "more work than its bound, 2 for a usage error.\n",
     Needs::kInstance, true, RunSearch},
    {"help", "", "[COMMAND [CODE]]", 0, 2, "this help, or the help of COMMAND",
     "korvel help lint lists lint's codes, and korvel help lint CODE explains one.\n",
     Needs::kNothing, true, RunHelp},
};
#undef NAMES_FROM_FILE_HELP

// The tool's own options, which stand before the command; ParseInvocation does not consult them.
// Unused fields are empty strings and not null, because ToolHelp reads their first character. A
// summary of several lines carries no indentation, which ToolHelp inserts, and no final line feed.
const OptionRow kOptions[] = {
    {"--settings", "", "FILE",
     "the settings tree, a JSON object ('-': standard input);\n"
     "default: the built-in example configuration"},
    {"--plugin", "", "PATH", "the plug-in library; default: the one installed with korvel"},
    {"--log", "", "FILE",
     "append the parameter library's failure reports to FILE\n"
     "('-': standard error); default: nowhere"},
    {"--help", "-h", "", "this help; after a command, the command's help"},
    {"--version", "", "", "the tool's version and the plug-in it would load"},
};

// Where the summaries of the option list of --help start.
constexpr size_t kOptionColumn = 19;

// Compares whole words, so "--help=x" is not a request for help. Without this test "-h" would pass
// as an operand, since only words with two dashes are read as flags.
bool AsksForHelp(const std::string& word) {
    return word == "--help" || word == "-h";
}

// The word comes from the user and may hold any bytes, so it goes through ValidUtf8 before it
// enters a message.
std::string Quoted(const std::string& word) {
    return "'" + ValidUtf8(word) + "'";
}

// Usage lines longer than this put their summary on the next line.
constexpr size_t kUsageColumn = 32;

}  // namespace

CommandRows CommandTable() {
    return {std::begin(kTable), std::end(kTable)};
}

OptionRows OptionTable() {
    return {std::begin(kOptions), std::end(kOptions)};
}

// Splits the row's flag string at white space and each word at its first "=". "--names=FILE
// --null" gives {"--names", "FILE"} and {"--null", ""}. An empty value form is what tells
// ParseInvocation that the flag takes no value; the form's text, such as "0|1", serves the usage
// line and is not checked against what the user gives.
std::vector<FlagForm> FlagsOf(const CommandRow& row) {
    std::vector<FlagForm> flags;
    std::istringstream words(row.flags);
    for (std::string word; words >> word;) {
        const size_t equals = word.find('=');
        // Without "=" the position is npos, for which substr(0, npos) is the whole word; the
        // second part needs its own case, as npos + 1 wraps round to 0 and would repeat the name.
        flags.push_back({word.substr(0, equals),
                         equals == std::string::npos ? std::string() : word.substr(equals + 1)});
    }
    return flags;
}

// An exact, case-sensitive search. The result points into the static table, so an Invocation can
// keep it for the rest of the run; null means no such command.
const CommandRow* FindCommand(const std::string& name) {
    for (const CommandRow& row : kTable)
        if (name == row.name) return &row;
    return nullptr;
}

// Checks in this order: the command, a request for help, each flag, the flags that need one
// another, and last the operand count. The first fault found is the one reported.
Invocation ParseInvocation(const std::vector<std::string>& words) {
    if (words.empty() || words[0].empty()) Refuse("no command given (see korvel --help)");
    const std::string& name = words[0];
    Invocation invocation;
    invocation.row = FindCommand(name);
    if (!invocation.row) Refuse("unknown command " + Quoted(name) + " (see korvel --help)");
    const CommandRow& row = *invocation.row;
    // Looks for help before any flag is checked, so "lint --bogus --help" still gets the help and
    // operands may be missing. It also wins over a flag's value: "diff --names --help" asks for
    // help and names no file. After "--" the word is an ordinary operand.
    for (size_t i = 1; i < words.size() && words[i] != "--"; ++i)
        if (AsksForHelp(words[i])) {
            invocation.help = true;
            // The flags and operands stay empty here; RunCommand tests help first and does not
            // reach the handler.
            return invocation;
        }
    const auto flags = FlagsOf(row);

    bool flagsEnded = false;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // One dash does not make a flag, so "-" can stand for standard input as an operand. Flags
        // and operands may be mixed until "--" ends the flags.
        if (flagsEnded || word.compare(0, 2, "--") != 0) {
            invocation.operands.push_back(word);
            continue;
        }
        // Only the first "--" is dropped. A second one meets flagsEnded above and becomes an
        // operand.
        if (word == "--") {
            flagsEnded = true;
            continue;
        }
        // The first "=" separates, so a value may contain more of them: "--names=a=b" has the
        // value "a=b".
        const size_t equals = word.find('=');
        const std::string flag = word.substr(0, equals);
        const auto known = std::find_if(flags.begin(), flags.end(),
                                        [&](const FlagForm& f) { return f.name == flag; });
        if (known == flags.end())
            Refuse(name + ": unknown flag " + Quoted(flag) + " (usage: " + UsageOf(row) +
                   "; an operand that begins with \"--\" follows \"--\")");
        // A repeated flag is refused instead of letting the last value win. The test comes before
        // the value is read, so the message speaks of the repetition even if the value is missing
        // too.
        if (invocation.flags.count(flag)) Refuse(name + ": " + flag + " given twice");
        std::string value;
        // The next word is taken as the value whatever it looks like: "--limit --json" sets the
        // limit to "--json" and leaves the handler to judge it. The increment of i keeps the loop
        // from reading that word again. "--limit=" gives an empty value and is not refused here.
        if (!known->value.empty()) {
            if (equals != std::string::npos)
                value = word.substr(equals + 1);
            else if (i + 1 < words.size())
                value = words[++i];
            else
                Refuse(name + ": " + flag + " needs a value");
        } else if (equals != std::string::npos) {
            Refuse(name + ": " + flag + " takes no value");
        }
        // A flag without a value is stored with an empty string, so the presence of the key tells
        // that it was given, not its value.
        invocation.flags[flag] = value;
    }
    // --null only says how the names in a file end, so it means nothing without that file.
    if (invocation.Has("--null") && !invocation.Has("--names"))
        Refuse(name + ": --null needs --names");
    const size_t count = invocation.operands.size();
    // Names from a file take the place of the operands, so the row's minimum must not apply:
    // "check --names FILE" has none although the row asks for at least one. Rows without
    // namesFromFile go to the count test even with --names, as diff does with its two files.
    if (row.namesFromFile && invocation.Has("--names")) {
        if (count != 0) Refuse(name + ": NAME operands and --names cannot be given together");
    } else if (count < row.minOperands || count > row.maxOperands) {
        Refuse(name + ": wrong number of arguments (usage: " + UsageOf(row) + ")");
    }
    return invocation;
}

// Returns the handler's status. Help is answered outside the try block, so failures there pass on
// without the command's name put before them.
int RunCommand(const Invocation& invocation, ToolContext& context, std::string& answer) {
    if (invocation.help) return AnswerCommandHelp(*invocation.row, context, answer);
    try {
        // A writer already in the context stays in use, and a --json flag then opens no second one
        // over the same answer. With neither, the handler writes text.
        if (context.json || !invocation.Has("--json"))
            return invocation.row->handler(invocation, context, answer);
        JsonWriter lines(answer, JsonWriter::Layout::kLines);
        // The handler writes its value into the answer, and the context
        // forgets the writer on every way out.
        struct AnswerAsJson {
            // The context outlives this call but the writer does not, so a pointer left behind
            // would dangle. The guard is declared after the writer and is therefore destroyed
            // before it, also when the handler throws.
            ToolContext& context;
            ~AnswerAsJson() { context.json = nullptr; }
        } asJson{context};
        context.json = &lines;
        return invocation.row->handler(invocation, context, answer);
    } catch (const ToolFailure& failure) {
        // Only usage errors get the command's name in front, and they go out as a new refusal;
        // other failures are rethrown unchanged and keep their status. ParseInvocation runs before
        // this and names the command in its own messages.
        if (failure.status() != kExitUsage) throw;
        Refuse(std::string(invocation.row->name) + ": " + failure.what());
    }
}

// Builds the line from the row, flags before operands: diff gives "diff [--json] [--names FILE]
// [--null] [--limit N] OLD NEW". The operands field must be a string, empty for none, since its
// first character is read.
std::string UsageOf(const CommandRow& row) {
    std::string usage = row.name;
    for (const FlagForm& flag : FlagsOf(row))
        usage += " [" + flag.name + (flag.value.empty() ? "" : " " + flag.value) + "]";
    if (*row.operands) usage += std::string(" ") + row.operands;
    return usage;
}

// ToolHelp prints exactly these two by index, so a third form would also need a change there.
const char* const kToolUsage[] = {
    "korvel [--settings FILE] [--plugin PATH] [--log FILE] COMMAND [FLAG...] [ARG...]",
    "korvel --help | -h | --version | help [COMMAND]",
};

// Ends with a line feed of its own; ToolHelp adds another to set a blank line before the options.
const char kToolDescription[] =
    "Loads the KORVEL plug-in, creates one instance over a settings tree and\n"
    "answers COMMAND through the plug-in's entry points and callbacks.\n";

// The options and commands are laid out from their tables, while the exit statuses and the example
// are fixed text to be kept in step by hand.
std::string ToolHelp() {
    std::string help =
        std::string("Usage: ") + kToolUsage[0] + "\n       " + kToolUsage[1] + "\n\n" +
        kToolDescription +
        "\n"
        "Options (also as --option=VALUE; \"--\" ends them; a command's flags follow\n"
        "the command, and \"--\" there ends them too):\n";
    for (const OptionRow& option : kOptions) {
        std::string form = std::string("  ") +
                           (*option.alias ? option.alias + std::string(", ") : "") + option.name;
        if (*option.value) form += std::string(" ") + option.value;
        // Pads to column 19, or by one space when the form reaches that far. "  --settings FILE"
        // is 17 characters long and gets two spaces; a form of 19 would grow to 20, so that it
        // never touches its summary.
        form.resize(std::max(form.size() + 1, kOptionColumn), ' ');
        std::string summary = option.summary;
        // Indents the later lines of a summary to the same column. The search goes on behind the
        // line feed and the 19 spaces just inserted, at end + 20, which is the first character of
        // the next line.
        for (size_t end = summary.find('\n'); end != std::string::npos;
             end = summary.find('\n', end + kOptionColumn + 1))
            summary.insert(end + 1, kOptionColumn, ' ');
        help += form + summary + "\n";
    }
    help +=
        "\n"
        "Commands:\n";
    for (const CommandRow& row : kTable) {
        const std::string usage = UsageOf(row);
        help += "  " + usage;
        // Summaries start at column 34 either way. "filter NAME" has 11 characters and gets 21
        // spaces after the two in front; a usage of 30 still fits with two, and one of 31 moves
        // its summary to the next line. The test also keeps the subtraction below from wrapping
        // round, as sizes are unsigned.
        if (usage.size() + 2 > kUsageColumn)
            help += "\n" + std::string(kUsageColumn + 2, ' ');
        else
            help += std::string(kUsageColumn - usage.size(), ' ');
        help += std::string(row.summary) + "\n";
    }
    help +=
        "\n"
        "Exit status: 0 answered; 1 an error object left the plug-in, or a session\n"
        "line failed; 2 a usage error, an unusable settings file or plug-in.\n"
        "\n"
        "Example:\n"
        "  korvel check Setup.EXE invoice.pdf ~WRL0003.tmp\n"
        "  1\t0\tSetup.EXE\n"
        "  0\t0\tinvoice.pdf\n"
        "  0\t1\t~WRL0003.tmp\n";
    return help;
}

// Table summaries begin in lower case and have no full stop, which suits the command list; here
// both are put right. Details bring their own line feeds, and a row without them, such as dump,
// ends after the summary with no blank line.
std::string CommandHelp(const CommandRow& row) {
    std::string summary = row.summary;
    // toupper is undefined for negative values, hence the cast to unsigned char. A summary that
    // begins with a digit, as that of match does, stays as it is.
    summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    return "Usage: korvel " + UsageOf(row) + "\n\n" + summary + ".\n" +
           (*row.details ? std::string("\n") + row.details : std::string());
}
