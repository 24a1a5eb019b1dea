// The built korvel tool, run as a user runs it: arguments, settings files,
// standard input, and what comes back on standard output, standard error and
// as the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "module/korvel_plugin.h"
#include "tests/host/process.h"

namespace fs = std::filesystem;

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

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

class KorvelTool : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() /
               ("korvel-tool-test-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Writes a file into the test's folder and answers its path (UTF-8).
    static std::string WriteFile(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.u8string();
    }
    static std::string Settings() { return WriteFile("settings.json", kSettings); }

    static ProcessResult Korvel(const std::vector<std::string>& arguments,
                                const std::string& input = std::string()) {
        return RunProcess(fs::absolute(KORVEL_TOOL_FILE).u8string(), arguments, input);
    }

    // Expects the tool to refuse with status 2: one line on standard error
    // holding what, nothing on standard output.
    static void ExpectRefusal(const ProcessResult& result, const std::string& what) {
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(what), std::string::npos) << result.err;
        EXPECT_EQ(SplitLines(result.err).size(), 1u) << result.err;
    }

    static fs::path dir_;
};

fs::path KorvelTool::dir_;

TEST_F(KorvelTool, HelpAndVersion) {
    const ProcessResult help = Korvel({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.rfind("Usage: korvel ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Example:"), std::string::npos);
    EXPECT_EQ(help.err, "");

    const ProcessResult version = Korvel({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "korvel " KORVEL_VERSION "\n");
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
        "\n"                         // an empty one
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
    ASSERT_EQ(lines.size(), 13u) << result.out;
    EXPECT_EQ(lines[0], "1\t0\tSetup.EXE");
    EXPECT_EQ(lines[1], "0\t0\t ");
    EXPECT_EQ(lines[2], "0\t0\t");
    EXPECT_EQ(lines[3], "default with blanks");
    EXPECT_EQ(lines[4], "");
    for (size_t i = 5; i <= 10; ++i) EXPECT_EQ(lines[i].rfind("error: ", 0), 0u) << lines[i];
    EXPECT_NE(lines[5].find("frobnicate"), std::string::npos);
    EXPECT_NE(lines[7].find("seven"), std::string::npos);
    EXPECT_NE(lines[10].find("missing.json"), std::string::npos);
    EXPECT_EQ(lines[11], "1");
    EXPECT_EQ(lines[12], "42");

    const ProcessResult clean = Korvel({"--settings", settings, "session"}, "masks\r\nfilter\tX\n");
    EXPECT_EQ(clean.exitStatus, 0) << clean.out;
    EXPECT_EQ(clean.out, "*.EXE;A?.DOC;" + kClef + "*;*.TMP;\n1\n");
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

TEST_F(KorvelTool, ExportsOfThePlugin) {
    const ProcessResult result = Korvel({"exports"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::string expected;
    for (int i = 0; i < 8; ++i)
        expected += std::to_string(i + 1) + "\t" + kKorvelEntryNames[i] + "\tok\n";
    EXPECT_EQ(result.out, expected);
}

}  // namespace
