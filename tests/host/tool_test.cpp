// The built korvel tool, run as a user runs it: arguments, settings files,
// standard input, and what comes back on standard output, standard error and
// as the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "module/korvel_plugin.h"
#include "tests/host/process.h"
#include "tests/host/tool_fixture.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// U+1D11E MUSICAL SYMBOL G CLEF, beyond U+FFFF: a surrogate pair inside.
const std::string kClef = "\xF0\x9D\x84\x9E";
const std::string kReplacement = "\xEF\xBF\xBD";

// What the plug-in prints on an update of its settings.
const std::string kUpdateLines =
    "---------- update settings ---------------------------\n"
    "---------- update settings DONE ---------------------------\n";

const std::string kSettings = R"({
  "UseAVFilter": false,
  "Name": "top level",
  "Count": 42,
  "Big": 3000000000,
  "Tagged": {"$int64": 5},
  "Flag": true,
  "Music": "clef )" + kClef + R"(",
  "FILTER_LIST": {
    "AV_FILTER": {
      "QXMT_SE_INCLUDE_LIST": {"m1": "*.exe", "m2": "a?.doc", "m3": ")" +
                              kClef + R"(*"},
      "QXMT_SE_EXCLUDE_LIST": {"m1": "*.tmp"},
      "Depth": 3,
      "Off": false,
      "Mode": "strict"
    }
  }
}
)";

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

class KorvelTool : public ToolTest {
  protected:
    static std::string Settings() { return WriteFile("settings.json", kSettings); }

    // Expects the tool to refuse with status 2: one line on standard error
    // holding what, nothing on standard output.
    static void ExpectRefusal(const ProcessResult& result, const std::string& what) {
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(what), std::string::npos) << result.err;
        EXPECT_EQ(SplitLines(result.err).size(), 1u) << result.err;
    }

    // Runs the tool with folder as the current directory.
    static ProcessResult KorvelIn(const fs::path& folder, const std::vector<std::string>& arguments,
                                  const std::string& input = std::string()) {
        const std::string tool = fs::absolute(KORVEL_TOOL_FILE).u8string();
        const fs::path before = fs::current_path();
        fs::current_path(folder);
        ProcessResult result = RunProcess(tool, arguments, input);
        fs::current_path(before);
        return result;
    }
};

