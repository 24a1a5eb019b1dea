// korvel lint, run as a user runs it: the findings on trees that hold them
// and on clean ones, and each fact a finding states checked against what
// the plug-in answers for the same tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/tool_fixture.h"

namespace fs = std::filesystem;

namespace {

// A settings tree with these members of the include and the exclude list,
// with the rest of the tree around them.
std::string WithLists(const std::string& include, const std::string& exclude,
                      const std::string& around = "") {
    // The around text goes straight after the opening brace with no separator added, so a
    // non-empty one must end in a comma. Tests count columns in this text: without around, the
    // first include member starts at column 57, after 56 units of fixed prefix, so a change of
    // spacing here moves the positions they expect.
    return R"({)" + around + R"("FILTER_LIST": {"AV_FILTER": {"QXMT_SE_INCLUDE_LIST": {)" +
           include + R"(}, "QXMT_SE_EXCLUDE_LIST": {)" + exclude + "}}}}";
}

// A settings tree whose include list is members, with the rest of the tree
// around it.
std::string WithIncludeList(const std::string& members, const std::string& around = "") {
    // The one exclude member keeps the exclude list present, so that a test about include masks
    // gets no finding about a missing list. It also shows up in what the plug-in answers: its mask
    // ends the joined text that the masks command prints.
    return WithLists(members, R"("t": "*.tmp")", around);
}

// Each helper writes a settings string to a file, runs the tool on it and reads what comes back.
// Findings takes the text form and also checks the exit status and the summary; Message, Reports
// and RedundantMembers take the JSON form, one object a line; Answer runs any other command, so
// that a test can hold a finding against the plug-in's own behaviour.
class KorvelLint : public ToolTest {
  protected:
    // The findings of lint over the settings as "line:column severity code"
    // (without a position: "- severity code"), checking the form of each line.
    static std::vector<std::string> Findings(const std::string& settings, int expectedStatus,
                                             const std::vector<std::string>& more = {}) {
        const std::string file = WriteFile("lint.json", settings);
        // The settings flag stands before the command name and the flags of lint after it, which
        // is why more is appended at the end.
        std::vector<std::string> arguments{"--settings", file, "lint"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const ProcessResult result = Korvel(arguments);
        EXPECT_EQ(result.exitStatus, expectedStatus) << result.out << result.err;
        std::vector<std::string> findings;
        // Counted from standard output as the lines are read, then compared with the summary on
        // standard error. Grouped masks break this: a line saying that one mask shadows seven
        // counts once here and seven times in the summary. So the trees given to this helper must
        // not hold a mask that shadows two or more others.
        size_t counts[3] = {0, 0, 0};  // errors, warnings, notes
        for (const std::string& line : SplitLines(result.out)) {
            if (line.compare(0, 2, "  ") == 0) continue;  // a related member's line
            std::string rest = line;
            // The whole file name goes first, because a path may hold blanks or colons of its own
            // that would upset the split below. From "FILE:2:3: error: ..." this leaves "2:3:
            // error: ...", and from "FILE: warning: ..." it leaves a leading blank, so that where
            // is read as empty and becomes "-".
            if (rest.compare(0, file.size() + 1, file + ":") == 0) rest.erase(0, file.size() + 1);
            std::istringstream fields(rest);
            std::string where;
            std::string severity;
            std::getline(fields, where, ' ');
            fields >> severity;
            // The search runs from the end because a message can quote a mask that holds a bracket
            // itself; the code is the last bracketed word.
            const size_t open = line.rfind(" [");
            EXPECT_TRUE(open != std::string::npos && line.back() == ']') << line;
            if (open == std::string::npos) continue;
            // Three units are not part of the code: the blank and the bracket before it, and the
            // bracket after it. For "x [ab]" the size is 6 and open is 1, so 6 - 1 - 3 = 2 units
            // are taken from index 3.
            const std::string code = line.substr(open + 2, line.size() - open - 3);
            if (!where.empty() && where.back() == ':') where.pop_back();
            if (where.empty() || where == file) where = "-";
            if (!severity.empty()) severity.pop_back();  // its colon
            // Any severity other than error and warning is counted as a note, so an unknown word
            // would show up as a mismatch in the returned list rather than here.
            ++counts[severity == "error" ? 0 : severity == "warning" ? 1 : 2];
            findings.push_back(where + " " + severity + " " + code);
        }
        // Standard error holds the summary of what standard output shows.
        auto counted = [](size_t count, const std::string& what) {
            return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
        };
        // With no findings the summary must be absent altogether, not a line of zeros. Otherwise
        // the three counts are always given, each with its own plural, as in "1 error, 0 warnings,
        // 2 notes".
        EXPECT_EQ(result.err, findings.empty() ? std::string()
                                               : file + ": " + counted(counts[0], "error") + ", " +
                                                     counted(counts[1], "warning") + ", " +
                                                     counted(counts[2], "note") + "\n");
        return findings;
    }

    // The first finding's message with that code, or "" when there is none.
    static std::string Message(const std::string& settings, const std::string& code) {
        // Only the first match is returned, so where a code can occur twice the caller depends on
        // the order of the findings. The exit status is not looked at, and the JSON form is used
        // so that the message comes without position or code around it.
        const std::string file = WriteFile("lint.json", settings);
        for (const std::string& line :
             SplitLines(Korvel({"--settings", file, "lint", "--json"}).out)) {
            const nlohmann::json finding = nlohmann::json::parse(line);
            if (finding["code"] == code) return finding["message"];
        }
        return "";
    }

    // Whether lint reports that code, for the member named last in its
    // path when one is given.
    static bool Reports(const std::string& settings, const std::string& code,
                        const std::string& member = "") {
        // The other findings of the tree are ignored, which lets callers pass small trees that
        // lack the lists or hold further oddities.
        const std::string file = WriteFile("lint.json", settings);
        for (const std::string& line :
             SplitLines(Korvel({"--settings", file, "lint", "--json"}).out)) {
            const nlohmann::json finding = nlohmann::json::parse(line);
            // Some findings have no path, such as the one on the length of the joined text, hence
            // the default of an empty string.
            const std::string path = finding.value("path", "");
            // The member is what follows the last backslash of the path. A path without one, for a
            // member at the top of the tree, is compared whole, since npos + 1 wraps to 0.
            if (finding["code"] == code &&
                (member.empty() || path.substr(path.rfind('\\') + 1) == member))
                return true;
        }
        return false;
    }

    // The plug-in's answer to a command over the settings.
    static std::string Answer(const std::string& settings,
                              const std::vector<std::string>& command) {
        // A file name of its own keeps this apart from the lint.json that the lint helpers write.
        // The exit status must be 0, so this helper suits only commands that are expected to
        // succeed.
        std::vector<std::string> arguments{"--settings", WriteFile("answer.json", settings)};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const ProcessResult result = Korvel(arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        return result.out;
    }
    // The members of the include list that lint reports as changing no answer:
    // duplicates, masks that match nothing and masks shadowed alone or together.
    static std::set<std::string> RedundantMembers(const std::string& settings,
                                                  std::set<std::string>* together) {
        // The path is read without a default, so the tree must be one whose every finding has a
        // path; a list long enough for the finding on the joined text is not. A member reported as
        // shadowed together goes into both sets, and together may be null when the caller does not
        // need it.
        const std::string file = WriteFile("lint.json", settings);
        std::set<std::string> redundant;
        for (const std::string& line :
             SplitLines(Korvel({"--settings", file, "lint", "--json"}).out)) {
            const nlohmann::json finding = nlohmann::json::parse(line);
            const std::string code = finding["code"];
            const std::string path = finding["path"];
            const std::string member = path.substr(path.rfind('\\') + 1);
            if (code == "mask-shadowed-together" && together) together->insert(member);
            if (code == "mask-shadowed" || code == "mask-shadowed-together" ||
                code == "mask-duplicate" || code == "mask-never-matches")
                redundant.insert(member);
        }
        return redundant;
    }
};

TEST_F(KorvelLint, EveryFindingOfATreeWithItsPositionSeverityAndCode) {
    const std::string settings = R"({
  "UseAVFilter": 0,
  "FILTER_LIST": {
    "AV_FILTER": {
      "QXMT_SE_INCLUDE_LIST": {
        "Program": "*.exe",
        "Again": "*.EXE",
        "Setup": "setup*.exe",
        "Sources": "*.[ch",
        "Path": "C:\\Users\\*",
        "Zip": "*.zip**",
        "Installer": "*.msi ",
        "Apple": "*.äpfel",
        "Pair": "*.a;*.b",
        "Nested": ["*.js"],
        "Flag": true,
        "Lone": "x\\",
        "Empty": "[]"
      },
      "QXMT_SE_EXCLUDE_LIST": ["*.tmp"],
      "Action": "-NeG",
      "Depth": 760112455,
      "Blank": ""
    }
  }
})";
    const std::vector<std::string> expected = {
        "2:3 error switch-not-bool",      "7:9 warning mask-duplicate",
        "8:9 warning mask-shadowed",      "9:9 error mask-never-matches",
        "10:9 note mask-backslash",       "11:9 note mask-trailing-stars",
        "12:9 warning mask-blank",        "13:9 note mask-case",
        "14:9 note mask-semicolon",       "15:9 warning member-not-a-mask",
        "16:9 warning member-not-a-mask", "17:9 error mask-never-matches",
        "18:9 error mask-never-matches",  "20:7 error list-not-a-node",
        "21:7 warning setting-sentinel",  "22:7 warning setting-sentinel",
        "23:7 warning setting-sentinel",
    };
    // The status is 1 because the tree holds errors; warnings and notes alone would give 0.
    EXPECT_EQ(Findings(settings, 1), expected);

    // The same findings as JSON objects, one a line, with the tree path.
    const std::string file = WriteFile("lint.json", settings);
    const ProcessResult json = Korvel({"--settings", file, "lint", "--json"});
    EXPECT_EQ(json.exitStatus, 1);
    const std::vector<std::string> lines = SplitLines(json.out);
    // A fatal check, because the loop below indexes the expected findings by line number of the
    // output.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const nlohmann::json finding = nlohmann::json::parse(lines[i]);
        EXPECT_EQ(finding["file"], file);
        EXPECT_EQ(std::to_string(finding["line"].get<int>()) + ":" +
                      std::to_string(finding["column"].get<int>()) + " " +
                      finding["severity"].get<std::string>() + " " +
                      finding["code"].get<std::string>(),
                  expected[i]);
        EXPECT_FALSE(finding["message"].get<std::string>().empty());
    }
    // A member at the top has its bare name as path, while a list member carries the names of
    // every node above it. The entry at index 13 is about the exclude list itself, so its path
    // ends at the list.
    EXPECT_EQ(nlohmann::json::parse(lines[0])["path"], "UseAVFilter");
    EXPECT_EQ(nlohmann::json::parse(lines[2])["path"],
              "FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST\\Setup");
    EXPECT_EQ(nlohmann::json::parse(lines[13])["path"],
              "FILTER_LIST\\AV_FILTER\\QXMT_SE_EXCLUDE_LIST");
}

