// korvel lint, run as a user runs it: the findings on trees that hold them
// and on clean ones, and each fact a finding states checked against what
// the plug-in answers for the same tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/tool_fixture.h"

namespace fs = std::filesystem;

namespace {

// A settings tree with these members of the include and the exclude list,
// with the rest of the tree around them.
std::string WithLists(const std::string& include, const std::string& exclude,
                      const std::string& around = "") {
    return R"({)" + around + R"("FILTER_LIST": {"AV_FILTER": {"QXMT_SE_INCLUDE_LIST": {)" +
           include + R"(}, "QXMT_SE_EXCLUDE_LIST": {)" + exclude + "}}}}";
}

// A settings tree whose include list is members, with the rest of the tree
// around it.
std::string WithIncludeList(const std::string& members, const std::string& around = "") {
    return WithLists(members, R"("t": "*.tmp")", around);
}

class KorvelLint : public ToolTest {
  protected:
    // The findings of lint over the settings as "line:column severity code"
    // (without a position: "- severity code"), checking the form of each line.
    static std::vector<std::string> Findings(const std::string& settings, int expectedStatus,
                                             const std::vector<std::string>& more = {}) {
        const std::string file = WriteFile("lint.json", settings);
        std::vector<std::string> arguments{"--settings", file, "lint"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const ProcessResult result = Korvel(arguments);
        EXPECT_EQ(result.exitStatus, expectedStatus) << result.out << result.err;
        EXPECT_EQ(result.err, "");
        std::vector<std::string> findings;
        for (const std::string& line : SplitLines(result.out)) {
            std::string rest = line;
            if (rest.compare(0, file.size() + 1, file + ":") == 0) rest.erase(0, file.size() + 1);
            std::istringstream fields(rest);
            std::string where;
            std::string severity;
            std::getline(fields, where, ' ');
            fields >> severity;
            const size_t open = line.rfind(" [");
            EXPECT_TRUE(open != std::string::npos && line.back() == ']') << line;
            if (open == std::string::npos) continue;
            const std::string code = line.substr(open + 2, line.size() - open - 3);
            if (!where.empty() && where.back() == ':') where.pop_back();
            if (where.empty() || where == file) where = "-";
            if (!severity.empty()) severity.pop_back();  // its colon
            findings.push_back(where + " " + severity + " " + code);
        }
        return findings;
    }

    // The first finding's message with that code, or "" when there is none.
    static std::string Message(const std::string& settings, const std::string& code) {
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
        const std::string file = WriteFile("lint.json", settings);
        for (const std::string& line :
             SplitLines(Korvel({"--settings", file, "lint", "--json"}).out)) {
            const nlohmann::json finding = nlohmann::json::parse(line);
            const std::string path = finding["path"];
            if (finding["code"] == code &&
                (member.empty() || path.substr(path.rfind('\\') + 1) == member))
                return true;
        }
        return false;
    }

    // The plug-in's answer to a command over the settings.
    static std::string Answer(const std::string& settings,
                              const std::vector<std::string>& command) {
        std::vector<std::string> arguments{"--settings", WriteFile("answer.json", settings)};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const ProcessResult result = Korvel(arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        return result.out;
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
    EXPECT_EQ(Findings(settings, 1), expected);

    // The same findings as JSON objects, one a line, with the tree path.
    const std::string file = WriteFile("lint.json", settings);
    const ProcessResult json = Korvel({"--settings", file, "lint", "--json"});
    EXPECT_EQ(json.exitStatus, 1);
    const std::vector<std::string> lines = SplitLines(json.out);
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
    EXPECT_EQ(nlohmann::json::parse(lines[0])["path"], "\\UseAVFilter");
    EXPECT_EQ(nlohmann::json::parse(lines[2])["path"],
              "FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST\\Setup");
    EXPECT_EQ(nlohmann::json::parse(lines[13])["path"],
              "FILTER_LIST\\AV_FILTER\\QXMT_SE_EXCLUDE_LIST");
}

TEST_F(KorvelLint, CleanTreesHaveNoFindings) {
    // The example excludes Office owner files whatever their extension, so
    // some names are both included and excluded: its one note.
    const ProcessResult builtIn = Korvel({"lint"});
    EXPECT_EQ(builtIn.exitStatus, 0) << builtIn.err;
    EXPECT_EQ(SplitLines(builtIn.out),
              std::vector<std::string>{
                  "built-in example:32:9: note: names such as \"~.EXE\" are matched by mask "
                  "\"~*\" (member \"OfficeOwnerFile\") of the exclude list and by mask \"*.exe\" "
                  "(member \"Program\") of the include list: they are both included and "
                  "excluded, and the host decides what such a name gets [lists-overlap]"});
    EXPECT_EQ(Korvel({"check", "~.EXE"}).out, "1\t1\t~.EXE\n");
    const ProcessResult shipped = Korvel({"--settings", KORVEL_EXAMPLE_SETTINGS, "lint"});
    EXPECT_EQ(shipped.exitStatus, 0) << shipped.err;
    EXPECT_EQ(shipped.out, KORVEL_EXAMPLE_SETTINGS + builtIn.out.substr(builtIn.out.find(':')));
    // Sets, ranges, escapes of special characters and masks that overlap
    // without one holding the other.
    const std::string realistic = WithIncludeList(
        R"("a": "*.do[ct]m", "b": "*.xl[st]m", "c": "*.[0-9][0-9][0-9]", "d": "report-??.pdf",
           "e": "*.doc", "f": "[[]draft]*.pdf", "g": "[!~]*.log", "h": "*.tar.gz", "i": "*.tgz")",
        R"("UseAVFilter": false, "QXMT_SE_TIME_LIMIT": 30, )");
    EXPECT_EQ(Findings(realistic, 0), std::vector<std::string>{});
}

TEST_F(KorvelLint, MissingListsNameTheirNearMisses) {
    struct Case {
        std::string settings;
        const char* named;  // in the include list's finding; "" for no near miss
    };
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
        const std::string message = Message(c.settings, "list-missing");
        EXPECT_EQ(message.rfind("no node at FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST: the "
                                "plug-in reads no include list, so no file name is included",
                                0),
                  0u)
            << message;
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
    const Case cases[] = {
        {"0", true, "1\n"},     {"\"false\"", true, "1\n"}, {"1", true, "1\n"},
        {"null", true, "1\n"},  {"[false]", true, "1\n"},   {"false", false, "0\n"},
        {"true", false, "1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string settings = std::string(R"({"UseAVFilter": )") + c.value + "}";
        EXPECT_EQ(Reports(settings, "switch-not-bool"), c.finding);
        EXPECT_EQ(Answer(settings, {"filter", "AV_FILTER"}), c.filter);
    }
    EXPECT_NE(Message(R"({"UseAVFilter": "false"})", "switch-not-bool")
                  .find("write false to switch the filter off"),
              std::string::npos);
}

TEST_F(KorvelLint, UpdateFindingsAgreeWithTheUpdateRule) {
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
    for (const char* limit : limits) {
        SCOPED_TRACE(limit);
        const std::string update =
            WriteFile("update.json", std::string("{") + limit + R"("Name": "new"})");
        const ProcessResult linted = Korvel({"lint", "--update", update});
        const bool ignored = linted.out.find("[update-ignored]") != std::string::npos;
        EXPECT_EQ(linted.exitStatus, ignored ? 1 : 0) << linted.out;
        // The plug-in prints its two lines exactly when it applies the update.
        const ProcessResult applied = Korvel({"update", update});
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
    const ProcessResult linted = Korvel({"lint", "--update=" + update});
    EXPECT_EQ(linted.exitStatus, 1);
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
    const Case cases[] = {
        {"760112455", true, {"int", "AV_FILTER\\Key", "5"}, "5\n"},
        {"760112456", false, {"int", "AV_FILTER\\Key", "5"}, "760112456\n"},
        {"\"-NeG\"", true, {"string", "AV_FILTER\\Key", "d", "host"}, "host\n"},
        {"\"\"", true, {"string", "AV_FILTER\\Key", "d", "host"}, "host\n"},
        {"\"-neg\"", false, {"string", "AV_FILTER\\Key", "d", "host"}, "-neg\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string settings =
            WithIncludeList(R"("p": "*.exe")", "")
                .replace(std::string(R"({"FILTER_LIST": {"AV_FILTER": {)").size(), 0,
                         std::string(R"("Key": )") + c.value + ", ");
        EXPECT_EQ(Reports(settings, "setting-sentinel"), c.finding);
        EXPECT_EQ(Answer(settings, c.command), c.answer);
    }
    // At the top of the tree the value is read as stored: no finding.
    EXPECT_FALSE(Reports(R"({"Key": 760112455})", "setting-sentinel"));
    EXPECT_EQ(Answer(R"({"Key": 760112455})", {"int", "ROOT\\Key", "5"}), "760112455\n");

    // Nested values are found where a setting name reaches them, and only
    // there: the name SECTION\A\B may reach another value, ROOT another
    // section, and an empty section none.
    const Case nested[] = {
        {R"({"Sub": {"Key": 760112455}})", true, {"int", "AV_FILTER\\Sub\\Key", "5"}, "5\n"},
        {R"({"Arr": [1, "-NeG"]})", true, {"string", "AV_FILTER\\Arr\\1", "d", "host"}, "host\n"},
        {R"({"A\\B": 760112455, "A": {"B": 3}})", false, {"int", "AV_FILTER\\A\\B", "5"}, "3\n"},
    };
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
    const std::string elsewhere =
        R"({"FILTER_LIST": {"ROOT": {"Key": 760112455}, "": {"Key": 760112455}}, "Key": 7})";
    EXPECT_FALSE(Reports(elsewhere, "setting-sentinel"));
    EXPECT_EQ(Answer(elsewhere, {"int", "ROOT\\Key", "5"}), "7\n");
}

// Names built from the units the masks below tell apart.
std::vector<std::string> GeneratedNames() {
    const std::string pieces[] = {"a", "b", "x", ".", "exe", "zip", "tmp", "~", "1"};
    std::vector<std::string> names{"", "a.exe"};
    std::mt19937 random(11);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<size_t> length(1, 5);
    for (int i = 0; i < 300; ++i) {
        std::string name;
        for (size_t n = length(random); n > 0; --n) name += pieces[pick(random)];
        names.push_back(name);
    }
    return names;
}

// The check command over the generated names (without the empty one, which
// no file has, when nonEmpty).
std::vector<std::string> CheckGeneratedNames(bool nonEmpty = false) {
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
        for (const std::string& line : SplitLines(Answer(settings, check)))
            EXPECT_EQ(line.substr(0, 2), "0\t") << line;
    }
}

TEST_F(KorvelLint, MaskNotesStateWhatThePluginAnswers) {
    struct Case {
        const char* mask;
        const char* code;
        const char* name;
        const char* include;  // the plug-in's answer for name
    };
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
    EXPECT_EQ(Answer(pair, {"masks"}), "*.A;*.B;*.TMP;\n");
    for (int count : {100, 300}) {
        std::string members;
        for (int i = 0; i < count; ++i)
            members += (i ? ", " : "") + std::string("\"m") + std::to_string(i) + "\": \"*.e" +
                       std::to_string(1000 + i) + "\"";
        const std::string settings = WithIncludeList(members);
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
    const Case cases[] = {
        {"*", true},    {"?*", true}, {"*?*", true},    {"**", true},   {"*?", true},
        {"*.*", false}, {"?", false}, {"[!~]*", false}, {"*a*", false}, {"[!-~]*", true},
    };
    const std::vector<std::string> check = CheckGeneratedNames(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const std::string member = std::string(R"("m": ")") + c.mask + R"(")";
        const std::string excluding = WithLists(R"("p": "*.exe")", member);
        EXPECT_EQ(Reports(excluding, "mask-excludes-all"), c.every);
        EXPECT_EQ(Reports(WithLists(member, R"("t": "*.tmp")"), "mask-includes-all"), c.every);
        // The plug-in excludes every name exactly when the finding says so.
        bool all = true;
        for (const std::string& line : SplitLines(Answer(excluding, check)))
            all = all && line.substr(2, 2) == "1\t";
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
            ASSERT_NE(open, std::string::npos + 9) << message;
            const std::string name = message.substr(open, message.find('"', open) - open);
            EXPECT_EQ(Answer(settings, {"check", name}), "1\t1\t" + name + "\n");
        } else {
            for (const std::string& line : SplitLines(Answer(settings, check)))
                EXPECT_NE(line.substr(0, 4), "1\t1\t") << line;
        }
    }
    EXPECT_NE(Message(WithLists(R"("a": "~*")", R"("b": "~*")"), "lists-overlap")
                  .find("is in the include list too"),
              std::string::npos);
}

TEST_F(KorvelLint, APairTooCostlyToCompareIsNamedInANote) {
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += "*a";
    // The second holds the first's names and one more a: it is shadowed,
    // but deciding so costs more than one pair may.
    const std::string settings =
        WithIncludeList(R"("wide": ")" + wide + R"(*", "narrow": ")" + wide + R"(*a*")");
    EXPECT_FALSE(Reports(settings, "mask-shadowed"));
    const std::string message = Message(settings, "analysis-incomplete");
    EXPECT_NE(message.find("whether 1 mask of the include list is shadowed by another"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("cost more to compare than the bound of one pair"), std::string::npos)
        << message;
}

TEST_F(KorvelLint, SchemaFindingsAgreeWithTheSettingsCallbacks) {
    // The example tree holds every setting of the example schema, each of
    // its kind.
    const std::string example = Korvel({"lint"}).out;
    const ProcessResult clean = Korvel({"lint", "--schema", KORVEL_EXAMPLE_SCHEMA});
    EXPECT_EQ(clean.exitStatus, 0) << clean.err;
    EXPECT_EQ(clean.out, example);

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
        const std::string settings = std::string(R"({"Level": 2, "Size": {"$int64": 5}, )") +
                                     R"("FILTER_LIST": {"AV_FILTER": {)" + c.members + "}}}";
        std::vector<std::string> codes;
        for (const std::string& line :
             SplitLines(Korvel({"--settings", WriteFile("lint.json", settings), "lint", "--json",
                                "--schema", schema})
                            .out)) {
            const std::string code = nlohmann::json::parse(line)["code"];
            if (code.rfind("setting-", 0) == 0) codes.push_back(code);
        }
        EXPECT_EQ(codes, *c.code ? std::vector<std::string>{c.code} : std::vector<std::string>{});
        EXPECT_EQ(Answer(settings, c.command), c.answer);
    }
    // A setting in a node that no setting name reaches: no word of what a
    // host gets.
    const std::string other =
        Korvel({"--settings", WriteFile("lint.json", R"({"Other": {"Sub": {"Level": "2"}}})"),
                "lint", "--schema",
                WriteFile("other.json", R"({"settings": {"Other\\Sub\\Level": "int32"}})")})
            .out;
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
    for (const auto& b : broken) {
        SCOPED_TRACE(b[0]);
        const ProcessResult result = Korvel({"lint", "--schema", WriteFile("bad.json", b[0])});
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(b[1]), std::string::npos) << result.err;
    }
}

TEST_F(KorvelLint, ListsAndMembersThatThePluginSkips) {
    const std::string asArray =
        R"({"FILTER_LIST": {"AV_FILTER": {"QXMT_SE_INCLUDE_LIST": ["*.exe"]}}})";
    EXPECT_TRUE(Reports(asArray, "list-not-a-node"));
    EXPECT_EQ(Answer(asArray, {"include", "a.exe"}), "0\n");
    const std::string nested = WithIncludeList(R"("n": ["*.js"], "o": {"p": "*.js"}, "q": 1)");
    EXPECT_EQ(Findings(nested, 0), (std::vector<std::string>{"1:57 warning member-not-a-mask",
                                                             "1:72 warning member-not-a-mask",
                                                             "1:92 warning member-not-a-mask"}));
    EXPECT_EQ(Answer(nested, {"include", "a.js"}), "0\n");
}

TEST_F(KorvelLint, UnreadableFilesAndUsageErrors) {
    const std::string broken = WriteFile("broken.json", "{\n  \"a\": 1.5}");
    ProcessResult result = Korvel({"--settings", broken, "lint"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(broken + ":2:8: number 1.5"), std::string::npos) << result.err;

    result = Korvel({"lint", "--update", (dir_ / "no-such.json").u8string()});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("cannot read the settings file"), std::string::npos) << result.err;

    result = Korvel({"lint", "--fix"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("unknown flag '--fix'"), std::string::npos) << result.err;

    result = Korvel({"--settings", "-", "lint", "--update", "-"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("cannot both read standard input"), std::string::npos) << result.err;
}

}  // namespace