TEST_F(KorvelTool, HelpAndVersion) {
    const ProcessResult help = Korvel({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.rfind("Usage: korvel [--settings FILE] [--plugin PATH] [--log FILE] COMMAND "
                             "[FLAG...] [ARG...]\n       korvel --help | -h | --version | help",
                             0),
              0u)
        << help.out;
    EXPECT_NE(help.out.find("Example:"), std::string::npos);
    EXPECT_EQ(help.err, "");
    // The option list: summaries in one column, continued lines under them.
    EXPECT_NE(help.out.find("\n  --settings FILE  the settings tree, a JSON object ('-': standard "
                            "input);\n                   default: the built-in example"),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("\n  -h, --help       this help;"), std::string::npos) << help.out;

    // --version names the plug-in it would load, and says when it is not there.
    const ProcessResult version = Korvel({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "korvel " KORVEL_VERSION "\nplug-in: " +
                               fs::absolute(KORVEL_PLUGIN_FILE).u8string() + "\n");
    const std::string missing = (dir_ / "missing.so").u8string();
    EXPECT_EQ(Korvel({"--plugin", missing, "--version"}).out,
              "korvel " KORVEL_VERSION "\nplug-in: " + missing + " (no such file)\n");
}

// Every command that --help lists has its own help, and -h is --help.
TEST_F(KorvelTool, HelpOfEveryCommand) {
    const ProcessResult help = Korvel({"--help"});
    EXPECT_EQ(Korvel({"-h"}).out, help.out);
    EXPECT_EQ(Korvel({"help"}).out, help.out);
    const std::vector<std::string> lines = SplitLines(help.out);
    auto line = std::find(lines.begin(), lines.end(), "Commands:");
    ASSERT_NE(line, lines.end());
    std::vector<std::string> names;
    for (++line; line != lines.end() && !line->empty(); ++line)
        if (line->compare(0, 2, "  ") == 0 && (*line)[2] != ' ')
            names.push_back(line->substr(2, line->find(' ', 2) - 2));
    for (const char* expected : {"match", "check", "session", "help"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const ProcessResult own = Korvel({"help", name});
        EXPECT_EQ(own.exitStatus, 0) << own.err;
        EXPECT_EQ(own.out.rfind("Usage: korvel " + name, 0), 0u) << own.out;
        // The usage line of the command list is the one of its own help.
        const std::string usage =
            SplitLines(own.out)[0].substr(std::string("Usage: korvel ").size());
        const bool listed = help.out.find("  " + usage + " ") != std::string::npos ||
                            help.out.find("  " + usage + "\n") != std::string::npos;
        EXPECT_TRUE(listed) << usage;
    }
    ExpectRefusal(Korvel({"help", "frobnicate"}), "help: no command 'frobnicate'");

    // help masks adds the README's section on the mask language, as text
    // for a terminal.
    const ProcessResult masks = Korvel({"help", "masks"});
    EXPECT_NE(masks.out.find("\nThe mask language\n=================\n"), std::string::npos);
    EXPECT_NE(masks.out.find("\n*  "), std::string::npos) << masks.out;
    EXPECT_NE(masks.out.find("    $ korvel match --fold data.zip '*.zip**'\n"), std::string::npos);
    for (const char* markup : {"## ", "|", "```", "`*`"})
        EXPECT_EQ(masks.out.find(markup), std::string::npos) << markup;
}

// --help and -h after a command answer its help and nothing else, whatever
// the other words; after "--" they are operands.
TEST_F(KorvelTool, HelpAfterTheCommand) {
    for (const char* name : {"check", "lint", "session", "masks", "update"}) {
        SCOPED_TRACE(name);
        const std::string own = Korvel({"help", name}).out;
        for (const std::vector<std::string>& words : {std::vector<std::string>{name, "--help"},
                                                      {name, "-h"},
                                                      {name, "--bogus", "-h"},
                                                      {name, "a", "b", "c", "--help", "--", "d"}}) {
            // No settings are read, and no plug-in is loaded.
            std::vector<std::string> arguments = {"--settings", "/nonexistent.json", "--plugin",
                                                  "/nonexistent.so"};
            arguments.insert(arguments.end(), words.begin(), words.end());
            const ProcessResult help = Korvel(arguments);
            EXPECT_EQ(help.exitStatus, 0) << help.err;
            EXPECT_EQ(help.out, own);
            EXPECT_EQ(help.err, "");
        }
    }
    const ProcessResult operand = Korvel({"check", "--", "-h", "--help"});
    EXPECT_EQ(operand.exitStatus, 0) << operand.err;
    EXPECT_EQ(operand.out, "0\t0\t-h\n0\t0\t--help\n");
    // In a session too.
    const ProcessResult session = Korvel({"session"}, "check\t-h\nmatch\t--\t-h\t-h\n");
    EXPECT_EQ(session.exitStatus, 0) << session.err;
    EXPECT_EQ(session.out, Korvel({"help", "check"}).out + "1\n");
}

// Options as users type them out of habit: --option=VALUE, and "--" before
// words that begin with dashes.
TEST_F(KorvelTool, OptionSpellings) {
    const std::string settings = Settings();
    const std::string log = WriteFile("spelled.log", "");
    const ProcessResult joined = Korvel({"--settings=" + settings, "--log=" + log,
                                         "--plugin=" + fs::absolute(KORVEL_PLUGIN_FILE).u8string(),
                                         "int", "AV_FILTER\\Missing", "-3"});
    EXPECT_EQ(joined.exitStatus, 0) << joined.err;
    EXPECT_EQ(joined.out, "-3\n");
    std::error_code error;
    EXPECT_GT(fs::file_size(fs::u8path(log), error), 0u);  // the missing setting was logged

    const ProcessResult dashes =
        Korvel({"--settings", settings, "--", "check", "--", "--x.exe", "-y.tmp"});
    EXPECT_EQ(dashes.exitStatus, 0) << dashes.err;
    EXPECT_EQ(dashes.out, "1\t0\t--x.exe\n0\t1\t-y.tmp\n");
}

// The example of --help, run over the built-in settings, answers what the help
// text shows.
TEST_F(KorvelTool, HelpExampleAnswersAsShown) {
    const std::vector<std::string> help = SplitLines(Korvel({"--help"}).out);
    auto example = std::find(help.begin(), help.end(), "Example:");
    ASSERT_NE(example, help.end());
    ASSERT_NE(example + 1, help.end());
    const std::string command = example[1].substr(2);
    ASSERT_EQ(command.rfind("korvel ", 0), 0u) << command;
    std::vector<std::string> arguments;
    std::istringstream words(command.substr(7));
    for (std::string word; words >> word;) arguments.push_back(word);
    std::vector<std::string> shown;
    for (auto line = example + 2; line != help.end() && line->rfind("  ", 0) == 0; ++line)
        shown.push_back(line->substr(2));
    ASSERT_EQ(shown.size(), arguments.size() - 1);

    const ProcessResult run = Korvel(arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, Lines(shown));
}

TEST_F(KorvelTool, BuiltInExampleIsTheShippedFile) {
    const ProcessResult builtIn = Korvel({"masks"});
    const ProcessResult shipped = Korvel({"--settings", KORVEL_EXAMPLE_SETTINGS, "masks"});
    EXPECT_EQ(builtIn.exitStatus, 0) << builtIn.err;
    EXPECT_EQ(shipped.exitStatus, 0) << shipped.err;
    EXPECT_EQ(builtIn.out, shipped.out);
    EXPECT_NE(builtIn.out.find("*.EXE;"), std::string::npos) << builtIn.out;
    EXPECT_NE(builtIn.out.find("*.TMP;"), std::string::npos) << builtIn.out;
    EXPECT_EQ(Korvel({"filter", "AV_FILTER"}).out, "1\n");  // the filter is on
}

struct CommandCase {
    std::vector<std::string> arguments;
    std::string out;
};

TEST_F(KorvelTool, CommandsAnswerThroughThePlugin) {
    const std::string settings = Settings();
    const CommandCase cases[] = {
        {{"include", "Report.Exe"}, "1\n"},
        {{"include", "notes.txt"}, "0\n"},
        {{"include", kClef + "song.mp3"}, "1\n"},
        {{"exclude", "x.TMP"}, "1\n"},
        {{"exclude", "Report.exe"}, "0\n"},
        {{"check", "Setup.EXE", "a1.DOC", "b.tmp"}, "1\t0\tSetup.EXE\n1\t0\ta1.DOC\n0\t1\tb.tmp\n"},
        {{"masks"}, "*.EXE;A?.DOC;" + kClef + "*;*.TMP;\n"},
        {{"string", "ROOT\\Name", "d"}, "top level\n"},
        {{"string", "ROOT\\Music", "d"}, "clef " + kClef + "\n"},
        {{"string", "ROOT\\Missing", "fallback"}, "fallback\n"},
        {{"string", "AV_FILTER\\Mode", "d", "initial"}, "strict\n"},
        {{"string", "AV_FILTER\\Missing", "d", "initial"}, "initial\n"},
        {{"string", "AV_FILTER\\Missing", "d"}, "\n"},  // the initial text is empty
        {{"int", "ROOT\\Count", "7"}, "42\n"},
        {{"int", "ROOT\\Big", "7"}, "7\n"},       // a 64-bit integer is no int setting
        {{"int", "ROOT\\Tagged", "-1"}, "-1\n"},  // nor is a tagged one
        {{"int", "AV_FILTER\\Depth", "-2147483648"}, "3\n"},
        {{"bool", "ROOT\\Flag", "0"}, "1\n"},
        {{"bool", "AV_FILTER\\Off", "true"}, "0\n"},
        {{"bool", "ROOT\\Missing", "true"}, "1\n"},
        {{"filter", "AV_FILTER"}, "0\n"},
        {{"filter", "SPAM_FILTER"}, "1\n"},
    };
    for (const CommandCase& c : cases) {
        std::vector<std::string> arguments = {"--settings", settings};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult result = Korvel(arguments);
        SCOPED_TRACE(c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : ""));
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

// --names reads the names from a file, a line or (--null) a NUL each, or
// from standard input, and takes none of them for a flag: the answers are
// those of the same names given as operands after "--".
TEST_F(KorvelTool, NamesFromAFile) {
    const std::string settings = Settings();
    const std::vector<std::string> names{"Setup.EXE", "--json", "-h",    "x.tmp",
                                         "",          "--all",  "a1.doc"};
    std::string lines;
    std::string ended;
    for (const std::string& name : names) {
        lines += name + "\n";
        ended += name + '\0';
    }
    const std::string lineFile = WriteFile("names.txt", lines);
    const std::string nulFile = WriteFile("names.bin", ended);
    // A name may hold a line feed when NUL ends it, and a carriage return
    // before a line feed is the line's end, not the name's.
    EXPECT_EQ(Korvel({"--settings", settings, "check", "--names",
                      WriteFile("crlf.txt", "a.exe\r\nb.tmp")})
                  .out,
              "1\t0\ta.exe\n0\t1\tb.tmp\n");
    EXPECT_EQ(Korvel({"--settings", settings, "check", "--json", "--null", "--names",
                      WriteFile("lf.bin", std::string("a\nb.exe\0", 8))})
                  .out,
              "{\"name\":\"a\\nb.exe\",\"include\":true,\"exclude\":false}\n");

    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"check"}, {"check", "--json"}, {"explain", "--all"}}) {
        std::vector<std::string> asOperands{"--settings", settings};
        asOperands.insert(asOperands.end(), command.begin(), command.end());
        asOperands.push_back("--");
        asOperands.insert(asOperands.end(), names.begin(), names.end());
        const ProcessResult expected = Korvel(asOperands);
        ASSERT_EQ(expected.exitStatus, 0) << expected.err;
        std::vector<std::string> fromFile{"--settings", settings};
        fromFile.insert(fromFile.end(), command.begin(), command.end());
        const std::vector<std::vector<std::string>> sources{
            {"--names", lineFile}, {"--null", "--names=" + nulFile}, {"--names", "-"}};
        for (const auto& source : sources) {
            std::vector<std::string> arguments = fromFile;
            arguments.insert(arguments.end(), source.begin(), source.end());
            const ProcessResult result = Korvel(arguments, source.back() == "-" ? lines : "");
            SCOPED_TRACE(command[0] + " " + source[0]);
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(result.out, expected.out);
            EXPECT_EQ(result.err, "");
        }
    }
    EXPECT_EQ(Korvel({"--settings", settings, "include", "--names", lineFile}).out,
              "1\tSetup.EXE\n0\t--json\n0\t-h\n0\tx.tmp\n0\t\n0\t--all\n1\ta1.doc\n");
    EXPECT_EQ(Korvel({"--settings", settings, "exclude", "--null", "--names", nulFile}).out,
              "0\tSetup.EXE\n0\t--json\n0\t-h\n1\tx.tmp\n0\t\n0\t--all\n0\ta1.doc\n");
    // In a JSON session: one array of objects per line.
    const ProcessResult session =
        Korvel({"--settings", settings, "session", "--json"},
               Json::array({"exclude", "--names", WriteFile("two.txt", "x.tmp\ny")}).dump() + "\n");
    EXPECT_EQ(session.out,
              "{\"ok\":true,\"answer\":[{\"name\":\"x.tmp\",\"exclude\":true},"
              "{\"name\":\"y\",\"exclude\":false}]}\n");
}

TEST_F(KorvelTool, NamesFromAFileRefused) {
    const std::string settings = Settings();
    const std::string file = WriteFile("names.txt", "a.exe\n");
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        std::string what;
    } cases[] = {
        {{"--settings", settings, "check", "--null", "a.exe"}, "", "check: --null needs --names"},
        {{"--settings", settings, "explain"}, "", "explain: wrong number of arguments"},
        {{"--settings", settings, "include", "--names", file, "a.exe"},
         "",
         "include: NAME operands and --names cannot be given together"},
        {{"--settings", settings, "explain", "--names", file, "--", "a.exe"},
         "",
         "explain: NAME operands and --names cannot be given together"},
        {{"--settings", settings, "exclude", "--names"}, "", "exclude: --names needs a value"},
        {{"--settings", "-", "check", "--names", "-"},
         kSettings,
         "check: --names and --settings cannot both read standard input"},
        {{"--settings", settings, "check", "--names", file + ".missing"}, "", file + ".missing: "},
        {{"--settings", settings, "check", "--names", WriteFile("bad.txt", "ok\n\xff\n")},
         "",
         "name 2 is not valid UTF-8 (at byte 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefusal(Korvel(c.arguments, c.input), c.what);
    }
    // A session's standard input holds its commands.
    const ProcessResult session =
        Korvel({"--settings", settings, "session"}, "check\t--names\t-\ncheck\ta.exe\n");
    EXPECT_EQ(session.exitStatus, 1);
    EXPECT_EQ(session.out,
              "error: check: standard input holds the session's commands\n1\t0\ta.exe\n");
}

// match is the bare matcher: no settings, no upper-casing, and the text and
// mask exactly as given.
TEST_F(KorvelTool, MatchIsTheBareMatcher) {
    const CommandCase cases[] = {
        {{"match", "Report.Exe", "*.exe"}, "0\n"},  // no upper-casing
        {{"match", "report.exe", "*.exe"}, "1\n"},
        {{"match", "", "**"}, "0\n"},
        {{"match", "", ""}, "1\n"},
        {{"match", "x", "[a-]x]"}, "1\n"},
        {{"match", kClef, "??"}, "1\n"},  // a surrogate pair is two code units
        {{"match", kClef, "?"}, "0\n"},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.arguments[1] + " " + c.arguments[2]);
        const ProcessResult result = Korvel(c.arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
}

// The dump's lines as they reach standard output: on Windows the plug-in's
// wide print writes text, with CR LF line ends.
std::string DumpText(std::string lines) {
#ifdef _WIN32
    for (size_t at = 0; (at = lines.find('\n', at)) != std::string::npos; at += 2)
        lines.insert(at, 1, '\r');
#endif
    return lines;
}

// dump prints the settings tree as the plug-in has left it, also after an
// update, and stays in step with the other answers of a session.
TEST_F(KorvelTool, DumpShowsTheCurrentSettings) {
    const std::string settings = WriteFile(
        "dump.json", R"({"a": 5, "b": true, "n": {"s": "x )" + kClef + R"("}, "arr": [1]})");
    const ProcessResult plain = Korvel({"--settings", settings, "dump"});
    EXPECT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_EQ(plain.out, DumpText("int: name:a,value:5\nbool: name:b,value: true\n[n]\n"
                                  "\tstr: name:s,value:x " +
                                  kClef + "\n<arr>\n"));

    const std::string update =
        WriteFile("dump-update.json", R"({"QXMT_SE_TIME_LIMIT": 1, "c": false})");
    const ProcessResult session = Korvel({"--settings", settings, "session"},
                                         Lines({"update\t" + update, "dump", "match\ta\ta"}));
    EXPECT_EQ(session.exitStatus, 0) << session.err;
    EXPECT_EQ(session.out,
              kUpdateLines +
                  DumpText("int: name:QXMT_SE_TIME_LIMIT,value:1\nbool: name:c,value: false\n") +
                  "1\n");
}

TEST_F(KorvelTool, SettingsFromStandardInput) {
    const ProcessResult result =
        Korvel({"--settings", "-", "string", "ROOT\\Name", "d"}, kSettings);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "top level\n");
    ExpectRefusal(Korvel({"--settings", "-", "masks"}, "{,"), "korvel: standard input:1:2: ");
}

TEST_F(KorvelTool, TempFileNamesFreshEmptyFiles) {
    const ProcessResult result = Korvel({"session"}, "tempfile\ntempfile\n");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> paths = SplitLines(result.out);
    ASSERT_EQ(paths.size(), 2u) << result.out;
    EXPECT_NE(paths[0], paths[1]);
    for (const std::string& path : paths) {
        std::error_code error;
        EXPECT_TRUE(fs::is_regular_file(fs::u8path(path), error)) << path;
        EXPECT_EQ(fs::file_size(fs::u8path(path), error), 0u) << path;
        fs::remove(fs::u8path(path), error);
    }
}

#ifndef _WIN32
// Every temporary file's descriptor is closed once the file is made: with
// room for 32 descriptors, 40 requests give 40 files.
TEST_F(KorvelTool, TempFilesLeaveNoDescriptorOpen) {
    const fs::path folder = dir_ / "few-descriptors";
    fs::create_directories(folder);
    std::string input;
    for (int i = 0; i < 40; ++i) input += "tempfile\n";
    const ProcessResult result =
        RunProcess("/bin/sh",
                   {"-c", "ulimit -n 32 && TMPDIR=\"$1\" exec \"$0\" session",
                    fs::absolute(KORVEL_TOOL_FILE).u8string(), folder.u8string()},
                   input);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> paths = SplitLines(result.out);
    EXPECT_EQ(paths.size(), 40u) << result.out;
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size());
    for (const std::string& path : paths) {
        std::error_code error;
        EXPECT_TRUE(fs::is_regular_file(fs::u8path(path), error)) << path;
    }
}
#endif