TEST_F(KorvelLint, CleanTreesHaveNoFindings) {
    // The example excludes Office owner files whatever their extension, so
    // some names are both included and excluded: its one note.
    const ProcessResult builtIn = Korvel({"lint"});
    // Without a settings flag the tool lints its built-in example. That tree has a note, and the
    // status is still 0.
    EXPECT_EQ(builtIn.exitStatus, 0) << builtIn.err;
    EXPECT_EQ(SplitLines(builtIn.out),
              (std::vector<std::string>{
                  "built-in example:32:9: note: names such as \"~.EXE\" are matched by mask "
                  "\"~*\" (member \"OfficeOwnerFile\") of the exclude list and by mask \"*.exe\" "
                  "(member \"Program\") of the include list: they are both included and "
                  "excluded, and the host decides what such a name gets [lists-overlap]",
                  "  built-in example:12:9: related: mask \"*.exe\" (member \"Program\")"}));
    // The check command prints the include answer, the exclude answer and the name, separated by
    // tabs. Two ones confirm what the note says about its example name.
    EXPECT_EQ(Korvel({"check", "~.EXE"}).out, "1\t1\t~.EXE\n");
    const ProcessResult shipped = Korvel({"--settings", KORVEL_EXAMPLE_SETTINGS, "lint"});
    EXPECT_EQ(shipped.exitStatus, 0) << shipped.err;
    // The expected text for the shipped file is made from the built-in output by exchanging the
    // name. This holds only while both examples agree down to line and column. The loop ends
    // because the path put in does not itself contain the replaced words.
    std::string expected = builtIn.out;
    for (size_t at; (at = expected.find("built-in example")) != std::string::npos;)
        expected.replace(at, std::string("built-in example").size(), KORVEL_EXAMPLE_SETTINGS);
    EXPECT_EQ(shipped.out, expected);
    // Sets, ranges, escapes of special characters and masks that overlap
    // without one holding the other.
    const std::string realistic = WithIncludeList(
        R"("a": "*.do[ct]m", "b": "*.xl[st]m", "c": "*.[0-9][0-9][0-9]", "d": "report-??.pdf",
           "e": "*.doc", "f": "[[]draft]*.pdf", "g": "[!~]*.log", "h": "*.tar.gz", "i": "*.tgz")",
        R"("UseAVFilter": false, "QXMT_SE_TIME_LIMIT": 30, )");
    // The masks come close to several findings without earning one. "*.doc" and "*.do[ct]m", for
    // instance, share a beginning but no name, since one ends after three letters and the other
    // needs an m after them. The switch is a true boolean and the time limit a plain number.
    EXPECT_EQ(Findings(realistic, 0), std::vector<std::string>{});
}

TEST_F(KorvelLint, MissingListsNameTheirNearMisses) {
    struct Case {
        std::string settings;
        const char* named;  // in the include list's finding; "" for no near miss
    };
    // In each tree the node at the exact path is absent, and what varies is what stands in its
    // place: another case, a trailing blank, a missing letter, or the list at another spot. The
    // last two hold nothing that may be offered as a suggestion.
    const Case cases[] = {
        {R"({"FILTER_LIST": {"AV_Filter": {"QXMT_SE_INCLUDE_LIST": {}}}})",
         R"("FILTER_LIST\AV_Filter\QXMT_SE_INCLUDE_LIST" ("AV_Filter": the same name in another case))"},
        {R"({"FILTER_LIST": {"AV_FILTER": {"QXMT_SE_INCLUDE_LIST ": {}}}})",
         "(\"QXMT_SE_INCLUDE_LIST \": the name with surrounding blanks)"},
        {R"({"FILTER_LIST": {"AV_FILTER": {"QXMT_SE_INCLUDE_LST": {}}}})",
         "(\"QXMT_SE_INCLUDE_LST\": a name one or two edits away)"},
        {R"({"QXMT_SE_INCLUDE_LIST": {}})", "(the list at the top of the tree)"},
        {R"({"FILTER_LIST": {"SPAM_FILTER": {"QXMT_SE_INCLUDE_LIST": {}}}})",
         "(the list under FILTER_LIST\\SPAM_FILTER)"},
        // The other list is no near miss, however close its spelling.
        {R"({"FILTER_LIST": {"AV_FILTER": {"QXMT_SE_EXCLUDE_LIST": {}}}})", ""},
        {R"({"Other": 1})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // Most of these trees lack the exclude list too, which gives a second finding with the
        // same code. The helper returns the first, so the test also depends on the include list
        // being reported before the exclude list.
        const std::string message = Message(c.settings, "list-missing");
        // Searching backwards from position 0 can only succeed at the very start, so this asks
        // whether the message begins with the text.
        EXPECT_EQ(message.rfind("no node at FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST: the "
                                "plug-in reads no include list, so no file name is included",
                                0),
                  0u)
            << message;
        // An empty string marks the cases that must offer no suggestion, and the other branch then
        // checks that the question is missing from the message.
        if (*c.named) {
            EXPECT_NE(message.find("; did you mean "), std::string::npos) << message;
            EXPECT_NE(message.find(c.named), std::string::npos) << message;
        } else {
            EXPECT_EQ(message.find("did you mean"), std::string::npos) << message;
        }
        // What the finding says: the plug-in includes nothing.
        EXPECT_EQ(Answer(c.settings, {"include", "a.exe"}), "0\n");
    }
}

TEST_F(KorvelLint, SwitchFindingsAgreeWithTheFilterQuery) {
    struct Case {
        const char* value;
        bool finding;
        const char* filter;  // what the plug-in answers for AV_FILTER
    };
    // Only the boolean false switches the filter off. Each value that is no boolean leaves it on,
    // even 0 and the text "false", and that is what the finding warns of. The value true gets the
    // same answer of 1 without a finding, because it is a boolean that means what it does.
    const Case cases[] = {
        {"0", true, "1\n"},     {"\"false\"", true, "1\n"}, {"1", true, "1\n"},
        {"null", true, "1\n"},  {"[false]", true, "1\n"},   {"false", false, "0\n"},
        {"true", false, "1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The tree has no lists, which lint reports as well, but Reports looks at one code and the
        // filter query does not need them.
        const std::string settings = std::string(R"({"UseAVFilter": )") + c.value + "}";
        EXPECT_EQ(Reports(settings, "switch-not-bool"), c.finding);
        EXPECT_EQ(Answer(settings, {"filter", "AV_FILTER"}), c.filter);
    }
    EXPECT_NE(Message(R"({"UseAVFilter": "false"})", "switch-not-bool")
                  .find("write false to switch the filter off"),
              std::string::npos);
}

TEST_F(KorvelLint, UpdateFindingsAgreeWithTheUpdateRule) {
    // The table says nothing of which limits are valid. Lint and the update command are asked
    // separately and must agree, so the rule itself is not written down a second time here. Each
    // non-empty fragment ends in a comma because another member follows it.
    const char* limits[] = {"",
                            R"("QXMT_SE_TIME_LIMIT": 0,)",
                            R"("QXMT_SE_TIME_LIMIT": "30",)",
                            R"("QXMT_SE_TIME_LIMIT": 3000000000,)",
                            R"("QXMT_SE_TIME_LIMIT": {"$kind5": 30},)",
                            R"("QXMT_SE_TIME_LIMIT": true,)",
                            R"("QXMT_SE_TIME_LIMIT": 30,)",
                            R"("QXMT_SE_TIME_LIMIT": -1,)",
                            R"("qxmt_se_time_limit": 30,)",
                            R"("QXMT_SE_TIME_LIMIT ": 30,)"};
    // In the last check of the loop, the empty fragment stands for a tree without any time limit.
    // As an update it is ignored, but as settings it is ordinary, so no note is expected: the
    // first character of an empty string is the null character, which makes the condition false.
    for (const char* limit : limits) {
        SCOPED_TRACE(limit);
        const std::string update =
            WriteFile("update.json", std::string("{") + limit + R"("Name": "new"})");
        // No settings file is named, so the built-in example is linted beside the update. It has
        // only a note and does not affect the status, which therefore depends on the update alone.
        const ProcessResult linted = Korvel({"lint", "--update", update});
        const bool ignored = linted.out.find("[update-ignored]") != std::string::npos;
        EXPECT_EQ(linted.exitStatus, ignored ? 1 : 0) << linted.out;
        // The plug-in prints its two lines exactly when it applies the update.
        const ProcessResult applied = Korvel({"update", update});
        // An ignored update is no failure of the command, so the status is 0 either way and only
        // the output tells the two apart.
        EXPECT_EQ(applied.exitStatus, 0);
        EXPECT_EQ(applied.out.empty(), ignored) << applied.out;
        // The same tree as the settings: a note when its time limit, there
        // or in another spelling, would have it ignored as an update.
        EXPECT_EQ(
            Reports(std::string("{") + limit + R"("Name": "new"})", "update-would-be-ignored"),
            ignored && *limit);
    }
    // A time limit in another spelling is named, at its position.
    const ProcessResult misspelt =
        Korvel({"lint", "--update",
                WriteFile("update.json", "{\"Name\": \"new\",\n \"QXMT_SE_TIMELIMIT\": 30}")});
    EXPECT_NE(misspelt.out.find(":2:2: error: the tree has no QXMT_SE_TIME_LIMIT"),
              std::string::npos)
        << misspelt.out;
    EXPECT_NE(misspelt.out.find("did you mean \"QXMT_SE_TIMELIMIT\""), std::string::npos)
        << misspelt.out;

    // The list checks run on the update tree too, at its own positions.
    const std::string update =
        WriteFile("update.json",
                  "{\"QXMT_SE_TIME_LIMIT\": 30,\n \"FILTER_LIST\": {\"AV_FILTER\": "
                  "{\"QXMT_SE_INCLUDE_LIST\": [], \"QXMT_SE_EXCLUDE_LIST\": {}}}}");
    // The value is joined to the flag with an equals sign here and given as the next argument
    // above; both forms must work.
    const ProcessResult linted = Korvel({"lint", "--update=" + update});
    EXPECT_EQ(linted.exitStatus, 1);
    // On its second line the update has one blank, then 30 units up to and including the brace
    // that opens AV_FILTER, so the include list starts at column 32.
    EXPECT_NE(linted.out.find(update + ":2:32: error: "), std::string::npos) << linted.out;
    EXPECT_NE(linted.out.find("[list-not-a-node]"), std::string::npos) << linted.out;
}

TEST_F(KorvelLint, SentinelFindingsAgreeWithTheSettingsCallbacks) {
    struct Case {
        const char* value;
        bool finding;
        std::vector<std::string> command;  // reading AV_FILTER\Key
        const char* answer;
    };
    // For a value with a finding, the callback gives back the default passed in the command, 5 or
    // "host", instead of what is stored. The two cases without one sit right beside them, a number
    // greater by one and the same text in another case, and are read as stored. So the match has
    // to be exact.
    const Case cases[] = {
        {"760112455", true, {"int", "AV_FILTER\\Key", "5"}, "5\n"},
        {"760112456", false, {"int", "AV_FILTER\\Key", "5"}, "760112456\n"},
        {"\"-NeG\"", true, {"string", "AV_FILTER\\Key", "d", "host"}, "host\n"},
        {"\"\"", true, {"string", "AV_FILTER\\Key", "d", "host"}, "host\n"},
        {"\"-neg\"", false, {"string", "AV_FILTER\\Key", "d", "host"}, "-neg\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The member is inserted, with nothing erased, just behind the brace that opens AV_FILTER.
        // The length of the same prefix written out gives the place, 31 units in, which is right
        // only as long as WithLists starts with exactly this text and around is empty.
        const std::string settings =
            WithIncludeList(R"("p": "*.exe")", "")
                .replace(std::string(R"({"FILTER_LIST": {"AV_FILTER": {)").size(), 0,
                         std::string(R"("Key": )") + c.value + ", ");
        EXPECT_EQ(Reports(settings, "setting-sentinel"), c.finding);
        EXPECT_EQ(Answer(settings, c.command), c.answer);
    }
    // At the top of the tree the value is read as stored: no finding.
    EXPECT_FALSE(Reports(R"({"Key": 760112455})", "setting-sentinel"));
    // In a setting name ROOT stands for the top of the tree. The callback returns the stored
    // number there, where it would answer 5 under AV_FILTER.
    EXPECT_EQ(Answer(R"({"Key": 760112455})", {"int", "ROOT\\Key", "5"}), "760112455\n");

    // Nested values are found where a setting name reaches them, and only
    // there: the name SECTION\A\B may reach another value, ROOT another
    // section, and an empty section none.
    const Case nested[] = {
        {R"({"Sub": {"Key": 760112455}})", true, {"int", "AV_FILTER\\Sub\\Key", "5"}, "5\n"},
        {R"({"Arr": [1, "-NeG"]})", true, {"string", "AV_FILTER\\Arr\\1", "d", "host"}, "host\n"},
        {R"({"A\\B": 760112455, "A": {"B": 3}})", false, {"int", "AV_FILTER\\A\\B", "5"}, "3\n"},
    };
    // An array element is reached by its index, so Arr\1 is the second one. In the last tree a
    // member is literally named A\B and holds the special number, but the setting name goes
    // through A to its member B and gets 3. No name reaches the first value, so there is nothing
    // to report.
    for (const Case& c : nested) {
        SCOPED_TRACE(c.value);
        const std::string settings =
            std::string(R"({"FILTER_LIST": {"AV_FILTER": )") + c.value + "}}";
        EXPECT_EQ(Reports(settings, "setting-sentinel"), c.finding);
        EXPECT_EQ(Answer(settings, c.command), c.answer);
    }
    // A finding on a direct member of a section points at it; a nested one
    // has no position.
    EXPECT_EQ(Findings("{\"FILTER_LIST\": {\"AV_FILTER\": {\n  \"Sub\": {\"Key\": \"\"}, \"Arr\": "
                       "[760112455],\n \"Key\": \"-NeG\"}}}",
                       0),
              (std::vector<std::string>{"3:2 warning setting-sentinel", "- warning list-missing",
                                        "- warning list-missing", "- warning setting-sentinel",
                                        "- warning setting-sentinel"}));

    // The members of a mask list are masks, which the mask checks cover.
    EXPECT_FALSE(Reports(WithIncludeList(R"("e": "", "n": 760112455)"), "setting-sentinel"));
    // A section named ROOT under FILTER_LIST is out of reach, because that name already means the
    // top of the tree. The query therefore gets the 7 stored there, and the values in the two odd
    // sections concern no host.
    const std::string elsewhere =
        R"({"FILTER_LIST": {"ROOT": {"Key": 760112455}, "": {"Key": 760112455}}, "Key": 7})";
    EXPECT_FALSE(Reports(elsewhere, "setting-sentinel"));
    EXPECT_EQ(Answer(elsewhere, {"int", "ROOT\\Key", "5"}), "7\n");
}

// Names built from the units the masks below tell apart.
std::vector<std::string> GeneratedNames() {
    // The masks of the tests turn on these units: dots, the three extensions, a tilde, a digit and
    // a few letters. Some tests need a name that tells two masks apart, such as one without a dot
    // or one that starts with "~", so a unit taken out here can make them fail.
    const std::string pieces[] = {"a", "b", "x", ".", "exe", "zip", "tmp", "~", "1"};
    std::vector<std::string> names{"", "a.exe"};
    // The seed is fixed, so repeated calls and runs give the same names and two commands can be
    // compared line by line. Only the engine's sequence is laid down by the C++ standard, not how
    // the distributions use it, so another standard library may yield other names.
    std::mt19937 random(11);
    // Both bounds of the distribution are included, hence the size less one.
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<size_t> length(1, 5);
    for (int i = 0; i < 300; ++i) {
        std::string name;
        // The length is drawn once, when the loop starts. A name is one to five pieces and
        // therefore never empty, so the only empty name is the one put in by hand.
        for (size_t n = length(random); n > 0; --n) name += pieces[pick(random)];
        names.push_back(name);
    }
    return names;
}

// The check command over the generated names (without the empty one, which
// no file has, when nonEmpty).
std::vector<std::string> CheckGeneratedNames(bool nonEmpty = false) {
    // The command takes the names as separate arguments and answers one line for each. There are
    // 302 of them, or 301 without the empty one.
    std::vector<std::string> check{"check"};
    for (const std::string& name : GeneratedNames())
        if (!nonEmpty || !name.empty()) check.push_back(name);
    return check;
}

TEST_F(KorvelLint, ShadowedAndNeverMatchingMasksChangeNoAnswerOfThePlugin) {
    // Pairs of an earlier mask A and a later B; B is shadowed or not.
    struct Pair {
        const char* a;
        const char* b;
        bool shadowed;
    };
    // Two stars at the end ask for at least one more unit, so "*.zip*" covers "*.zip**" but not
    // the other way round, where the name "a.zip" is left over. Likewise "?*" and "*" differ only
    // in the empty name, which is enough for the later one not to be shadowed. Case does not
    // count, so "*.exe" covers "?.EXE".
    const Pair pairs[] = {
        {"*.exe", "a*.exe", true},  {"*.exe", "?.EXE", true},     {"*", "*.zip**", true},
        {"[a-x]*", "[b-c]?", true}, {"*.zip*", "*.zip**", true},  {"*a*", "[!b]a", true},
        {"a*.exe", "*.exe", false}, {"*.zip**", "*.zip*", false}, {"[b-c]?", "[a-x]*", false},
        {"[!b]*", "*", false},      {"?*", "*", false},
    };
    const std::vector<std::string> check = CheckGeneratedNames();
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(std::string(pair.a) + " then " + pair.b);
        const std::string both =
            WithIncludeList(std::string(R"("A": ")") + pair.a + R"(", "B": ")" + pair.b + R"(")");
        const std::string onlyA = WithIncludeList(std::string(R"("A": ")") + pair.a + R"(")");
        EXPECT_EQ(Reports(both, "mask-shadowed", "B"), pair.shadowed);
        // Only a shadowed mask makes a promise that can be tested, namely that the list without it
        // answers the same. For the other pairs nothing is compared, since no name in the sample
        // need tell them apart.
        if (pair.shadowed) {
            EXPECT_EQ(Answer(both, check), Answer(onlyA, check));
        }
    }
    // Of two masks that match the same names, only the later one is reported.
    const std::string same = WithIncludeList(R"("A": "*a", "B": "**a")");
    EXPECT_TRUE(Reports(same, "mask-shadowed", "B"));
    EXPECT_FALSE(Reports(same, "mask-shadowed", "A"));

    // A mask that matches nothing is answered 0 for every name.
    for (const char* mask : {"*.[ch", "x\\\\", "[]", "[!]*", "[-a]"}) {
        SCOPED_TRACE(mask);
        const std::string settings = WithIncludeList(std::string(R"("m": ")") + mask + R"(")");
        EXPECT_TRUE(Reports(settings, "mask-never-matches"));
        // Only the include answer and its tab are compared. The tree also has an exclude list with
        // "*.tmp", so the second column may well be 1.
        for (const std::string& line : SplitLines(Answer(settings, check)))
            EXPECT_EQ(line.substr(0, 2), "0\t") << line;
    }
}

// An include list of the members, less those named in left out.
std::string IncludeMembers(const std::vector<std::pair<std::string, std::string>>& members,
                           const std::set<std::string>& leftOut = {}) {
    // The order of the members is kept, because which of several masks is reported depends on it.
    // Names and masks are pasted in as they are, so a backslash or a quotation mark must already
    // be escaped for JSON.
    std::string list;
    for (const auto& [name, mask] : members)
        if (!leftOut.count(name))
            list += (list.empty() ? "\"" : ", \"") + name + "\": \"" + mask + "\"";
    return WithIncludeList(list);
}

// A mask covered by several others together is reported with a small set of
// them, in the list's order; masks are decided in the list's order against
// those not reported, so removing every reported mask changes no answer of
// the plug-in.
TEST_F(KorvelLint, MasksShadowedTogetherChangeNoAnswerOfThePlugin) {
    using Members = std::vector<std::pair<std::string, std::string>>;
    const struct {
        Members members;
        std::set<std::string> together;
        std::string coveredBy;  // the end of the first finding's message
    } cases[] = {
        {{{"AB", "[ab]x*"}, {"A", "a*"}, {"B", "b*"}},
         {"AB"},
         R"(one of mask "a*" (member "A") and mask "b*" (member "B"): it changes no answer)"},
        {{{"R", "r*.doc?"}, {"X", "*.docx"}, {"NX", "*.doc[!x]"}},
         {"R"},
         R"(one of mask "*.docx" (member "X") and mask "*.doc[!x]" (member "NX"): it changes no answer)"},
        // Masks that force more of the same start cover it together.
        {{{"M", "a[bx]x*"}, {"B", "ab*"}, {"X", "ax*"}},
         {"M"},
         R"(one of mask "ab*" (member "B") and mask "ax*" (member "X"): it changes no answer)"},
        // A mask that shares names but is not needed is left out of the set.
        {{{"AB", "[ab]x*"}, {"A", "a*"}, {"One", "*1"}, {"B", "b*"}, {"Ax", "ax*"}},
         {"AB"},
         R"(one of mask "a*" (member "A") and mask "b*" (member "B"): it changes no answer)"},
        // Each is covered by the other two: only the first is reported.
        {{{"P", "[ab]*"}, {"Q", "[a1]*"}, {"S", "[b1]*"}},
         {"P"},
         R"(one of mask "[a1]*" (member "Q") and mask "[b1]*" (member "S"): it changes no answer)"},
        // Masks shadowed by one other are not counted on for a cover.
        {{{"P", "[ab]*"}, {"A", "a*"}, {"B", "b*"}}, {}, ""},
        {{{"AB", "[abx]x*"}, {"A", "a*"}, {"B", "b*"}}, {}, ""},
        {{{"AB", "[ab]x*"}, {"A", "a??*"}, {"B", "b*"}}, {}, ""},
    };
    std::vector<std::string> check = CheckGeneratedNames();
    // The generated names hold no r and no "doc", so without these extra ones the masks on
    // document names would never be tried. The short names sit at the edges of the other covers.
    for (const char* name : {"r.docx", "r.doca", "rr.doc", "ax", "a", "bx", "1x", "x.docx"})
        check.push_back(name);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members.front().second);
        const std::string settings = IncludeMembers(c.members);
        std::set<std::string> together;
        // With "[ab]*", "[a1]*" and "[b1]*" the first is found covered by the other two and drops
        // out. For the second, names starting with a are then covered by nothing that remains, so
        // it stays, and so does the third. Reporting each on its own would let a user delete all
        // three.
        const std::set<std::string> redundant = RedundantMembers(settings, &together);
        EXPECT_EQ(together, c.together);
        if (!c.coveredBy.empty()) {
            const std::string message = Message(settings, "mask-shadowed-together");
            // The text searched for is 23 units long, so the comparison starts right behind it, at
            // "one of mask". The message before that point names the covered mask and is not
            // compared.
            EXPECT_EQ(message.substr(message.find(" matches is matched by ") + 23), c.coveredBy);
        }
        // The reported masks are taken out together, not one at a time, which is the stronger
        // claim: no cover may rest on a mask that is itself reported.
        EXPECT_EQ(Answer(IncludeMembers(c.members, redundant), check), Answer(settings, check));
    }  // The exclude list is read the same way.
    EXPECT_TRUE(Reports(WithLists(R"("t": "*.tmp")", R"("AB": "[ab]x*", "A": "a*", "B": "b*")"),
                        "mask-shadowed-together", "AB"));
}

// On generated lists, removing every mask that lint reports as redundant
// leaves every answer of the plug-in as it was, over every name of up to
// three units of the masks' alphabet and some longer ones.
TEST_F(KorvelLint, RemovingEveryRedundantMaskOfGeneratedListsChangesNoAnswer) {
    // Two units, each a unit, a set or "?", then a star or not: masks whose
    // sets overlap in part, so that several together often cover another.
    const char* const pieces[] = {"a", "b", "?", "[ab]", "[!a]", "[ax]", "[b1]", "[!b]", "[x1]"};
    // The single star is listed twice so that it is drawn in half of the cases, which gives many
    // masks with open ends that can cover one another.
    const char* const tails[] = {"", "*", "*", "?*"};
    // Upper case is enough because matching ignores the case of these letters.
    const char units[] = {'A', 'B', 'X', '1'};
    std::vector<std::string> check{"check", "--"};
    std::vector<std::string> names{""};
    // Each pass lengthens only the names added by the pass before, those from start to end, by
    // each of the four units. That gives 1 + 4 + 16 + 64 = 85 names, and the loop stops once the
    // newest name has three units. Taking end before the inner loop keeps it from running into the
    // names it adds.
    for (size_t start = 0; names.back().size() < 3;) {
        const size_t end = names.size();
        for (size_t i = start; i < end; ++i)
            for (char unit : units) names.push_back(names[i] + unit);
        start = end;
    }
    check.insert(check.end(), names.begin(), names.end());
    for (const char* longer : {"ABXX1A", "BBBBB", "X1X1X1X", "AAAAAAB"}) check.push_back(longer);
    std::mt19937 random(19);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<size_t> tail(0, std::size(tails) - 1);
    size_t together = 0;
    // Seven masks over so small an alphabet overlap a lot, and equal ones may be drawn too; those
    // count as redundant through the duplicate finding. The fixed seed makes a failing list come
    // back on the next run, and the trace shows it.
    for (int round = 0; round < 60; ++round) {
        std::vector<std::pair<std::string, std::string>> members;
        for (int i = 0; i < 7; ++i) {
            std::string mask = pieces[piece(random)];
            mask += pieces[piece(random)];
            members.emplace_back("m" + std::to_string(i), mask + tails[tail(random)]);
        }
        const std::string settings = IncludeMembers(members);
        std::set<std::string> found;
        const std::set<std::string> redundant = RedundantMembers(settings, &found);
        // Summed over the rounds for the check at the end. Without it, a lint that never reported
        // a joint cover would still pass every comparison above.
        together += found.size();
        SCOPED_TRACE(settings);
        // Both sides answer for the same names in the same order, so equal text means equal
        // answers for each name. Names are part of the output, so a difference shows which one
        // changed.
        EXPECT_EQ(Answer(IncludeMembers(members, redundant), check), Answer(settings, check));
    }
    // Enough findings of the kind for the test to mean something.
    EXPECT_GT(together, 20u);
}

TEST_F(KorvelLint, MaskNotesStateWhatThePluginAnswers) {
    struct Case {
        const char* mask;
        const char* code;
        const char* name;
        const char* include;  // the plug-in's answer for name
    };
    // Backslashes are read three times: by C++, by JSON and by the mask. The Users mask ends up as
    // C:\Users\*, where each backslash makes the next unit literal, so it matches the text
    // "C:Users*" and no path. In the cases with a non-ASCII letter, the ASCII ones beside it still
    // match in either case, and only that letter has to be spelt as in the mask.
    const Case cases[] = {
        {"*.zip**", "mask-trailing-stars", "data.zip", "0\n"},
        {"*.zip**", "mask-trailing-stars", "data.zipx", "1\n"},
        {"*.msi ", "mask-blank", "a.msi", "0\n"},
        {" *.msi", "mask-blank", "a.msi", "0\n"},
        {"*.\xC3\xA4pfel", "mask-case", "x.\xC3\x84PFEL", "0\n"},
        {"*.\xC3\xA4pfel", "mask-case", "x.\xC3\xA4PFEL", "1\n"},
        {"*.\xD0\xB4oc", "mask-case", "x.\xD0\x94OC", "0\n"},  // Cyrillic
        {"[\xC3\xA9]*", "mask-case", "\xC3\x89.txt", "0\n"},   // in a set
        {"[!a][\\\\\xC3\xA9]*", "mask-case", "b\xC3\xA9.txt", "1\n"},
        {"C:\\\\Users\\\\*", "mask-backslash", "C:\\Users\\a", "0\n"},
        {"C:\\\\Users\\\\*", "mask-backslash", "C:Users*", "1\n"},
        {"*.*", "mask-star-dot-star", "README", "0\n"},
        {"*.*", "mask-star-dot-star", "READ.ME", "1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + c.name);
        // The mask is placed in the JSON text unescaped, which is why the table already holds its
        // backslashes doubled for JSON.
        const std::string settings = WithIncludeList(std::string(R"("m": ")") + c.mask + R"(")");
        EXPECT_TRUE(Reports(settings, c.code));
        EXPECT_EQ(Answer(settings, {"include", c.name}), c.include);
    }
    // No case note for masks whose letters the upper-casing folds, that hold
    // no letters at all, or whose sets hold both cases or are negated.
    EXPECT_FALSE(Reports(
        WithIncludeList(
            R"("m": "*.Exe", "n": "*.7z", "o": "*.\u4e2d", "p": "[a\u00e9\u00c9]*", "q": "[!\u00e9]*")"),
        "mask-case"));

    // The joined text does not escape ";", and it grows past 2,047 code units.
    const std::string pair = WithIncludeList(R"("m": "*.a;*.b")");
    EXPECT_TRUE(Reports(pair, "mask-semicolon"));
    // The joined text puts a semicolon after each mask, include list first. The one member
    // "*.a;*.b" thus cannot be told from two members, which is what the note is about.
    EXPECT_EQ(Answer(pair, {"masks"}), "*.A;*.B;*.TMP;\n");
    // Each mask has 7 units and a semicolon, and the exclude mask adds 6. With 100 members the
    // text has 806 units and with 300 it has 2,406, so the two counts fall on either side of the
    // limit of 2,047.
    for (int count : {100, 300}) {
        std::string members;
        for (int i = 0; i < count; ++i)
            members += (i ? ", " : "") + std::string("\"m") + std::to_string(i) + "\": \"*.e" +
                       std::to_string(1000 + i) + "\"";
        const std::string settings = WithIncludeList(members);
        // The final line break is not part of the joined text. The masks are plain ASCII, so the
        // bytes counted here equal code units.
        const size_t joined = Answer(settings, {"masks"}).size() - 1;
        EXPECT_EQ(Reports(settings, "joined-text-long"), joined > 2047) << joined;
    }
}

TEST_F(KorvelLint, SwitchNearMissesAgreeWithTheFilterQuery) {
    struct Case {
        const char* members;
        const char* finding;  // the severity of switch-misspelt; "" for none
        const char* filter;   // what the plug-in answers for AV_FILTER
    };
    // The severity follows from the value under the misspelt name. With true the filter is on
    // anyway, as without a switch, so the slip is only a warning. The three errors hold false,
    // "off" and 0 while the filter stays on.
    const Case cases[] = {
        {R"("UseAvFilter": false)", "error", "1\n"},
        {R"("UseAVFilter ": "off")", "error", "1\n"},
        {R"("UseAVFiltr": 0)", "error", "1\n"},
        {R"("useavfilter": true)", "warning", "1\n"},
        // The switch itself decides; far names are no near misses.
        {R"("UseAVFilter": false, "UseAvFilter": true)", "", "0\n"},
        {R"("AVFilter": false)", "", "1\n"},
        {R"("UseSpamFilter": false)", "", "1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        const std::string settings =
            WithIncludeList(R"("p": "*.exe")", std::string(c.members) + ", ");
        std::string found;
        // The first letter of the expected severity tells the status to demand: 1 for an error, 0
        // for a warning or for no finding. The compared ending, a blank and the code, is 16 units
        // long, and the severity is what stands between the first and the last blank of the line.
        for (const std::string& finding : Findings(settings, *c.finding == 'e' ? 1 : 0))
            if (finding.size() > 16 && finding.substr(finding.size() - 16) == " switch-misspelt")
                found = finding.substr(finding.find(' ') + 1,
                                       finding.rfind(' ') - finding.find(' ') - 1);
        EXPECT_EQ(found, c.finding);
        EXPECT_EQ(Answer(settings, {"filter", "AV_FILTER"}), c.filter);
    }
    EXPECT_NE(Message(R"({"UseAvFilter": false})", "switch-misspelt")
                  .find("\"UseAvFilter\" (the same name in another case), which holds false"),
              std::string::npos);
}

TEST_F(KorvelLint, MasksMatchingEveryNameAgreeWithThePlugin) {
    struct Case {
        const char* mask;
        bool every;  // matches every name of at least one code unit ([!-~] holds an
                     // empty range, so it accepts every unit)
    };
    // A mask fails to match every name as soon as it demands something particular: "*.*" a dot,
    // "?" exactly one unit, "[!~]*" another start than a tilde, "*a*" an a.
    const Case cases[] = {
        {"*", true},    {"?*", true}, {"*?*", true},    {"**", true},   {"*?", true},
        {"*.*", false}, {"?", false}, {"[!~]*", false}, {"*a*", false}, {"[!-~]*", true},
    };
    // The empty name is left out because the finding speaks of names with at least one unit; "?*"
    // would fail on it and yet is meant to count as matching everything.
    const std::vector<std::string> check = CheckGeneratedNames(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const std::string member = std::string(R"("m": ")") + c.mask + R"(")";
        // The same mask is tried in the exclude list and then in the include list, as each has a
        // code of its own.
        const std::string excluding = WithLists(R"("p": "*.exe")", member);
        EXPECT_EQ(Reports(excluding, "mask-excludes-all"), c.every);
        EXPECT_EQ(Reports(WithLists(member, R"("t": "*.tmp")"), "mask-includes-all"), c.every);
        // The plug-in excludes every name exactly when the finding says so.
        bool all = true;
        // In a line such as "0[tab]1[tab]name" the exclude answer and its tab are the two units
        // from index 2.
        for (const std::string& line : SplitLines(Answer(excluding, check)))
            all = all && line.substr(2, 2) == "1\t";
        // This is checked in both directions. For a mask without the finding, the generated names
        // must hold at least one that it misses, so the test depends on their variety too.
        EXPECT_EQ(all, c.every);
    }
    // A mask that excludes every name has its own finding, not one per
    // include mask that it meets.
    EXPECT_FALSE(Reports(WithLists(R"("p": "*.exe")", R"("m": "*")"), "lists-overlap"));
}

TEST_F(KorvelLint, NamesInBothListsAgreeWithThePlugin) {
    struct Case {
        const char* include;
        const char* exclude;
        bool overlap;
    };
    const Case cases[] = {
        {"*.exe", "~*", true},     {"~*", "~*", true},
        {"*.do?", "*.doc", true},  {"a*", "*b", true},
        {"*.tar.*", "*.gz", true}, {"*.exe", "*.tmp", false},
        {"a*", "b*", false},       {"[!~]*", "~*", false},
        {"??", "???*", false},     {"*.[0-9]", "*.[a-z]", false},
    };
    const std::vector<std::string> check = CheckGeneratedNames();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.include) + " and " + c.exclude);
        const std::string settings = WithLists(std::string(R"("in": ")") + c.include + R"(")",
                                               std::string(R"("ex": ")") + c.exclude + R"(")");
        const std::string message = Message(settings, "lists-overlap");
        EXPECT_EQ(!message.empty(), c.overlap) << message;
        if (c.overlap) {
            // The example name is one the plug-in includes and excludes.
            const size_t open = message.find("such as \"") + 9;
            // The 9 units of the searched text were already added to the result, so a failed
            // search shows up as npos + 9 and not as npos.
            ASSERT_NE(open, std::string::npos + 9) << message;
            // The example name runs up to the next quotation mark, which assumes that it holds
            // none itself.
            const std::string name = message.substr(open, message.find('"', open) - open);
            EXPECT_EQ(Answer(settings, {"check", name}), "1\t1\t" + name + "\n");
        } else {
            // Where no overlap is reported, no generated name may be matched by both lists. This
            // is a sample, not a proof, but it would catch a missed overlap on the usual names.
            for (const std::string& line : SplitLines(Answer(settings, check)))
                EXPECT_NE(line.substr(0, 4), "1\t1\t") << line;
        }
    }
    EXPECT_NE(Message(WithLists(R"("a": "~*")", R"("b": "~*")"), "lists-overlap")
                  .find("is in the include list too"),
              std::string::npos);
}

TEST_F(KorvelLint, APairTooCostlyToCompareIsNamedInANote) {
    // The mask asks for 300 letters a with anything between them, and the second one for 301. A
    // name with 301 of them satisfies the first too, so the shadowing is real, and the length of
    // the masks makes it costly to establish.
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += "*a";
    // The second holds the first's names and one more a: it is shadowed,
    // but deciding so costs more than one pair may.
    const std::string settings =
        WithIncludeList(R"("wide": ")" + wide + R"(*", "narrow": ")" + wide + R"(*a*")");
    // Giving up must not turn into a claim: no shadowing is reported, and the note says that the
    // question was left open.
    EXPECT_FALSE(Reports(settings, "mask-shadowed"));
    const std::string message = Message(settings, "analysis-incomplete");
    EXPECT_NE(message.find("whether 1 mask of the include list is shadowed by another"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("cost more to compare than the bound of one pair"), std::string::npos)
        << message;
}

TEST_F(KorvelLint, AMaskTooWidelySharedToSearchForACoverIsNamedInANote) {
    // X*Z shares names with each of X10* ... X79*, which share none with
    // each other: too many neighbours to search for a cover together.
    std::string members = R"("wide": "X*Z")";
    // This makes 70 masks, above the bound of 64 quoted in the note. Their numbers differ in one
    // of two fixed places, so no name fits two of them, while a name such as "X10Z" fits one of
    // them and the wide mask.
    for (int i = 10; i < 80; ++i)
        members += ", \"m" + std::to_string(i) + "\": \"X" + std::to_string(i) + "*\"";
    const std::string settings = WithIncludeList(members);
    EXPECT_FALSE(Reports(settings, "mask-shadowed-together"));
    const std::string message = Message(settings, "analysis-incomplete");
    EXPECT_NE(message.find("did not search 1 mask of the include list for a cover by several "
                           "others together: each shares names with more than 64 others"),
              std::string::npos)
        << message;
}

TEST_F(KorvelLint, SchemaFindingsAgreeWithTheSettingsCallbacks) {
    // The example tree holds every setting of the example schema, each of
    // its kind.
    const std::string example = Korvel({"lint"}).out;
    // The schema flag is used without a settings file, so the built-in example is what gets
    // checked.
    const ProcessResult clean = Korvel({"lint", "--schema", KORVEL_EXAMPLE_SCHEMA});
    EXPECT_EQ(clean.exitStatus, 0) << clean.err;
    // The output must be the same text as without the schema, which shows both that the schema
    // adds no finding and that the other checks still run.
    EXPECT_EQ(clean.out, example);

    // A kind is a single word, or a list where several are allowed, as for Size. The setting
    // Actions is there so that its name, one letter away from Action, can be tried as a near miss
    // that the schema itself rules out.
    const std::string schema = WriteFile("schema.json", R"({"settings": {
        "Level": "int32", "Size": ["int32", "int64"], "FILTER_LIST\\AV_FILTER\\Scan": "bool",
        "FILTER_LIST\\AV_FILTER\\Depth": "int32", "FILTER_LIST\\AV_FILTER\\Action": "text",
        "FILTER_LIST\\AV_FILTER\\Actions": "text", "FILTER_LIST\\AV_FILTER\\Folder": "text",
        "FILTER_LIST\\AV_FILTER\\Deep\\Inner": "node"}})");
    struct Case {
        const char* members;  // of AV_FILTER, and Level and Size at the top
        const char* code;     // the one schema finding; "" for none
        std::vector<std::string> command;
        const char* answer;  // the plug-in's answer to command
    };
    // Wherever a finding is expected, the command shows the effect: the host gets the value it
    // passed in, such as 9 or "host". The last case has a wrong kind inside a deeper node, and its
    // command merely confirms that Depth is absent.
    const Case cases[] = {
        {R"("Scan": "yes")", "setting-wrong-kind", {"bool", "AV_FILTER\\Scan", "0"}, "0\n"},
        {R"("Scan": true)", "", {"bool", "AV_FILTER\\Scan", "0"}, "1\n"},
        {R"("Dept": 4)", "setting-misspelt", {"int", "AV_FILTER\\Depth", "9"}, "9\n"},
        // One finding, for the first near miss.
        {R"("Dept": 4, "depth": 5)", "setting-misspelt", {"int", "AV_FILTER\\Depth", "9"}, "9\n"},
        {R"("depth": 4)", "setting-misspelt", {"int", "AV_FILTER\\Depth", "9"}, "9\n"},
        {R"("Folder": 7)",
         "setting-wrong-kind",
         {"string", "AV_FILTER\\Folder", "d", "host"},
         "host\n"},
        // No near miss: the setting is there, the name is far, or the
        // schema names it as a setting of its own.
        {R"("Depth": 4, "Dept": 5)", "", {"int", "AV_FILTER\\Depth", "9"}, "4\n"},
        {R"("MaxDepthOfArchives": 4)", "", {"int", "AV_FILTER\\Depth", "9"}, "9\n"},
        {R"("Actions": "scan")", "", {"string", "AV_FILTER\\Action", "d", "host"}, "host\n"},
        {R"("Deep": {"Inner": []})", "setting-wrong-kind", {"int", "AV_FILTER\\Depth", "9"}, "9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        // Level and Size are present with allowed kinds in every tree, so the only schema finding
        // can come from the members of AV_FILTER.
        const std::string settings = std::string(R"({"Level": 2, "Size": {"$int64": 5}, )") +
                                     R"("FILTER_LIST": {"AV_FILTER": {)" + c.members + "}}}";
        std::vector<std::string> codes;
        for (const std::string& line :
             SplitLines(Korvel({"--settings", WriteFile("lint.json", settings), "lint", "--json",
                                "--schema", schema})
                            .out)) {
            const std::string code = nlohmann::json::parse(line)["code"];
            // The trees have no lists, so lint reports those as well; the prefix keeps the
            // findings on settings. It would also let the sentinel finding through, so none of the
            // values in the table may be one of the special ones.
            if (code.rfind("setting-", 0) == 0) codes.push_back(code);
        }
        EXPECT_EQ(codes, *c.code ? std::vector<std::string>{c.code} : std::vector<std::string>{});
        EXPECT_EQ(Answer(settings, c.command), c.answer);
    }
    // A text setting holding a number: the host keeps its own string.
    EXPECT_NE(Korvel({"--settings",
                      WriteFile("lint.json", R"({"FILTER_LIST": {"AV_FILTER": {"Folder": 7}}})"),
                      "lint", "--schema", schema})
                  .out.find("FILTER_LIST\\AV_FILTER\\Folder holds 7, kind 3 (32-bit integer), "
                            "where the schema expects kind 1 (text): a host reading "
                            "AV_FILTER\\Folder through the settings callbacks keeps its own "
                            "string [setting-wrong-kind]"),
              std::string::npos);
    // A setting in a node that no setting name reaches: no word of what a
    // host gets.
    const std::string other =
        Korvel({"--settings", WriteFile("lint.json", R"({"Other": {"Sub": {"Level": "2"}}})"),
                "lint", "--schema",
                WriteFile("other.json", R"({"settings": {"Other\\Sub\\Level": "int32"}})")})
            .out;
    // The code follows directly after the expected kind. In the two neighbouring checks a sentence
    // on what a host gets stands in between.
    EXPECT_NE(
        other.find("Other\\Sub\\Level holds \"2\", kind 1 (text), where the schema expects kind "
                   "3 (32-bit integer) [setting-wrong-kind]"),
        std::string::npos)
        << other;
    // A kind at the top: Level as text.
    EXPECT_NE(Korvel({"--settings", WriteFile("lint.json", R"({"Level": "2"})"), "lint", "--schema",
                      schema})
                  .out.find("Level holds \"2\", kind 1 (text), where the schema expects kind 3 "
                            "(32-bit integer): a host reading ROOT\\Level through the settings "
                            "callbacks gets its own default [setting-wrong-kind]"),
              std::string::npos);

    // A schema that cannot be read is a usage error, with nothing reported.
    const char* broken[][2] = {
        {"[]", "a schema is an object whose member \"settings\" is an object"},
        {R"({"settings": {"A": "boolean"}})", "the kind of \"A\" is \"boolean\""},
        {R"({"settings": {"\\A": "bool"}})", "is no tree path"},
        {R"({"settings": {"A": []}})", "\"A\" names no kind"},
        {"{", "not valid JSON"},
    };
    // Each entry pairs the content of a schema file with a part of the message it must lead to.
    for (const auto& b : broken) {
        SCOPED_TRACE(b[0]);
        const ProcessResult result = Korvel({"lint", "--schema", WriteFile("bad.json", b[0])});
        // Status 2 sets a wrong call apart from a tree with errors, which gives 1. Nothing may
        // reach standard output, where a reader would take it for the result of a finished run.
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(b[1]), std::string::npos) << result.err;
    }
}

TEST_F(KorvelLint, ListsAndMembersThatThePluginSkips) {
    const std::string asArray =
        R"({"FILTER_LIST": {"AV_FILTER": {"QXMT_SE_INCLUDE_LIST": ["*.exe"]}}})";
    // The plug-in does not read an array as a list, even when its elements are valid masks, so
    // "a.exe" is not included.
    EXPECT_TRUE(Reports(asArray, "list-not-a-node"));
    EXPECT_EQ(Answer(asArray, {"include", "a.exe"}), "0\n");
    const std::string nested = WithIncludeList(R"("n": ["*.js"], "o": {"p": "*.js"}, "q": 1)");
    // The first member starts at column 57. The text of "n" with its comma and blank takes 15
    // units and that of "o" takes 20, which gives 72 and 92. These are warnings only, so the
    // status is 0.
    EXPECT_EQ(Findings(nested, 0), (std::vector<std::string>{"1:57 warning member-not-a-mask",
                                                             "1:72 warning member-not-a-mask",
                                                             "1:92 warning member-not-a-mask"}));
    EXPECT_EQ(Answer(nested, {"include", "a.js"}), "0\n");
}

// A tree whose findings name other members: a broad mask that covers
// seven, one shadowed alone, a duplicate, and a switch that is no boolean.
const char kBroadTree[] = R"({
  "UseAVFilter": 0,
  "FILTER_LIST": {"AV_FILTER": {
    "QXMT_SE_INCLUDE_LIST": {
      "Binary": "*.bin",
      "A": "a*.bin", "B": "b*.bin", "C": "c*.bin", "D": "d*.bin",
      "E": "e*.bin", "F": "f*.bin", "G": "g*.bin",
      "Program": "*.exe", "Setup": "setup*.exe",
      "Again": "*.BIN",
      "Zip": "*.zip**"
    },
    "QXMT_SE_EXCLUDE_LIST": {"Thumbnails": "Thumbs.db"}
  }}
})";

// Adds what the tests of the output forms need: running lint with chosen flags on a named file,
// running the tool from inside the suite's folder, and reading JSON output back as objects. It
// inherits the helpers that judge single findings.
class KorvelLintReport : public KorvelLint {
  protected:
    // The file lies in the suite's folder and is passed by its full path, which is how it then
    // appears in the findings. The status is left to the caller, since many tests expect a
    // failure.
    static ProcessResult Lint(const std::string& settings, const std::vector<std::string>& flags,
                              const std::string& name = "report.json") {
        std::vector<std::string> arguments{"--settings", WriteFile(name, settings), "lint"};
        arguments.insert(arguments.end(), flags.begin(), flags.end());
        return Korvel(arguments);
    }

    // Runs the tool in the suite's folder, where a file is named by its name alone.
    static ProcessResult KorvelInFolder(const std::vector<std::string>& arguments) {
        // The path of the tool is made absolute before the folder changes, as a relative one would
        // no longer lead to it afterwards.
        const std::string tool = fs::absolute(KORVEL_TOOL_FILE).u8string();
        const fs::path before = fs::current_path();
        // The current folder belongs to the whole process, so it is set back right after the run;
        // later tests would otherwise resolve relative paths from here.
        fs::current_path(dir_);
        ProcessResult result = RunProcess(tool, arguments);
        fs::current_path(before);
        return result;
    }

    static std::vector<nlohmann::json> JsonFindings(const ProcessResult& result) {
        std::vector<nlohmann::json> findings;
        for (const std::string& line : SplitLines(result.out))
            findings.push_back(nlohmann::json::parse(line));
        return findings;
    }

    // "line:column code" of each JSON finding, in order.
    static std::vector<std::string> Positions(const std::vector<nlohmann::json>& findings) {
        std::vector<std::string> positions;
        for (const nlohmann::json& f : findings)
            positions.push_back(std::to_string(f.value("line", 0)) + ":" +
                                std::to_string(f.value("column", 0)) + " " +
                                f["code"].get<std::string>());
        return positions;
    }
};

TEST_F(KorvelLintReport, TextGroupsUnderTheMemberNamedAndMachineFormsKeepEachFinding) {
    const ProcessResult text = Lint(kBroadTree, {});
    EXPECT_EQ(text.exitStatus, 1);
    const std::string file = (dir_ / "report.json").u8string();
    const std::vector<std::string> lines = SplitLines(text.out);
    // Each entry is only the start of a line, so two messages are left out. The group stands at
    // the position of the mask that shadows, 5:7, and lists the first five of the seven below it.
    // Setup is alone under its mask and so keeps a finding of its own, with the other mask as a
    // related line.
    const std::vector<std::string> expected = {
        file + ":2:3: error: ",  // switch-not-bool, its message
        file +
            ":5:7: warning: mask \"*.bin\" (member \"Binary\") shadows 7 masks: every name "
            "they match it matches too, so they change no answer [mask-shadowed]",
        "  " + file + ":6:7: mask \"a*.bin\" (member \"A\")",
        "  " + file + ":6:22: mask \"b*.bin\" (member \"B\")",
        "  " + file + ":6:37: mask \"c*.bin\" (member \"C\")",
        "  " + file + ":6:52: mask \"d*.bin\" (member \"D\")",
        "  " + file + ":7:7: mask \"e*.bin\" (member \"E\")",
        "  and 2 more (korvel help lint mask-shadowed)",
        file +
            ":8:27: warning: every name that mask \"setup*.exe\" (member \"Setup\") matches "
            "is matched by mask \"*.exe\" (member \"Program\") too: it changes no answer "
            "[mask-shadowed]",
        "  " + file + ":8:7: related: mask \"*.exe\" (member \"Program\")",
        file +
            ":9:7: warning: mask \"*.BIN\" (member \"Again\") is the same after "
            "upper-casing as mask \"*.bin\" (member \"Binary\"): it changes no answer "
            "[mask-duplicate]",
        "  " + file + ":5:7: related: mask \"*.bin\" (member \"Binary\")",
        file + ":10:7: note: ",  // mask-trailing-stars
    };
    ASSERT_EQ(lines.size(), expected.size()) << text.out;
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]) << i;
    // Every finding counts in the summary, grouped or not.
    EXPECT_EQ(text.err, file + ": 1 error, 9 warnings, 1 note\n");

    // JSON: each shadowed mask a finding of its own with the member it names.
    const ProcessResult json = Lint(kBroadTree, {"--format", "json"});
    EXPECT_EQ(json.exitStatus, 1);
    EXPECT_EQ(json.err, "");
    const std::vector<nlohmann::json> findings = JsonFindings(json);
    // One error, nine warnings and one note: the machine form does not fold the seven shadowed
    // masks into one.
    ASSERT_EQ(findings.size(), 11u);
    size_t underBinary = 0;
    for (const nlohmann::json& f : findings) {
        // Findings about a single member, here the switch and the trailing stars, name no other
        // one.
        if (!f.contains("related")) continue;
        const nlohmann::json& related = f["related"];
        const std::string member = related["path"];
        if (member == "FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST\\Binary") {
            ++underBinary;
            EXPECT_EQ(related["line"], 5);
            EXPECT_EQ(related["column"], 7);
            EXPECT_EQ(related["mask"], "*.bin");
        } else {
            EXPECT_EQ(member, "FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST\\Program");
            EXPECT_EQ(f["mask"], "setup*.exe");
            EXPECT_EQ(related["mask"], "*.exe");
        }
    }
    EXPECT_EQ(underBinary, 8u);  // seven shadowed, one duplicate

    // A group from two findings on, the first five listed; one alone is no
    // group. An empty mask is named as one.
    struct Size {
        int shadowed;
        std::vector<std::string> lines;  // how each line starts
    };
    const std::string list = (dir_ / "sizes.json").u8string();
    // The columns follow from the text of WithIncludeList, whose first member is at 57. The text
    // of "a" takes 9 units with its comma and blank, which puts "b" at 66; that of "P" takes 14,
    // which puts "m0" at 71. From two masks on, the heading moves to the covering mask at 57.
    const Size sizes[] = {
        {0,
         {list + ":1:66: warning: mask \"\" (member \"b\") is the same",
          "  " + list + ":1:57: related: mask \"\" (member \"a\")"}},
        {1,
         {list + ":1:71: warning: every name that mask \"m0*.exe\" (member \"m0\")",
          "  " + list + ":1:57: related: mask \"*.exe\" (member \"P\")"}},
        {2,
         {list + ":1:57: warning: mask \"*.exe\" (member \"P\") shadows 2 masks", "  " + list,
          "  " + list}},
        {5,
         {list + ":1:57: warning: mask \"*.exe\" (member \"P\") shadows 5 masks", "  " + list,
          "  " + list, "  " + list, "  " + list, "  " + list}},
        {6,
         {list + ":1:57: warning: mask \"*.exe\" (member \"P\") shadows 6 masks", "  " + list,
          "  " + list, "  " + list, "  " + list, "  " + list,
          "  and 1 more (korvel help lint mask-shadowed)"}},
    };
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.shadowed);
        // The size 0 stands for another case, two equal empty masks, which give a duplicate and no
        // shadowing.
        std::string members = size.shadowed ? R"("P": "*.exe")" : R"("a": "", "b": "")";
        for (int i = 0; i < size.shadowed; ++i)
            members += ", \"m" + std::to_string(i) + "\": \"m" + std::to_string(i) + "*.exe\"";
        const ProcessResult result = Lint(WithIncludeList(members), {}, "sizes.json");
        const std::vector<std::string> got = SplitLines(result.out);
        ASSERT_EQ(got.size(), size.lines.size()) << result.out;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].substr(0, size.lines[i].size()), size.lines[i]) << result.out;
        // That case still has one warning, hence the lower bound of 1. For the other sizes each
        // shadowed mask counts, also the sixth one, which the text only sums up.
        EXPECT_EQ(result.err, list + ": 0 errors, " + std::to_string(std::max(size.shadowed, 1)) +
                                  (size.shadowed > 1 ? " warnings" : " warning") + ", 0 notes\n");
    }
}