TEST_F(KorvelTool, UpdateReplacesTheSettingsWhenATimeLimitIsSet) {
    const std::string settings = Settings();
    const std::string update =
        WriteFile("update.json", R"({"QXMT_SE_TIME_LIMIT": -1, "Name": "updated"})");
    const std::string ignored =
        WriteFile("ignored.json", R"({"QXMT_SE_TIME_LIMIT": 0, "Name": "ignored"})");

    const ProcessResult alone = Korvel({"--settings", settings, "update", update});
    EXPECT_EQ(alone.exitStatus, 0) << alone.err;
    EXPECT_EQ(alone.out, kUpdateLines);

    const ProcessResult session =
        Korvel({"--settings", settings, "session"},
               Lines({"update\t" + ignored, "string\tROOT\\Name\td", "update\t" + update,
                      "string\tROOT\\Name\td", "int\tROOT\\Count\t-5"}));
    EXPECT_EQ(session.exitStatus, 0) << session.err;
    EXPECT_EQ(session.out, "top level\n" + kUpdateLines + "updated\n-5\n");
}

TEST_F(KorvelTool, SessionAnswersEveryLineInTurn) {
    const std::string settings = Settings();
    const std::string input =
        "check\tSetup.EXE\t \t\r\n"  // a blank and an empty name, CRLF
        "string\tROOT\\Missing\tdefault with blanks\n"
        "string\tROOT\\Missing\t\n"  // an empty default
        "frobnicate\n"               // a bad line
        "\n"                         // blank lines and comments are skipped
        " \t \r\n"
        "# check\ta.exe\n"
        "int\tROOT\\Count\tseven\n"  // a bad argument
        "include\n"                  // a missing one
        "session\n"
        "update\t" +
        dir_.u8string() +
        "/missing.json\n"
        "include\t" +
        kClef +
        ".exe\n"
        "int\tROOT\\Count\t0";  // no line end at the end
    const ProcessResult result = Korvel({"--settings", settings, "session"}, input);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = SplitLines(result.out);
    ASSERT_EQ(lines.size(), 12u) << result.out;
    EXPECT_EQ(lines[0], "1\t0\tSetup.EXE");
    EXPECT_EQ(lines[1], "0\t0\t ");
    EXPECT_EQ(lines[2], "0\t0\t");
    EXPECT_EQ(lines[3], "default with blanks");
    EXPECT_EQ(lines[4], "");
    for (size_t i = 5; i <= 9; ++i) EXPECT_EQ(lines[i].rfind("error: ", 0), 0u) << lines[i];
    EXPECT_NE(lines[5].find("frobnicate"), std::string::npos);
    EXPECT_NE(lines[6].find("seven"), std::string::npos);
    EXPECT_NE(lines[9].find("missing.json"), std::string::npos);
    EXPECT_EQ(lines[10], "1");
    EXPECT_EQ(lines[11], "42");

    const ProcessResult clean = Korvel({"--settings", settings, "session"}, "masks\r\nfilter\tX\n");
    EXPECT_EQ(clean.exitStatus, 0) << clean.out;
    EXPECT_EQ(clean.out, "*.EXE;A?.DOC;" + kClef + "*;*.TMP;\n1\n");
}

// Two TABs in a row hold an empty operand between them.
TEST_F(KorvelTool, SessionFieldBetweenTwoTabsIsAnEmptyOperand) {
    const ProcessResult result =
        Korvel({"--settings", Settings(), "session"}, "match\t\t*\ncheck\t\tx.exe\n");
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "1\n0\t0\t\n1\t0\tx.exe\n");
}

// Texts in the answers of a TAB session keep to one field of one line: line
// feed, carriage return, TAB and backslash come escaped; outside a session
// they come as they are.
TEST_F(KorvelTool, SessionEscapesTexts) {
    const std::string settings = WriteFile(
        "escapes.json",
        R"({"T": "one\ntwo\r\tthree\\four", "FILTER_LIST": {"AV_FILTER": {"QXMT_SE_INCLUDE_LIST":
            {"m": "a\\*\n"}}}})");
    const ProcessResult session =
        Korvel({"--settings", settings, "session"},
               Lines({"string\tROOT\\T\td", "masks", "string\tROOT\\X\tC:\\d"}));
    EXPECT_EQ(session.exitStatus, 0) << session.out;
    EXPECT_EQ(session.out, Lines({"one\\ntwo\\r\\tthree\\\\four", "A\\\\*\\n;", "C:\\\\d"}));

    const ProcessResult alone = Korvel({"--settings", settings, "string", "ROOT\\T", "d"});
    EXPECT_EQ(alone.out, "one\ntwo\r\tthree\\four\n");
}

TEST_F(KorvelTool, ErrorObjectFromThePlugin) {
    const std::string fake = fs::absolute(KORVEL_FAKE_PLUGIN_FILE).u8string();
    const std::string described =
        "module=QXTEST code=4242 file=fake_plugin line=17 param=first\\nsecond";

    const ProcessResult alone = Korvel({"--plugin", fake, "check", "a.exe"});
    EXPECT_EQ(alone.exitStatus, 1);
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(alone.err, "korvel: the plug-in raised an error: " + described + "\n");

    const ProcessResult session =
        Korvel({"--plugin", fake, "session"}, Lines({"masks", "string\tROOT\\A\td", "filter\tA"}));
    EXPECT_EQ(session.exitStatus, 1);
    // The lone surrogate of the string answer has no UTF-8 form.
    EXPECT_EQ(session.out,
              Lines({"error: the plug-in raised an error: " + described, kReplacement + "x", "1"}));
}