TEST_F(KorvelLintReport, OneSpellingOfTreePaths) {
    // Three kinds of finding in one tree: a switch that is text, a pair equal after upper-casing,
    // and 300 more masks of 7 units and a semicolon, 2,400 units in all, which take the joined
    // text past its limit.
    const ProcessResult json = Lint(WithIncludeList(
                                        std::string(R"("P": "*.exe", "Q": "*.EXE")") +
                                            [] {
                                                std::string members;
                                                for (int i = 0; i < 300; ++i)
                                                    members += ", \"m" + std::to_string(i) +
                                                               "\": \"*.e" +
                                                               std::to_string(1000 + i) + "\"";
                                                return members;
                                            }(),
                                        R"("UseAVFilter": "no", )"),
                                    {"--json"});
    std::set<std::string> codes;
    for (const nlohmann::json& f : JsonFindings(json)) {
        codes.insert(f["code"].get<std::string>());
        if (f["code"] == "joined-text-long") {
            EXPECT_FALSE(f.contains("path")) << f;  // the tree as a whole
            continue;
        }
        const std::string path = f["path"];
        // A path starts with the name of a member, never with a separator, so that paths from
        // different checks can be compared as plain text.
        EXPECT_FALSE(path.empty() || path[0] == '\\') << f;
        if (f.contains("related")) {
            EXPECT_NE(f["related"]["path"].get<std::string>()[0], '\\');
        }
    }
    EXPECT_EQ(codes,
              (std::set<std::string>{"switch-not-bool", "mask-duplicate", "joined-text-long"}));
    // The members at the top: the same tree as settings and as an update.
    const std::string top =
        WriteFile("update.json", R"({"QXMT_SE_TIME_LIMIT": 0, "UseAvFilter": 0})");
    // Keyed by code, so a later finding with the same code would replace an earlier one. That
    // suits this test, which looks at one finding for each of three codes.
    std::map<std::string, nlohmann::json> byCode;
    for (const nlohmann::json& f :
         JsonFindings(Korvel({"--settings", top, "lint", "--json", "--update", top})))
        byCode[f["code"]] = f;
    // The path names the setting as the plug-in expects it, not the spelling found in the tree,
    // which has a small v.
    EXPECT_EQ(byCode["switch-misspelt"]["path"], "UseAVFilter");
    EXPECT_EQ(byCode["update-would-be-ignored"]["path"], "QXMT_SE_TIME_LIMIT");
    const nlohmann::json& ignored = byCode["update-ignored"];
    EXPECT_EQ(ignored["path"], "QXMT_SE_TIME_LIMIT");
    EXPECT_EQ(ignored["line"], 1);
    EXPECT_EQ(ignored["column"], 2);
}

// The members SARIF 2.1.0 requires of a log and of what lint puts into it,
// one by one: no Debian package ships the standard's JSON schema.
void CheckSarifLog(const nlohmann::json& log, const std::vector<nlohmann::json>& findings) {
    // The helper returns nothing because fatal checks of GoogleTest can only stand in such
    // functions. They leave this function alone, not the test that called it.
    const std::set<std::string> levels{"none", "note", "warning", "error"};
    ASSERT_TRUE(log.is_object());
    EXPECT_EQ(log["version"], "2.1.0");
    EXPECT_EQ(log["$schema"], "https://json.schemastore.org/sarif-2.1.0.json");
    ASSERT_TRUE(log["runs"].is_array());
    ASSERT_EQ(log["runs"].size(), 1u);
    const nlohmann::json& run = log["runs"][0];
    const nlohmann::json& driver = run["tool"]["driver"];
    EXPECT_TRUE(driver["name"].is_string() && !driver["name"].get<std::string>().empty());
    // SARIF lets a log say in which unit its columns are counted, and these are the two values the
    // standard knows.
    EXPECT_TRUE(run["columnKind"] == "unicodeCodePoints" || run["columnKind"] == "utf16CodeUnits");
    ASSERT_TRUE(driver["rules"].is_array());
    std::vector<std::string> ruleIds;
    for (const nlohmann::json& rule : driver["rules"]) {
        ruleIds.push_back(rule["id"]);
        for (const char* text : {"shortDescription", "fullDescription", "help"})
            EXPECT_TRUE(rule[text]["text"].is_string() &&
                        !rule[text]["text"].get<std::string>().empty())
                << rule;
        EXPECT_EQ(levels.count(rule["defaultConfiguration"]["level"]), 1u) << rule;
    }
    // Putting the identifiers into a set drops repeated ones, so equal sizes mean that no rule is
    // listed twice.
    EXPECT_EQ(std::set<std::string>(ruleIds.begin(), ruleIds.end()).size(), ruleIds.size());
    const nlohmann::json& results = run["results"];
    ASSERT_TRUE(results.is_array());
    // Results and findings are compared pairwise by index, so both runs must report the same
    // number in the same order.
    ASSERT_EQ(results.size(), findings.size());
    // A line of 0 stands for a finding without a position. SARIF counts lines from 1, so the
    // region has to be left out then rather than filled with zeros.
    auto checkLocation = [](const nlohmann::json& location, const std::string& file, int line,
                            int column) {
        const nlohmann::json& physical = location["physicalLocation"];
        EXPECT_EQ(physical["artifactLocation"]["uri"], file);
        if (line == 0) {
            EXPECT_FALSE(physical.contains("region")) << location;
            return;
        }
        EXPECT_EQ(physical["region"]["startLine"], line);
        EXPECT_EQ(physical["region"]["startColumn"], column);
    };
    for (size_t i = 0; i < results.size(); ++i) {
        const nlohmann::json& result = results[i];
        const nlohmann::json& finding = findings[i];
        SCOPED_TRACE(finding.dump());
        EXPECT_EQ(result["ruleId"], finding["code"]);
        // A result refers to its rule twice, by identifier and by index into the list of rules.
        // The index is checked against the size before it is used, and then both must lead to the
        // same rule.
        const size_t index = result["ruleIndex"];
        ASSERT_LT(index, ruleIds.size());
        EXPECT_EQ(ruleIds[index], finding["code"]);
        EXPECT_EQ(result["level"], finding["severity"]);
        EXPECT_EQ(result["message"]["text"], finding["message"]);
        ASSERT_EQ(result["locations"].size(), 1u);
        // The file is expected under its bare name, so the log must come from a run inside the
        // folder of the file.
        checkLocation(result["locations"][0], "report.json", finding.value("line", 0),
                      finding.value("column", 0));
        if (finding.contains("path")) {
            EXPECT_EQ(result["locations"][0]["logicalLocations"][0]["fullyQualifiedName"],
                      finding["path"]);
        }
        if (!finding.contains("related")) {
            EXPECT_FALSE(result.contains("relatedLocations"));
            continue;
        }
        ASSERT_EQ(result["relatedLocations"].size(), 1u);
        const nlohmann::json& related = result["relatedLocations"][0];
        EXPECT_TRUE(related["id"].is_number_unsigned());
        EXPECT_FALSE(related["message"]["text"].get<std::string>().empty());
        checkLocation(related, "report.json", finding["related"].value("line", 0),
                      finding["related"].value("column", 0));
        EXPECT_EQ(related["logicalLocations"][0]["fullyQualifiedName"], finding["related"]["path"]);
    }
}