#ifndef _WIN32
// The error line names the meaning of a code of the plug-in after its number,
// and so does the error object of a JSON session.
TEST_F(KorvelTool, ErrorLineNamesTheCodesMeaning) {
    const std::string missing = (dir_ / "no-such-folder").u8string();
    setenv("TMPDIR", missing.c_str(), 1);
    const ProcessResult alone = Korvel({"tempfile"});
    const ProcessResult session = Korvel({"session", "--json"}, "[\"tempfile\"]\n");
    unsetenv("TMPDIR");
    EXPECT_EQ(alone.exitStatus, 1);
    EXPECT_NE(alone.err.find(" code=1185 (no temporary directory, or no free name in it) file="),
              std::string::npos)
        << alone.err;
    EXPECT_NE(
        session.out.find(
            R"("code":1185,"meaning":"no temporary directory, or no free name in it","file")"),
        std::string::npos)
        << session.out;
}
#endif

// Where the tool's own reading of the tree and the plug-in's answer part (here
// a stand-in plug-in that ignores every update and answers every integer
// with its default), the tool says so and fails rather than explain.
TEST_F(KorvelTool, ExplanationsThatDisagreeWithThePluginFail) {
    const std::string fake = fs::absolute(KORVEL_FAKE_PLUGIN_FILE).u8string();
    const std::string settings = Settings();
    const std::string update = WriteFile("fake-update.json", R"({"QXMT_SE_TIME_LIMIT": 5})");
    const ProcessResult updated =
        Korvel({"--plugin", fake, "--settings", settings, "update", update});
    EXPECT_EQ(updated.exitStatus, 1);
    EXPECT_EQ(updated.out, "");
    EXPECT_EQ(updated.err,
              "korvel: update: the plug-in ignored the update, though QXMT_SE_TIME_LIMIT is 5\n");
    const ProcessResult traced =
        Korvel({"--plugin", fake, "--settings", settings, "int", "--why", "ROOT\\Count", "9"});
    EXPECT_EQ(traced.exitStatus, 1);
    EXPECT_EQ(traced.out, "");
    EXPECT_NE(traced.err.find("does not come from where the tree says (tree)"), std::string::npos)
        << traced.err;
    // Without --why the tool answers what the plug-in answered.
    EXPECT_EQ(Korvel({"--plugin", fake, "--settings", settings, "int", "ROOT\\Count", "9"}).out,
              "9\n");
}

TEST_F(KorvelTool, FailureLog) {
    const std::string settings = Settings();
    const std::string log = WriteFile("failures.log", "");
    // A missing integer in a filter section: one report; twice, appended.
    for (int run = 0; run < 2; ++run) {
        const ProcessResult result =
            Korvel({"--settings", settings, "--log", log, "int", "AV_FILTER\\Missing", "9"});
        EXPECT_EQ(result.out, "9\n");
        EXPECT_EQ(result.err, "");
    }
    std::ifstream file(fs::u8path(log), std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    const std::vector<std::string> lines = SplitLines(logged);
    ASSERT_EQ(lines.size(), 2u) << logged;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("level=5 module=QXPAR file=paramhelper line=", 0), 0u) << line;
        for (const char* field :
             {" error=", " error.module=", " error.file=", " error.line=", " param="})
            EXPECT_NE(line.find(field), std::string::npos) << field << " in " << line;
    }

    const ProcessResult toStderr =
        Korvel({"--settings", settings, "--log", "-", "int", "AV_FILTER\\Missing", "9"});
    EXPECT_EQ(toStderr.out, "9\n");
    EXPECT_EQ(SplitLines(toStderr.err).size(), 1u);
    EXPECT_EQ(toStderr.err.rfind("level=5 ", 0), 0u) << toStderr.err;

    const ProcessResult nowhere =
        Korvel({"--settings", settings, "int", "AV_FILTER\\Missing", "9"});
    EXPECT_EQ(nowhere.err, "");

    ExpectRefusal(Korvel({"--log", dir_.u8string(), "masks"}), "log file");
}

// Processes sharing one log file: every report arrives, on a line of its own
// and whole, lines longer than a page included.
TEST_F(KorvelTool, FailureLogSharedByProcessesKeepsEveryLineWhole) {
    constexpr int kProcesses = 8;
    constexpr int kRequests = 2000;
    // Request i of process p reads the integer "AV_FILTER\<key>", which is
    // missing; every tenth key is too long for a setting name and refused.
    // Either way one report, whose parameter ends in the key.
    auto key = [](int process, int request) {
        std::string text = "k" + std::to_string(process) + "-" + std::to_string(request) + "-";
        text.resize(request % 10 == 0 ? 6100 : 40, 'x');
        return text;
    };
    const std::string settings = Settings();
    const std::string log = WriteFile("shared.log", "");
    std::vector<ProcessResult> results(kProcesses);
    std::vector<std::thread> runs;
    for (int process = 0; process < kProcesses; ++process) {
        std::string input;
        for (int request = 0; request < kRequests; ++request)
            input += "int\tAV_FILTER\\" + key(process, request) + "\t7\n";
        runs.emplace_back([&, process, input] {
            results[process] = Korvel({"--settings", settings, "--log", log, "session"}, input);
        });
    }
    for (std::thread& run : runs) run.join();
    for (const ProcessResult& result : results) {
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(SplitLines(result.out).size(), size_t(kRequests));
    }

    std::ifstream file(fs::u8path(log), std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    std::vector<std::vector<int>> seen(kProcesses, std::vector<int>(kRequests, 0));
    size_t torn = 0;
    for (const std::string& line : SplitLines(logged)) {
        // The parameter: the key, or the whole name when it was refused.
        const size_t at = line.rfind(" param=");
        std::string param = at == std::string::npos ? std::string() : line.substr(at + 7);
        if (param.rfind("AV_FILTER\\", 0) == 0) param.erase(0, 10);
        int process = -1;
        int request = -1;
        const bool parsed = line.rfind("level=", 0) == 0 &&
                            line.find("level=", 1) == std::string::npos &&
                            std::sscanf(param.c_str(), "k%d-%d-", &process, &request) == 2 &&
                            process >= 0 && process < kProcesses && request >= 0 &&
                            request < kRequests && param == key(process, request);
        if (parsed) {
            ++seen[process][request];
        } else if (++torn <= 3) {
            ADD_FAILURE() << "torn: " << line.substr(0, 200);
        }
    }
    EXPECT_EQ(torn, 0u);
    size_t missing = 0;
    size_t repeated = 0;
    for (const std::vector<int>& counts : seen) {
        for (const int count : counts) {
            missing += count == 0;
            repeated += count > 1;
        }
    }
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(repeated, 0u);
}

TEST_F(KorvelTool, UsageErrors) {
    struct UsageCase {
        std::vector<std::string> arguments;
        std::string message;
    };
    const UsageCase usage[] = {
        {{}, "no command"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"--bogus", "masks"}, "unknown option '--bogus'"},
        {{"--settings"}, "--settings needs a value"},
        {{"--plugin", "a", "--plugin", "b", "masks"}, "--plugin given twice"},
        {{"include"}, "include: wrong number of arguments"},
        {{"include", "a", "b"}, "include: wrong number of arguments"},
        {{"check"}, "check: wrong number of arguments"},
        {{"string", "ROOT\\A", "d", "i", "extra"}, "string: wrong number of arguments"},
        {{"int", "ROOT\\A", "12x"}, "int: DEFAULT must be a decimal integer"},
        {{"int", "ROOT\\A", "2147483648"}, "int: DEFAULT must be a decimal integer"},
        {{"bool", "ROOT\\A", "yes"}, "bool: DEFAULT must be 1, 0, true or false"},
        {{"match", "a"}, "match: wrong number of arguments"},
        {{"dump", "x"}, "dump: wrong number of arguments"},
        {{"--settings", "-", "session"}, "standard input"},
        {{"--settings=a.json"}, "no command"},
        {{"--settings=", "masks"}, "--settings needs a value"},
        {{"--plugin", "", "masks"}, "--plugin needs a value"},
        {{"--log=", "masks"}, "--log needs a value"},
        {{"--log"}, "--log needs a value"},
        {{"-x", "masks"}, "unknown option '-x'"},
        {{"include", "--json", "a"}, "include: unknown flag '--json'"},
        {{"check", "--x.exe"}, "check: unknown flag '--x.exe'"},
        {{"session", "extra"}, "session: wrong number of arguments"},
#ifndef _WIN32
        {{"include", "\xFF.exe"}, "include: argument 1 is not valid UTF-8"},
#endif
    };
    for (const UsageCase& c : usage) {
        SCOPED_TRACE(c.message);
        ExpectRefusal(Korvel(c.arguments), c.message);
    }
}