TEST_F(KorvelLintReport, SarifAndGithubCarryEveryFindingAsTheirStandardsSay) {
    // Run where the file is, so that its URI is the relative "report.json".
    const std::vector<nlohmann::json> findings = JsonFindings(Lint(kBroadTree, {"--json"}));
    WriteFile("report.json", kBroadTree);
    // The JSON findings come from a run with the full path and these two from runs with the bare
    // name. They can still be compared because the file is checked separately and not taken from
    // the findings.
    const ProcessResult sarif =
        KorvelInFolder({"--settings", "report.json", "lint", "--format=sarif"});
    const ProcessResult github =
        KorvelInFolder({"--settings", "report.json", "lint", "--format=github"});
    EXPECT_EQ(sarif.exitStatus, 1);
    EXPECT_EQ(sarif.err, "");
    CheckSarifLog(nlohmann::json::parse(sarif.out), findings);

    EXPECT_EQ(github.exitStatus, 1);
    EXPECT_EQ(github.err, "report.json: 1 error, 9 warnings, 1 note\n");
    const std::vector<std::string> lines = SplitLines(github.out);
    ASSERT_EQ(lines.size(), findings.size());
    // GitHub's workflow commands have no word "note"; the lowest of the three levels used here is
    // called notice.
    const std::map<std::string, std::string> command{
        {"error", "error"}, {"warning", "warning"}, {"note", "notice"}};
    for (size_t i = 0; i < lines.size(); ++i) {
        const nlohmann::json& f = findings[i];
        // Line and column are read without a default, which is possible because every finding on
        // this tree has a position.
        std::string expected = "::" + command.at(f["severity"]) +
                               " file=report.json,line=" + std::to_string(f["line"].get<int>()) +
                               ",col=" + std::to_string(f["column"].get<int>()) +
                               ",title=" + f["code"].get<std::string>() +
                               "::" + f["message"].get<std::string>();
        // A workflow command has no field for a second location, so the related member is appended
        // to the message, with its position, its mask and the last part of its path.
        if (f.contains("related"))
            expected +=
                " (related: report.json:" + std::to_string(f["related"]["line"].get<int>()) + ":" +
                std::to_string(f["related"]["column"].get<int>()) + ": mask \"" +
                f["related"]["mask"].get<std::string>() + "\" (member \"" +
                f["related"]["path"].get<std::string>().substr(
                    f["related"]["path"].get<std::string>().rfind('\\') + 1) +
                "\"))";
        EXPECT_EQ(lines[i], expected);
    }

    // What the commands cannot hold is encoded: "%", line breaks, and in
    // properties ":" and ","; a position-less finding has neither line nor
    // col. The file's URI is percent-encoded.
#ifdef _WIN32
    const std::string odd = "odd, 100% a.json";  // no ":" in a Windows file name
#else
    const std::string odd = "odd, 100%: a.json";
#endif
    // The tree has an include list with one mask and no exclude list, so of the two selected codes
    // only the missing list is reported. It has no position.
    const ProcessResult encoded =
        Lint(R"({"FILTER_LIST": {"AV_FILTER": {"QXMT_SE_INCLUDE_LIST": {"p": "100%*"}}}})",
             {"--format", "github", "--select", "list-missing,mask-shadowed"}, odd);
    const std::string file = (dir_ / odd).u8string();
    // The expected name is escaped here by the rules for properties, over the full path, so a
    // colon after a drive letter is covered as well. The message keeps its colon, as the expected
    // line shows.
    std::string escapedFile;
    for (const char c : file)
        escapedFile += c == ',' ? "%2C" : c == ':' ? "%3A" : c == '%' ? "%25" : std::string(1, c);
    EXPECT_EQ(SplitLines(encoded.out),
              std::vector<std::string>{"::warning file=" + escapedFile +
                                       ",title=list-missing::no node at "
                                       "FILTER_LIST\\AV_FILTER\\QXMT_SE_EXCLUDE_LIST: the plug-in "
                                       "reads no exclude list, so no file name is excluded"});
    // In the message a percent sign must be encoded too, or the reader of the command would take
    // it for the start of an escape. "100%*x" therefore appears as "100%25*x".
    const ProcessResult percent = Lint(WithIncludeList(R"("p": "100%*", "q": "100%*x")"),
                                       {"--format", "github"}, "percent.json");
    EXPECT_NE(percent.out.find("mask \"100%25*x\" (member \"q\")"), std::string::npos)
        << percent.out;
    // A URI keeps the unreserved units and "/", encodes the others, and
    // names the file.
    const std::string named = "AZaz09-._~ %,#.json";
    const nlohmann::json namedSarif = nlohmann::json::parse(
        Lint("{}", {"--format", "sarif", "--select", "list-missing"}, named).out);
    const std::string uri = namedSarif["runs"][0]["results"][0]["locations"][0]["physicalLocation"]
                                      ["artifactLocation"]["uri"];
    // The letters, digits and the marks "-._~" stay as they are; the blank, the percent sign, the
    // comma and the number sign become 20, 25, 2C and 23 in hexadecimal.
    const std::string suffix = "/AZaz09-._~%20%25%2C%23.json";
    // The smaller of the two sizes is subtracted, so a URI shorter than the suffix is compared
    // whole instead of wrapping the index below zero.
    EXPECT_EQ(uri.substr(uri.size() - std::min(uri.size(), suffix.size())), suffix) << uri;
    // Undoes the encoding to get back to a path: the two digits after a percent sign are read as
    // one byte, so "%20" gives a blank, and the index skips them.
    std::string decoded;
    for (size_t i = 0; i < uri.size(); ++i)
        if (uri[i] == '%') {
            decoded += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += uri[i];
        }
#ifdef _WIN32
    // A Windows path starts with a drive letter, so the prefix with its three slashes, 8 units in
    // all, is cut off to leave a usable path.
    EXPECT_EQ(decoded.rfind("file:///", 0), 0u) << uri;
    decoded.erase(0, 8);
#endif
    // Asks the file system whether both paths lead to the same file, so differences in spelling do
    // not matter. The file has to exist for this, and Lint has written it.
    EXPECT_TRUE(fs::equivalent(fs::u8path(decoded), dir_ / fs::u8path(named))) << uri;
    // Standard input has no URI, only a description.
    const nlohmann::json fromInput =
        nlohmann::json::parse(Korvel({"--settings", "-", "lint", "--format", "sarif"}, "{}").out);
    const nlohmann::json& artifact =
        fromInput["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"];
    EXPECT_FALSE(artifact.contains("uri"));
    EXPECT_EQ(artifact["description"]["text"], "standard input");
}