TEST_F(KorvelTool, SettingsErrorsNameFileLineAndColumn) {
    struct SettingsCase {
        std::string name;
        std::string content;
        std::string message;  // after "NAME:"
    };
    const SettingsCase cases[] = {
        {"malformed.json", "{\n  \"a\": [1, 2,\n  }\n", "3:3: syntax error"},
        {"duplicate.json", "{\n  \"a\": 1,\n  \"a\": 2\n}\n", "3:3: duplicate name \"a\""},
        {"fraction.json", "{\"a\": 1.5}", "1:7: number 1.5 has a fraction or an exponent"},
        {"exponent.json", "{\"a\": 2E5}", "1:7: number 2E5 has a fraction or an exponent"},
        {"range.json", "{\"a\": 9223372036854775808}",
         "1:7: integer 9223372036854775808 is out of range"},
        {"beyond.json", "{\"a\": -99999999999999999999}",
         "1:7: integer -99999999999999999999 is out of range"},
        {"kind5.json", "{\"a\": {\"$kind5\": 4294967296}}",
         "1:18: \"$kind5\" takes an integer from 0 to 4294967295"},
        {"utf8.json", "{\"a\": \"x\xC3\x28\"}", "1:9: text is not valid UTF-8"},
        {"deep.json", "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
         "1:261: objects and arrays nest deeper than 256 levels"},
        {"array.json", "[]", "1:1: a settings file holds one JSON object"},
        {"comma.json", "{\n  \"a\": 1,\n}\n", "2:9: a comma before '}'"},
        {"utf16.json", std::string("\xFF\xFE{\0}\0", 6), "1:1: the file looks like UTF-16"},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFile(c.name, c.content);
        ExpectRefusal(Korvel({"--settings", path, "masks"}), path + ":" + c.message);
        // The same file handed over later is refused the same way.
        ExpectRefusal(Korvel({"update", path}), path + ":" + c.message);
    }
    const std::string missing = dir_.u8string() + "/no-such.json";
    ExpectRefusal(Korvel({"--settings", missing, "masks"}), missing + ": cannot read");
}

// Each problem of a refused settings file is a line of its own on standard
// error; in a session, the one line of the answer holds them all.
TEST_F(KorvelTool, EveryProblemOfASettingsFileOnALineOfItsOwn) {
    const std::string path = WriteFile("twice.json", "{\"a\": 1, \"a\": 2,\n\"b\": 3, \"b\": 4}");
    const ProcessResult refused = Korvel({"--settings", path, "masks"});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, Lines({"korvel: " + path + ":1:10: duplicate name \"a\" in one object",
                                  "korvel: " + path + ":2:9: duplicate name \"b\" in one object"}));

    const ProcessResult session = Korvel({"session"}, Lines({"update\t" + path, "include\tx.exe"}));
    EXPECT_EQ(session.exitStatus, 1);
    EXPECT_EQ(session.out,
              Lines({"error: update: " + path + ":1:10: duplicate name \"a\" in one object\\n" +
                         path + ":2:9: duplicate name \"b\" in one object",
                     "1"}));
}

TEST_F(KorvelTool, PluginThatCannotServe) {
    const std::string absent = dir_.u8string() + "/no-such-plugin";
    ExpectRefusal(Korvel({"--plugin", absent, "masks"}), "no-such-plugin");
    EXPECT_NE(Korvel({"--plugin", absent, "masks"}).err.find("cannot load "), std::string::npos);

    // The parameter library loads, but has none of the entry points.
    const std::string qxcp = fs::absolute(KORVEL_QXCP_FILE).u8string();
    ExpectRefusal(Korvel({"--plugin", qxcp, "masks"}), "has no entry point " KORVEL_ENTRY_CREATE);

    const ProcessResult exports = Korvel({"--plugin", qxcp, "exports"});
    EXPECT_EQ(exports.exitStatus, 2);
    const std::vector<std::string> lines = SplitLines(exports.out);
    ASSERT_EQ(lines.size(), 8u) << exports.out;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(lines[i], std::to_string(i + 1) + "\t" + kKorvelEntryNames[i] + "\tmissing");
    EXPECT_NE(exports.err.find("lacks entry points"), std::string::npos) << exports.err;
}

// A bare or relative --plugin names a file of the current folder, never one
// the system's library search finds (which would be the real plug-in beside
// the tool): here the stand-in, whose string setting holds a lone surrogate.
TEST_F(KorvelTool, RelativePluginNameIsAFileOfTheCurrentFolder) {
    const fs::path folder = dir_ / "plugin-here";
    fs::create_directories(folder / "sub");
    const fs::path fake = fs::absolute(KORVEL_FAKE_PLUGIN_FILE);
    for (const std::string name : {KORVEL_PLUGIN_FILE, "sub/" KORVEL_PLUGIN_FILE}) {
        SCOPED_TRACE(name);
        fs::copy_file(fake, folder / fs::u8path(name), fs::copy_options::overwrite_existing);
        const ProcessResult result =
            KorvelIn(folder, {"--plugin", name, "string", "ROOT\\Name", "d"});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, kReplacement + "x\n");
    }
}

#ifdef KORVEL_UNRESOLVED_PLUGIN_FILE
// A plug-in calling a function that no library defines is refused when it is
// loaded: neither listed as loaded nor ending the tool at its first call.
TEST_F(KorvelTool, PluginWithAnUnresolvedSymbolIsRefusedAtLoad) {
    const std::string plugin = fs::absolute(KORVEL_UNRESOLVED_PLUGIN_FILE).u8string();
    for (const char* command : {"exports", "masks"}) {
        SCOPED_TRACE(command);
        const ProcessResult result = Korvel({"--plugin", plugin, command});
        ExpectRefusal(result, "korvel: cannot load " + plugin + ": ");
        EXPECT_NE(result.err.find("KorvelFakeUndefined"), std::string::npos) << result.err;
    }
}
#endif

#ifndef _WIN32
// The tool finds the plug-in beside it from a folder whose path is longer
// than a first guess at its length. (A Windows program cannot even be
// started from a path longer than MAX_PATH, the first guess there.)
TEST_F(KorvelTool, FindsThePluginBesideItInADeepFolder) {
    fs::path folder = dir_;
    while (folder.u8string().size() <= 300) folder /= std::string(40, 'd');
    fs::create_directories(folder);
    const fs::path bin = fs::absolute(KORVEL_TOOL_FILE).parent_path();
    for (const char* file : {KORVEL_TOOL_FILE, KORVEL_PLUGIN_FILE})
        fs::copy_file(bin / file, folder / file, fs::copy_options::overwrite_existing);
    const ProcessResult result = RunProcess((folder / KORVEL_TOOL_FILE).u8string(), {"masks"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, Korvel({"masks"}).out);
    EXPECT_NE(result.out, "");
}
#endif

TEST_F(KorvelTool, ExportsOfThePlugin) {
    const ProcessResult result = Korvel({"exports"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::string expected;
    for (int i = 0; i < 8; ++i)
        expected += std::to_string(i + 1) + "\t" + kKorvelEntryNames[i] + "\tok\n";
    EXPECT_EQ(result.out, expected);
}

// Settings with the two lists as given (JSON object texts).
std::string ListSettings(const std::string& include, const std::string& exclude) {
    return R"({"FILTER_LIST": {"AV_FILTER": {"QXMT_SE_INCLUDE_LIST": )" + include +
           R"(, "QXMT_SE_EXCLUDE_LIST": )" + exclude + "}}}";
}

std::vector<Json> JsonLines(const std::string& text) {
    std::vector<Json> values;
    for (const std::string& line : SplitLines(text)) values.push_back(Json::parse(line));
    return values;
}

// explain names the first member in the list's order whose upper-cased mask
// matches, as stored and as compared, and --all every one; match --fold
// upper-cases both sides as the lists do.
TEST_F(KorvelTool, ExplainNamesTheMatchingMember) {
    const std::string settings = WriteFile(
        "explain.json", ListSettings(R"({"late": "*.txt", "first": "R*", "n": 5, "docs": "*.TXT"})",
                                     R"({"tmp": "~*"})"));
    const ProcessResult text =
        Korvel({"--settings", settings, "explain", "--all", "report.txt", "~x"});
    EXPECT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_EQ(text.out, Lines({"report.txt", "  include: 1", "    late: *.txt (compared as *.TXT)",
                               "    first: R* (compared as R*)",
                               "    docs: *.TXT (compared as *.TXT)", "  exclude: 0", "~x",
                               "  include: 0", "  exclude: 1", "    tmp: ~* (compared as ~*)"}));

    const ProcessResult json = Korvel({"--settings", settings, "explain", "--json", "report.txt"});
    EXPECT_EQ(json.out,
              R"({"name":"report.txt","include":{"match":true,"member":"late","mask":"*.txt",)"
              R"("compared":"*.TXT"},"exclude":{"match":false}})"
              "\n");

    const CommandCase folds[] = {
        {{"match", "Setup.EXE", "*.exe"}, "0\n"},
        {{"match", "--fold", "Setup.EXE", "*.exe"}, "1\n"},
        {{"match", "--fold", "x", "[A-Z]"}, "1\n"},
        {{"match", "--fold", "\xC3\xA9", "\xC3\x89"}, "0\n"},  // e-acute is not folded
    };
    for (const CommandCase& c : folds) {
        SCOPED_TRACE(c.arguments.back());
        EXPECT_EQ(Korvel(c.arguments).out, c.out);
    }
}

// On generated lists and names, explain answers what include and exclude
// answer through the plug-in, and the member it names holds the mask it
// shows, upper-cased as compared.
TEST_F(KorvelTool, ExplainAgreesWithThePluginOnGeneratedLists) {
    std::mt19937 random(20261224);
    const std::vector<std::string> pieces = {"a",     "B",    "c",   ".",    "*", "?",
                                             "[a-c]", "[!b]", "\\*", "[B-]", "x"};
    const std::string letters = "abcABC.*x";
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    for (int round = 0; round < 12; ++round) {
        Json lists[2] = {Json::object(), Json::object()};
        for (Json& list : lists) {
            const size_t count = pick(6);
            for (size_t i = 0; i < count; ++i) {
                std::string mask;
                for (size_t k = pick(4) + 1; k > 0; --k) mask += pieces[pick(pieces.size())];
                list["m" + std::to_string(i)] = mask;
            }
        }
        const std::string settings =
            WriteFile("generated.json", ListSettings(lists[0].dump(), lists[1].dump()));
        std::vector<std::string> names;
        for (int i = 0; i < 40; ++i) {
            std::string name;
            for (size_t k = pick(5); k > 0; --k) name += letters[pick(letters.size())];
            names.push_back(name);
        }
        std::vector<std::string> explainArguments = {"--settings", settings, "explain", "--json",
                                                     "--"};
        explainArguments.insert(explainArguments.end(), names.begin(), names.end());
        std::vector<std::string> checkArguments = {"--settings", settings, "check", "--json", "--"};
        checkArguments.insert(checkArguments.end(), names.begin(), names.end());
        const ProcessResult explained = Korvel(explainArguments);
        const ProcessResult checked = Korvel(checkArguments);
        ASSERT_EQ(explained.exitStatus, 0) << explained.err;
        ASSERT_EQ(checked.exitStatus, 0) << checked.err;
        const std::vector<Json> explains = JsonLines(explained.out);
        const std::vector<Json> checks = JsonLines(checked.out);
        ASSERT_EQ(explains.size(), names.size());
        ASSERT_EQ(checks.size(), names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i] + " in " + lists[0].dump() + " / " + lists[1].dump());
            EXPECT_EQ(explains[i]["name"], names[i]);
            for (int which = 0; which < 2; ++which) {
                const char* list = which == 0 ? "include" : "exclude";
                const Json& part = explains[i][list];
                EXPECT_EQ(part["match"], checks[i][list]);
                if (!part["match"].get<bool>()) continue;
                const std::string mask = part["mask"];
                EXPECT_EQ(lists[which][part["member"].get<std::string>()], mask);
                std::string upper = mask;
                for (char& c : upper)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                EXPECT_EQ(part["compared"], upper);
            }
        }
    }
}

TEST_F(KorvelTool, JsonOfCheckAndMasks) {
    const std::string settings = Settings();
    const ProcessResult check =
        Korvel({"--settings", settings, "check", "--json", "a.exe", "b.tmp"});
    EXPECT_EQ(check.out, Lines({R"({"name":"a.exe","include":true,"exclude":false})",
                                R"({"name":"b.tmp","include":false,"exclude":true})"}));
    const ProcessResult masks = Korvel({"--settings", settings, "masks", "--json"});
    EXPECT_EQ(masks.out, R"({"include":["*.EXE","A?.DOC",")" + kClef +
                             R"(*"],"exclude":["*.TMP"],"joined":"*.EXE;A?.DOC;)" + kClef +
                             "*;*.TMP;\"}\n");
}