TEST_F(KorvelLintReport, GatingFlagsChooseWhatIsShownAndWhatFails) {
    // kBroadTree: 1 error (switch-not-bool), 9 warnings (8 mask-shadowed, 1
    // mask-duplicate), 1 note (mask-trailing-stars).
    struct Case {
        std::vector<std::string> flags;
        std::set<std::string> codes;  // shown
        int status;
    };
    // An ignored code stays hidden even if it is selected too, as the fourth case shows. The limit
    // on warnings is the highest number allowed: with nine shown, 9 passes and 8 fails. A hidden
    // error does not fail the run, so leaving out the switch finding turns the status to 0.
    const Case cases[] = {
        {{}, {"switch-not-bool", "mask-shadowed", "mask-duplicate", "mask-trailing-stars"}, 1},
        {{"--select", "mask-duplicate,mask-trailing-stars"},
         {"mask-duplicate", "mask-trailing-stars"},
         0},
        {{"--ignore", "switch-not-bool"},
         {"mask-shadowed", "mask-duplicate", "mask-trailing-stars"},
         0},
        {{"--select", "switch-not-bool,mask-duplicate", "--ignore", "switch-not-bool"},
         {"mask-duplicate"},
         0},
        {{"--severity", "warning"}, {"switch-not-bool", "mask-shadowed", "mask-duplicate"}, 1},
        {{"--severity=error"}, {"switch-not-bool"}, 1},
        {{"--ignore", "switch-not-bool", "--max-warnings", "9"},
         {"mask-shadowed", "mask-duplicate", "mask-trailing-stars"},
         0},
        {{"--ignore", "switch-not-bool", "--max-warnings", "8"},
         {"mask-shadowed", "mask-duplicate", "mask-trailing-stars"},
         1},
        // Only the warnings shown count.
        {{"--select", "mask-duplicate", "--max-warnings", "1"}, {"mask-duplicate"}, 0},
        {{"--select", "mask-duplicate", "--max-warnings", "0"}, {"mask-duplicate"}, 1},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& flag : c.flags) trace += flag + " ";
        SCOPED_TRACE(trace);
        std::vector<std::string> flags = c.flags;
        flags.push_back("--json");
        const ProcessResult result = Lint(kBroadTree, flags);
        EXPECT_EQ(result.exitStatus, c.status);
        std::set<std::string> codes;
        for (const nlohmann::json& f : JsonFindings(result)) codes.insert(f["code"]);
        EXPECT_EQ(codes, c.codes);
        // A status of 1 without the switch error among the codes shown can only come from the
        // limit on warnings, and just then the message on standard error must say so.
        const bool gated = c.status == 1 && !c.codes.count("switch-not-bool");
        EXPECT_EQ(result.err.find("more than --max-warnings") != std::string::npos, gated)
            << result.err;
    }
    // The text summary tells what the flags hid.
    EXPECT_EQ(Lint(kBroadTree, {"--severity", "error"}).err,
              (dir_ / "report.json").u8string() +
                  ": 1 error, 0 warnings, 0 notes (10 more not "
                  "shown)\n");

    // Unknown codes and words, an empty entry after a comma, numbers out of range, two flags that
    // contradict each other and a baseline file that does not exist. Each is turned down before
    // anything is reported.
    const std::vector<std::vector<std::string>> refused = {
        {"--select", "mask-shadowd"},
        {"--ignore", "mask-shadowed,"},
        {"--severity", "info"},
        {"--max-warnings", "-1"},
        {"--max-warnings", "x"},
        {"--max-warnings", "1000000000"},
        {"--format", "xml"},
        {"--json", "--format", "text"},
        {"--baseline", (dir_ / "none.json").u8string()},
    };
    for (const std::vector<std::string>& flags : refused) {
        SCOPED_TRACE(flags[0] + " " + flags.back());
        const ProcessResult result = Lint(kBroadTree, flags);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("korvel: lint: ", 0), 0u) << result.err;
    }
    // Naming the same form twice is no contradiction, unlike the pair of JSON and text above.
    EXPECT_EQ(Lint(kBroadTree, {"--json", "--format", "json"}).out,
              Lint(kBroadTree, {"--json"}).out);
    // The largest limit accepted, one below the value refused above. The status is 1 all the same,
    // and the missing message shows that the limit is not the cause.
    const ProcessResult most = Lint(kBroadTree, {"--max-warnings", "999999999"});
    EXPECT_EQ(most.exitStatus, 1);  // its error
    EXPECT_EQ(most.err.find("more than"), std::string::npos) << most.err;
}