// --why says where a settings callback's answer comes from.
TEST_F(KorvelTool, WhyTracesTheSettingRead) {
    const std::string settings = WriteFile("why.json", R"({"Count": 7, "Big": 3000000000,
        "Text": "t", "Sentinel": 760112455, "FILTER_LIST": {"S": {"N": 760112455, "Neg": "-NeG",
        "Empty": "", "Off": false, "Five": 5}}})");
    struct WhyCase {
        std::vector<std::string> arguments;
        std::string answer;  // the JSON session's answer
    } cases[] = {
        {{"int", "--why", "ROOT\\Count", "1"},
         R"j({"value":7,"from":"tree","path":"Count","kind":3})j"},
        {{"int", "--why", "ROOT\\Big", "1"},
         R"j({"value":1,"from":"default","path":"Big","kind":4,"reason":"Big is kind 4 (64-bit integer), not kind 3 (32-bit integer)"})j"},
        {{"int", "--why", "ROOT\\Sentinel", "1"},
         R"j({"value":760112455,"from":"tree","path":"Sentinel","kind":3})j"},
        {{"int", "--why", "S\\N", "1"},
         R"j({"value":1,"from":"default","path":"FILTER_LIST\\S\\N","kind":3,"reason":"FILTER_LIST\\S\\N holds 760112455, which a filter section's integer setting reads as absent"})j"},
        {{"int", "--why", "S\\Five", "1"},
         R"j({"value":5,"from":"tree","path":"FILTER_LIST\\S\\Five","kind":3})j"},
        {{"string", "--why", "S\\Neg", "d", "kept"},
         R"j({"value":"kept","from":"kept","path":"FILTER_LIST\\S\\Neg","kind":1,"reason":"FILTER_LIST\\S\\Neg holds -NeG, which a filter section reads as absent"})j"},
        {{"string", "--why", "S\\Empty", "d", "kept"},
         R"j({"value":"kept","from":"kept","path":"FILTER_LIST\\S\\Empty","kind":1,"reason":"FILTER_LIST\\S\\Empty holds the empty text, which a filter section reads as absent"})j"},
        {{"string", "--why", "ROOT\\Missing", "d", "kept"},
         R"j({"value":"d","from":"default","path":"Missing","reason":"Missing is absent"})j"},
        {{"bool", "--why", "S\\Off", "true"},
         R"j({"value":false,"from":"tree","path":"FILTER_LIST\\S\\Off","kind":2})j"},
        {{"bool", "--why", "nobackslash", "true"},
         R"j({"value":true,"from":"default","reason":"the name holds no backslash between section and key; the plug-in refuses the name"})j"},
        {{"string", "--why", std::string(100, 'S') + "\\K", "d", "kept"},
         R"j({"value":"kept","from":"kept","reason":"the section or the key is longer than 99 code units; the plug-in refuses the name"})j"},
    };
    std::string input;
    for (const WhyCase& c : cases) input += Json(c.arguments).dump() + "\n";
    const ProcessResult session = Korvel({"--settings", settings, "session", "--json"}, input);
    EXPECT_EQ(session.exitStatus, 0) << session.err;
    const std::vector<std::string> lines = SplitLines(session.out);
    ASSERT_EQ(lines.size(), std::size(cases)) << session.out;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(cases[i].arguments[2]);
        EXPECT_EQ(lines[i], R"({"ok":true,"answer":)" + cases[i].answer + "}");
    }
    // The text form: the answer, then where it came from.
    const ProcessResult text = Korvel({"--settings", settings, "int", "--why", "S\\Five", "1"});
    EXPECT_EQ(text.out, "5\nfrom the tree: FILTER_LIST\\S\\Five, kind 3 (32-bit integer)\n");
}

// update reports on standard error whether the plug-in applied the tree and
// why; --dry-run reports it and hands nothing over.
TEST_F(KorvelTool, UpdateSaysWhatHappened) {
    const std::string settings = Settings();
    struct UpdateCase {
        std::string tree;
        std::string report;
    } cases[] = {
        {R"({"QXMT_SE_TIME_LIMIT": -1, "Name": "new"})", "applied: QXMT_SE_TIME_LIMIT is -1"},
        {R"({"QXMT_SE_TIME_LIMIT": 0, "Name": "new"})", "ignored: QXMT_SE_TIME_LIMIT is 0"},
        {R"({"Name": "new"})", "ignored: the tree has no QXMT_SE_TIME_LIMIT"},
        {R"({"QXMT_SE_TIME_LIMIT": "5", "Name": "new"})",
         "ignored: QXMT_SE_TIME_LIMIT is kind 1 (text), not kind 3 (32-bit integer)"},
        {R"({"QXMT_SE_TIME_LIMIT": {"$int64": 5}, "Name": "new"})",
         "ignored: QXMT_SE_TIME_LIMIT is kind 4 (64-bit integer), not kind 3 (32-bit integer)"},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.tree);
        const std::string update = WriteFile("report.json", c.tree);
        const bool applied = c.report.rfind("applied", 0) == 0;
        const ProcessResult run = Korvel({"--settings", settings, "session"},
                                         Lines({"update\t" + update, "string\tROOT\\Name\td"}));
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "korvel: update " + c.report + "\n");
        EXPECT_EQ(run.out, (applied ? kUpdateLines + "new\n" : "top level\n"));

        const ProcessResult dry =
            Korvel({"--settings", settings, "session"},
                   Lines({"update\t--dry-run\t" + update, "string\tROOT\\Name\td"}));
        EXPECT_EQ(dry.exitStatus, 0) << dry.err;
        const std::string would = applied ? "would be applied" : "would be ignored";
        EXPECT_EQ(dry.err, "korvel: update " + would + c.report.substr(c.report.find(':')) + "\n");
        // Nothing handed over; an update that would be applied is accounted
        // for first (what it changes is tested with diff).
        const std::string unchanged = "top level\n";
        ASSERT_GE(dry.out.size(), unchanged.size());
        EXPECT_EQ(dry.out.substr(dry.out.size() - unchanged.size()), unchanged);
        EXPECT_EQ(dry.out.find("changed: Name: \"top level\" -> \"new\"\n") != std::string::npos,
                  applied)
            << dry.out;
    }
}