TEST_F(KorvelLintReport, BaselineHidesKnownFindingsByCodePathAndMasks) {
    // A baseline is simply the JSON output of an earlier run, stored in a file.
    const std::string known = WriteFile("known.json", Lint(kBroadTree, {"--json"}).out);
    // The same findings, moved down by new members above them: none is new.
    std::string moved = kBroadTree;
    // Adds a line before the first member, which moves every list finding down by one. The new
    // mask "*.doc" has nothing to do with the others and brings no finding of its own.
    moved.replace(moved.find("\"Binary\""), 0, "\"Doc\": \"*.doc\",\n      ");
    const ProcessResult same = Lint(moved, {"--json", "--baseline", known});
    // Known findings do not fail the run either: the switch error is still in the tree, yet the
    // status is 0.
    EXPECT_EQ(same.exitStatus, 0);
    EXPECT_EQ(same.out, "");

    // A changed mask is a new finding, and so is a new one; what was fixed
    // leaves nothing.
    std::string changed = kBroadTree;
    // Each edit replaces as many units as the old text has: 10 for the mask, 16 for the switch
    // with its value, and none for the last, which only inserts. The first leaves Setup shadowed
    // by "*.exe" under a new mask, the second removes the error, and the third adds one more mask
    // under "*.bin".
    changed.replace(changed.find("setup*.exe"), 10, "inst*.exe");
    changed.replace(changed.find("\"UseAVFilter\": 0"), 16, "\"UseAVFilter\": false");
    changed.replace(changed.find("\"Again\""), 0, "\"H\": \"h*.bin\", ");
    const ProcessResult result = Lint(changed, {"--json", "--baseline=" + known});
    EXPECT_EQ(result.exitStatus, 0);
    std::vector<std::string> shown;
    for (const nlohmann::json& f : JsonFindings(result))
        shown.push_back(f["code"].get<std::string>() + " " + f["mask"].get<std::string>());
    // Both masks are shown although the code, and for the first also the path, is already in the
    // baseline: the mask is part of what makes a finding known.
    EXPECT_EQ(shown, (std::vector<std::string>{"mask-shadowed inst*.exe", "mask-shadowed h*.bin"}));

    // Each known finding stands for one: the tree linted as settings and as
    // an update from another file shows its list findings once more.
    const ProcessResult twice =
        Korvel({"--settings", WriteFile("report.json", kBroadTree), "lint", "--json", "--baseline",
                known, "--update", WriteFile("copy.json", kBroadTree)});
    // The baseline has 8 shadowed masks, 1 duplicate and 1 note on the lists. The settings use
    // these up, so the copy shows the same 10 again, and its missing time limit adds the eleventh.
    std::vector<std::string> again;
    for (const nlohmann::json& f : JsonFindings(twice)) again.push_back(f["code"]);
    EXPECT_EQ(again.size(), 11u);  // the list findings of copy.json and its update-ignored
    EXPECT_EQ(std::count(again.begin(), again.end(), "update-ignored"), 1);

    // The first line is accepted as an object with a code; the second is an array. The message
    // must therefore count lines and name the second.
    const std::string bad = WriteFile("bad.json", "{\"code\": \"mask-shadowed\"}\n[1]\n");
    const ProcessResult refused = Lint(kBroadTree, {"--baseline", bad});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.err.find("bad.json: line 2: not a finding"), std::string::npos)
        << refused.err;
}

TEST_F(KorvelLintReport, UpdateFindingsOncePerTreeEachNamingItsFile) {
    const std::string settings = WriteFile("report.json", kBroadTree);
    const std::string update =
        WriteFile("update.json",
                  "{\"QXMT_SE_TIME_LIMIT\": 30,\n \"FILTER_LIST\": {\"AV_FILTER\": "
                  "{\"QXMT_SE_INCLUDE_LIST\": [], \"QXMT_SE_EXCLUDE_LIST\": {}}}}");
    // Counts findings by the file they name. The update has a valid time limit, so its one finding
    // is the include list written as an array.
    std::map<std::string, size_t> perFile;
    for (const nlohmann::json& f :
         JsonFindings(Korvel({"--settings", settings, "lint", "--json", "--update", update})))
        ++perFile[f["file"]];
    EXPECT_EQ(perFile, (std::map<std::string, size_t>{{settings, 11}, {update, 1}}));

    // One file as settings and as update, under two spellings of its name:
    // each finding once, and the update's own finding.
    const ProcessResult one =
        KorvelInFolder({"--settings", "report.json", "lint", "--update", settings, "--json"});
    // Eleven findings on the tree and one on its use as an update. If the two spellings were taken
    // for two files, the findings on the lists would appear twice.
    std::vector<std::string> lines = SplitLines(one.out);
    EXPECT_EQ(lines.size(), 12u) << one.out;
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size());
    // The file is named as the settings flag spelt it, not by the full path given to the update
    // flag.
    for (const nlohmann::json& f : JsonFindings(one)) EXPECT_EQ(f["file"], "report.json");
    EXPECT_NE(one.out.find("\"code\":\"update-ignored\""), std::string::npos);
    const ProcessResult text = Korvel({"--settings", settings, "lint", "--update", settings});
    // The second error is the ignored update; the warnings and the note keep their numbers, so
    // nothing was counted twice.
    EXPECT_EQ(text.err, settings + ": 2 errors, 9 warnings, 1 note\n");
}

TEST_F(KorvelLintReport, AFileThatCannotBeLoadedIsAFindingInEveryForm) {
    const std::string broken = WriteFile("broken.json", "{\n  \"a\": 1.5}");
    const std::string update = WriteFile("update.json", R"({"QXMT_SE_TIME_LIMIT": 0})");
    for (const char* format : {"text", "json", "sarif", "github"}) {
        SCOPED_TRACE(format);
        // Whatever the flags hide, and with the other file still linted.
        const ProcessResult result = Korvel({"--settings", broken, "lint", "--format", format,
                                             "--select", "update-ignored", "--update", update});
        // A file that cannot be loaded gives 2, even though the ignored update alone would give 1.
        EXPECT_EQ(result.exitStatus, 2);
        if (std::string(format) == "text") {
            EXPECT_EQ(result.out.rfind(broken + ":2:8: error: number 1.5", 0), 0u) << result.out;
            EXPECT_NE(result.out.find(update + ":1:2: error: "), std::string::npos) << result.out;
        } else if (std::string(format) == "json") {
            const std::vector<nlohmann::json> findings = JsonFindings(result);
            // The unreadable settings come first although their code is not selected, and the
            // update is linted all the same.
            ASSERT_EQ(findings.size(), 2u);
            EXPECT_EQ(findings[0]["code"], "file-not-loaded");
            EXPECT_EQ(findings[0]["file"], broken);
            EXPECT_EQ(findings[0]["line"], 2);
            EXPECT_EQ(findings[0]["column"], 8);
            EXPECT_FALSE(findings[0].contains("path"));
            EXPECT_EQ(findings[1]["code"], "update-ignored");
        } else if (std::string(format) == "sarif") {
            const nlohmann::json log = nlohmann::json::parse(result.out);
            const nlohmann::json& results = log["runs"][0]["results"];
            ASSERT_EQ(results.size(), 2u);
            EXPECT_EQ(results[0]["ruleId"], "file-not-loaded");
            EXPECT_EQ(results[0]["locations"][0]["physicalLocation"]["region"]["startLine"], 2);
            EXPECT_EQ(results[1]["locations"][0]["physicalLocation"]["region"]["startLine"], 1);
        } else {
            // The first line must be the error on the file itself; its properties are checked
            // next.
            EXPECT_EQ(SplitLines(result.out)[0].rfind("::error file=", 0), 0u);
            EXPECT_NE(result.out.find(",line=2,col=8,title=file-not-loaded::number 1.5"),
                      std::string::npos)
                << result.out;
        }
    }
    const ProcessResult missing = Korvel({"--settings", (dir_ / "none.json").u8string(), "lint"});
    // A file that is missing has no line to point at, so the severity follows the name directly.
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_NE(missing.out.find(": error: cannot read the settings file"), std::string::npos)
        << missing.out;
}

TEST_F(KorvelLintReport, HelpListsEveryCodeWithItsSeverityAndExplainsEach) {
    const ProcessResult help = Korvel({"help", "lint"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.rfind("Usage: korvel lint [--format FORMAT] [--json] [--select CODES]", 0),
              0u)
        << help.out;
    std::map<std::string, std::string> listed;  // code: severity
    // The usage text also has indented lines for its flags. Reading starts only at the heading
    // that begins with "Codes", and from there on every line indented by two blanks with at least
    // two words is taken for a code and its severity.
    bool inCodes = false;
    for (const std::string& line : SplitLines(help.out)) {
        if (line.rfind("Codes", 0) == 0) inCodes = true;
        std::istringstream words(line);
        std::string code;
        std::string severity;
        if (inCodes && line.rfind("  ", 0) == 0 && words >> code >> severity) {
            EXPECT_LE(line.size(), 80u) << line;
            listed[code] = severity;
        }
    }
    // The codes that findings carry are listed, with their severity.
    for (const std::string& settings : {std::string(kBroadTree), std::string("{\"a\": 1.5}"),
                                        std::string(R"({"UseAVFilter": 1})")}) {
        const ProcessResult linted = Lint(settings, {"--json"});
        for (const nlohmann::json& f : JsonFindings(linted)) {
            // The check has to come first, as looking up an absent code in the map would add an
            // empty entry, which the loop below would then ask help for.
            ASSERT_EQ(listed.count(f["code"]), 1u) << f;
            EXPECT_EQ(listed[f["code"]], f["severity"]) << f;
        }
    }
    // A lower bound rather than the exact number, so that a new check does not break the test
    // while an empty or cut-off list does.
    EXPECT_GE(listed.size(), 16u);
    for (const auto& [code, severity] : listed) {
        SCOPED_TRACE(code);
        // Each code goes back to the tool as an argument, which ties the list to the explanations:
        // a code listed without one fails here.
        const ProcessResult one = Korvel({"help", "lint", code});
        EXPECT_EQ(one.exitStatus, 0);
        EXPECT_EQ(one.out.rfind(code + " (" + severity + "): ", 0), 0u) << one.out;
        EXPECT_NE(one.out.find("\nExample:\n  "), std::string::npos) << one.out;
        // Explanation and example indented, every line of them.
        const std::vector<std::string> lines = SplitLines(one.out);
        // The heading line with code and severity is skipped, as it alone is not indented. Empty
        // lines and the word that introduces the example are the other exceptions.
        for (size_t i = 1; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].empty() || lines[i] == "Example:" || lines[i].rfind("  ", 0) == 0)
                << lines[i];
    }
    for (const std::vector<std::string>& refused :
         {std::vector<std::string>{"help", "lint", "no-such-code"},
          std::vector<std::string>{"help", "match", "mask-shadowed"}}) {
        // One command asks for a code that lint does not have, the other for a code under a
        // command that has none. The second word decides which message to expect.
        const ProcessResult result = Korvel(refused);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(refused[1] == "lint" ? "no code 'no-such-code'" : "only lint's"),
                  std::string::npos)
            << result.err;
    }
}

TEST_F(KorvelLint, UnreadableFilesAndUsageErrors) {
    const std::string broken = WriteFile("broken.json", "{\n  \"a\": 1.5}");
    ProcessResult result = Korvel({"--settings", broken, "lint"});
    EXPECT_EQ(result.exitStatus, 2);
    // The position is that of the number and not of its member, as in the other output forms.
    EXPECT_EQ(result.out.rfind(broken + ":2:8: error: number 1.5", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("[file-not-loaded]"), std::string::npos) << result.out;

    // The settings are the built-in example here, so the failure can only come from the update
    // file.
    result = Korvel({"lint", "--update", (dir_ / "no-such.json").u8string()});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.out.find("cannot read the settings file"), std::string::npos) << result.out;

    result = Korvel({"lint", "--fix"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("unknown flag '--fix'"), std::string::npos) << result.err;

    // Standard input can be read to its end just once, so only one of the two trees may come from
    // it. This is refused as a usage error, on standard error.
    result = Korvel({"--settings", "-", "lint", "--update", "-"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("cannot both read standard input"), std::string::npos) << result.err;
}

}  // namespace