// A JSON session answers exactly one line per input line, whatever the
// commands, names, masks and settings hold: line breaks, TABs, backslashes,
// bad lines and error objects included.
TEST_F(KorvelTool, JsonSessionAnswersOneLinePerLine) {
    const std::string settings = WriteFile(
        "json-session.json",
        R"({"Text": "one\ntwo\tthree", "QXMT_SE_TIME_LIMIT": 1, "FILTER_LIST": {"AV_FILTER":
            {"QXMT_SE_INCLUDE_LIST": {"line\nbreak": "*\n*", "tab": "a\tb*"},
             "QXMT_SE_EXCLUDE_LIST": {"m": "*\\\\*"}}}})");
    const std::string update = WriteFile("json-update.json", R"({"QXMT_SE_TIME_LIMIT": 2,
        "FILTER_LIST": {"AV_FILTER": {"QXMT_SE_INCLUDE_LIST": {"m": "x\ny"}}}})");
    std::mt19937 random(7);
    const std::vector<std::string> texts = {"a\nb", "a\tb.exe", "x\ny", "\\",
                                            "\r\n", "",         "-NeG", kClef + "\t"};
    auto text = [&] { return texts[random() % texts.size()]; };
    std::vector<std::function<std::string()>> makers = {
        [&] {
            return Json({"check", "--", text(), text()}).dump();
        },
        [&] {
            return Json({"explain", "--all", "--", text()}).dump();
        },
        [&] {
            return Json({"string", "ROOT\\Text", text()}).dump();
        },
        [&] {
            return Json({"string", "--why", "AV_FILTER\\" + text(), text(), text()}).dump();
        },
        [&] {
            return Json({"match", "--fold", "--", text(), text()}).dump();
        },
        [&] { return Json({"masks"}).dump(); },
        [&] { return Json({"dump"}).dump(); },
        [&] { return Json({"export"}).dump(); },
        [&] {
            return Json({"update", update}).dump();
        },
        [&] {
            return Json({"int", "ROOT\\Text", text()}).dump();
        },
        [&] {
            return Json({"help", "session"}).dump();
        },
        [&] { return Json({"session"}).dump(); },
        [&] { return Json::array().dump(); },
        [&] { return std::string("[\"check\", 5]"); },
        [&] { return std::string("check\ta.exe"); },
        [&] { return std::string(""); },
    };
    std::string input;
    const int count = 300;
    for (int i = 0; i < count; ++i) input += makers[random() % makers.size()]() + "\n";
    const ProcessResult session = Korvel({"--settings", settings, "session", "--json"}, input);
    EXPECT_EQ(session.exitStatus, 1);  // bad lines are among them
    EXPECT_EQ(session.err, "");
    const std::vector<std::string> lines = SplitLines(session.out);
    ASSERT_EQ(lines.size(), static_cast<size_t>(count));
    int answered = 0;
    for (const std::string& line : lines) {
        const Json reply = Json::parse(line);
        ASSERT_TRUE(reply["ok"].is_boolean()) << line;
        if (reply["ok"]) {
            EXPECT_TRUE(reply.contains("answer")) << line;
            ++answered;
        } else {
            EXPECT_TRUE(reply["error"].contains("message") || reply["error"].contains("code"))
                << line;
        }
    }
    EXPECT_GT(answered, count / 2);

    // Texts come back exactly, and the plug-in's lines inside the answer.
    const ProcessResult exact =
        Korvel({"--settings", settings, "session", "--json"},
               Lines({Json({"check", "a\nb", "x\ty"}).dump(), Json({"update", update}).dump(),
                      Json({"string", "ROOT\\Text", "d"}).dump(), Json({"masks"}).dump()}));
    EXPECT_EQ(
        exact.out,
        Lines({R"({"ok":true,"answer":[{"name":"a\nb","include":true,"exclude":false},)"
               R"({"name":"x\ty","include":false,"exclude":false}]})",
               Json{{"ok", true},
                    {"answer",
                     {{"applied", true},
                      {"reason", "QXMT_SE_TIME_LIMIT is 2"},
                      {"output", kUpdateLines}}}}
                   .dump(),
               R"({"ok":true,"answer":"d"})",
               R"({"ok":true,"answer":{"include":["X\nY"],"exclude":[],"joined":"X\nY;"}})"}));

    // A NUL byte can stand nowhere in a line's JSON text, after the array
    // included, though the parser would take it for the end.
    const std::string refused =
        R"({"ok":false,"error":{"message":"a line of a JSON session holds one JSON array of strings"}})";
    for (const std::string& line : {std::string("[\"masks\"]\0", 10),
                                    std::string("[\"masks\"]\0x", 11), std::string("\0", 1)}) {
        const ProcessResult nul = Korvel({"session", "--json"}, line + "\n");
        EXPECT_EQ(nul.out, refused + "\n");
        EXPECT_EQ(nul.exitStatus, 1);
    }

    const std::string fake = fs::absolute(KORVEL_FAKE_PLUGIN_FILE).u8string();
    const ProcessResult error =
        Korvel({"--plugin", fake, "session", "--json"}, Lines({R"(["masks"])"}));
    EXPECT_EQ(error.out,
              R"({"ok":false,"error":{"module":"QXTEST","code":4242,"file":"fake_plugin",)"
              R"("line":17,"param":"first\nsecond"}})"
              "\n");
}

// A generated settings tree: its file text, and what export must give back
// for it (the same tree, kinds 4 and 5 in their tagged forms).
struct GeneratedTree {
    Json file;
    Json exported;
};

GeneratedTree GenerateValue(std::mt19937& random, int depth) {
    const std::vector<std::string> texts = {
        "",           "text", "line\nbreak\ttab",  "back\\slash",
        "\"quoted\"", kClef,  "\xC3\xA9t\xC3\xA9", "-NeG"};
    const int64_t integers[] = {
        0, -1, 2147483647, -2147483647 - 1, 2147483648LL, -2147483649LL, INT64_MAX, INT64_MIN};
    switch (random() % (depth > 3 ? 7 : 9)) {
        case 0:
            return {nullptr, nullptr};
        case 1: {
            const bool b = random() % 2;
            return {b, b};
        }
        case 2: {
            const std::string t = texts[random() % texts.size()];
            return {t, t};
        }
        case 3: {
            const int64_t n = integers[random() % std::size(integers)];
            const bool small = n >= INT32_MIN && n <= INT32_MAX;
            return {n, small ? Json(n) : Json{{"$int64", n}}};
        }
        case 4: {
            const int64_t n = integers[random() % std::size(integers)] % 1000;
            return {Json{{"$int64", n}}, Json{{"$int64", n}}};
        }
        case 5: {
            const uint32_t n = random() % 2 ? 4294967295u : static_cast<uint32_t>(random() % 10);
            return {Json{{"$kind5", n}}, Json{{"$kind5", n}}};
        }
        case 6:
            return {Json::object(), Json::object()};
        case 7: {
            GeneratedTree array{Json::array(), Json::array()};
            for (int i = static_cast<int>(random() % 4); i > 0; --i) {
                GeneratedTree element = GenerateValue(random, depth + 1);
                array.file.push_back(element.file);
                array.exported.push_back(element.exported);
            }
            return array;
        }
        default: {
            GeneratedTree node{Json::object(), Json::object()};
            for (int i = static_cast<int>(random() % 5); i > 0; --i) {
                const std::string name = texts[random() % texts.size()] + std::to_string(i);
                GeneratedTree member = GenerateValue(random, depth + 1);
                node.file[name] = member.file;
                node.exported[name] = member.exported;
            }
            return node;
        }
    }
}

// export writes the current tree as a settings file: on generated trees of
// every kind it gives the tree back, and loading its output again gives the
// same output.
TEST_F(KorvelTool, ExportRoundTripsGeneratedTrees) {
    std::mt19937 random(11);
    for (int round = 0; round < 25; ++round) {
        GeneratedTree tree{Json::object(), Json::object()};
        for (int i = 0; i < 6; ++i) {
            GeneratedTree member = GenerateValue(random, 1);
            tree.file["m" + std::to_string(i)] = member.file;
            tree.exported["m" + std::to_string(i)] = member.exported;
        }
        SCOPED_TRACE(tree.file.dump());
        const std::string original = WriteFile("export-in.json", tree.file.dump(2));
        const ProcessResult first = Korvel({"--settings", original, "export"});
        ASSERT_EQ(first.exitStatus, 0) << first.err;
        EXPECT_EQ(Json::parse(first.out), tree.exported);
        const std::string again = WriteFile("export-again.json", first.out);
        const ProcessResult second = Korvel({"--settings", again, "export"});
        EXPECT_EQ(second.out, first.out);
        // The plug-in reads the exported tree as the original one.
        const ProcessResult dumps[] = {Korvel({"--settings", original, "dump"}),
                                       Korvel({"--settings", again, "dump"})};
        EXPECT_EQ(dumps[0].out, dumps[1].out);
    }
}

// A directory where a settings file is expected is refused by name, with the
// system's reason, wherever a settings file is read.
TEST_F(KorvelTool, ADirectoryIsRefusedAsASettingsFile) {
    const std::string folder = (dir_ / "d").u8string();
    fs::create_directory(fs::u8path(folder));
    const std::string refused = folder + ": cannot read the settings file: Is a directory";
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        int status;
        std::string err;
        std::string out;
    } cases[] = {
        {{"--settings", folder, "masks"}, "", 2, "korvel: " + refused + "\n", ""},
        {{"update", folder}, "", 2, "korvel: update: " + refused + "\n", ""},
        // lint reports a file it cannot read as a finding of its own.
        {{"--settings", folder, "lint"},
         "",
         2,
         folder + ": 1 error, 0 warnings, 0 notes\n",
         folder + ": error: cannot read the settings file: Is a directory [file-not-loaded]\n"},
        {{"session", "--json"},
         Json({"update", folder}).dump() + "\n",
         1,
         "",
         Json{{"ok", false}, {"error", {{"message", "update: " + refused}}}}.dump() + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const ProcessResult result = Korvel(c.arguments, c.input);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, c.out);
    }
}

#ifndef _WIN32
// An endless input is refused at the first byte no settings file can go on
// with, never read into memory without bound.
TEST_F(KorvelTool, AnEndlessInputIsRefusedWhereItStopsBeingJson) {
    const std::string tool = fs::absolute(KORVEL_TOOL_FILE).u8string();
    const struct {
        std::string command;
        std::string err;
    } cases[] = {
        {"timeout 20 \"$0\" --settings /dev/zero masks",
         "korvel: /dev/zero:1:1: syntax error while parsing value - unexpected end of input; "
         "expected '[', '{', or a literal\n"},
        {"timeout 20 \"$0\" update --dry-run /dev/zero",
         "korvel: update: /dev/zero:1:1: syntax error while parsing value - unexpected end of "
         "input; expected '[', '{', or a literal\n"},
        {"yes 2>/dev/null | timeout 20 \"$0\" --settings - masks",
         "korvel: standard input:1:1: syntax error while parsing value - invalid literal; last "
         "read: 'y'\n"},
        {"(printf '{\"a\": 1}'; yes) 2>/dev/null | timeout 20 \"$0\" --settings - masks",
         "korvel: standard input:1:9: syntax error while parsing value - invalid literal; last "
         "read: '1}y'; expected end of input\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const ProcessResult result = RunProcess("/bin/sh", {"-c", c.command, tool});
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
}
#endif

#ifdef KORVEL_FAILING_NEW_FILE
// Which allocations of a run may fail, as the preloaded operator new takes it.
struct FailingAllocations {
    const char* name;
    const char* spare;  // allocations called from this module never fail
    const char* only;   // only allocations called from this module fail
    bool noRetry;       // fail without asking the new handler
    bool onward;        // every allocation from the nth on fails too
};

// Runs the tool with its nth countable operator new failing; answers whether
// the run reached the nth.
bool RunWithFailingNew(const std::vector<std::string>& arguments, int nth,
                       const FailingAllocations& which, const std::string& mark,
                       ProcessResult& result, const std::string& input = std::string()) {
    std::error_code ignored;
    fs::remove(fs::u8path(mark), ignored);
    setenv("KORVEL_FAIL_NEW", std::to_string(nth).c_str(), 1);
    setenv("KORVEL_FAIL_NEW_MARK", mark.c_str(), 1);
    setenv("KORVEL_FAIL_NEW_SPARE", which.spare, 1);
    setenv("KORVEL_FAIL_NEW_ONLY", which.only, 1);
    setenv("KORVEL_FAIL_NEW_NO_RETRY", which.noRetry ? "1" : "0", 1);
    setenv("KORVEL_FAIL_NEW_ONWARD", which.onward ? "1" : "0", 1);
    setenv("LD_PRELOAD", KORVEL_FAILING_NEW_FILE, 1);
    result = RunProcess(fs::absolute(KORVEL_TOOL_FILE).u8string(), arguments, input);
    for (const char* name :
         {"LD_PRELOAD", "KORVEL_FAIL_NEW", "KORVEL_FAIL_NEW_MARK", "KORVEL_FAIL_NEW_SPARE",
          "KORVEL_FAIL_NEW_ONLY", "KORVEL_FAIL_NEW_NO_RETRY", "KORVEL_FAIL_NEW_ONWARD"})
        unsetenv(name);
    return fs::exists(fs::u8path(mark), ignored);
}

// Memory running out at any one allocation of a run: the tool answers right,
// or exits 1 with one "korvel: " line on standard error; it never aborts and
// never answers wrong. Swept over the tool's own allocations, and over the
// plug-in's, which fail there as when the tool's reserve is spent.
TEST_F(KorvelTool, AllocationFailureAtEveryAllocation) {
    const std::string settings =
        WriteFile("small.json",
                  R"({"FILTER_LIST": {"AV_FILTER": {"QXMT_SE_INCLUDE_LIST": {"m": "*.exe"}}}})");
    const std::string mark = (dir_ / "failed-new").u8string();
    const CommandCase requests[] = {
        {{"--settings", settings, "check", "Setup.EXE"}, "1\t0\tSetup.EXE\n"},
        {{"--settings", settings, "explain", "--json", "a.exe"},
         R"({"name":"a.exe","include":{"match":true,"member":"m","mask":"*.exe","compared":"*.EXE"},)"
         R"("exclude":{"match":false}})"
         "\n"},
    };
    const FailingAllocations sweeps[] = {
        {"the tool's", KORVEL_PLUGIN_FILE, "", false, false},
        {"the plug-in's", "", KORVEL_PLUGIN_FILE, true, false},
    };
    for (const CommandCase& request : requests) {
        for (const FailingAllocations& sweep : sweeps) {
            SCOPED_TRACE(request.arguments[2] + ", " + sweep.name + " allocations");
            int failed = 0;
            for (int nth = 1;; ++nth) {
                ProcessResult result;
                const bool injected =
                    RunWithFailingNew(request.arguments, nth, sweep, mark, result);
                SCOPED_TRACE("allocation " + std::to_string(nth));
                if (result.exitStatus == 0) {
                    EXPECT_EQ(result.out, request.out) << result.err;
                } else {
                    EXPECT_EQ(result.exitStatus, 1) << result.err;
                    EXPECT_EQ(result.err.rfind("korvel: ", 0), 0u) << result.err;
                    EXPECT_EQ(SplitLines(result.err).size(), 1u) << result.err;
                    ++failed;
                }
                if (!injected || ::testing::Test::HasFailure()) break;
            }
            EXPECT_GT(failed, 0);  // failures were injected and reported
        }
    }
}

// Memory running out for good from any one allocation on, while the tool
// builds or writes a JSON answer or a settings file: the run ends with exit
// 1 and "korvel: out of memory", never an abort while the failure unwinds.
TEST_F(KorvelTool, MemoryRunningOutForGoodEndsInOutOfMemory) {
    const std::string settings = WriteFile(
        "lists.json",
        R"({"UseAVFilter": 0, "n": {"a": [1, null, {"$int64": 5}], "k": {"$kind5": 3}},)"
        R"("FILTER_LIST": {"AV_FILTER": {"QXMT_SE_INCLUDE_LIST": {"m": "*.exe", "s": "s*.exe"},)"
        R"("QXMT_SE_EXCLUDE_LIST": {"t": "~*"}}}})");
    const std::string session = Lines({R"(["check","a.exe"])", R"(["export"])", R"(["masks"])",
                                       R"(["explain","--all","~a.exe"])", R"(["x"])",
                                       R"(["int","--why","ROOT\UseAVFilter","2"])"});
    struct Request {
        std::vector<std::string> arguments;
        std::string input;
    };
    const Request requests[] = {
        {{"export"}, ""},          {{"check", "--json", "a.exe", "b.txt"}, ""},
        {{"masks", "--json"}, ""}, {{"explain", "--all", "--json", "a.exe", "~s.exe"}, ""},
        {{"lint", "--json"}, ""},  {{"session", "--json"}, session},
    };
    const FailingAllocations forGood{"every allocation from one on", "", "", false, true};
    const std::string mark = (dir_ / "failed-new").u8string();
    for (const Request& request : requests) {
        std::vector<std::string> arguments = {"--settings", settings};
        arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
        SCOPED_TRACE(request.arguments[0]);
        int failed = 0;
        for (int nth = 1;; ++nth) {
            ProcessResult result;
            const bool injected =
                RunWithFailingNew(arguments, nth, forGood, mark, result, request.input);
            if (!injected) break;
            SCOPED_TRACE("allocation " + std::to_string(nth));
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.err, "korvel: out of memory\n");
            ++failed;
            if (::testing::Test::HasFailure()) break;
        }
        EXPECT_GT(failed, 0);
    }
}
#endif

}  // namespace
