// The mask analysis of lint on generated lists: the index of what masks
// force gives the findings of comparing every pair, and the total bound ends
// the analysis with one note on what it left undecided.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/analysis/lint.h"
#include "host/analysis/lint_report.h"
#include "host/settings/settings_file.h"
#include "platform/utf8.h"
#include "tests/qxcp/qxcp_test.h"

namespace {

// Carries settings text to findings that the tests can compare. GeneratedList makes the members,
// Lists wraps them into a settings text, and Lint parses that and runs the analysis on the tree
// along with the recorded places of its members. Described and CountCode then reduce the findings
// to strings and counts.
class LintAnalysisTest : public QxcpTest {
  protected:
    std::vector<Finding> Lint(const std::string& text, const LintOptions& options = {}) {
        QxRef<ParamNode> tree;
        SettingsError error;
        SettingsLocations locations(LintNeedsLocation);
        EXPECT_TRUE(ParseSettings(text, "lists.json", factory_.Get(), tree, error, &locations))
            << error.Describe();
        // EXPECT_TRUE does not leave the function, so a refused text must return here, before the
        // null tree is used.
        if (!tree) return {};
        return LintSettings(LintedTree{tree.Get(), &locations, "lists.json"}, options);
    }
};

// Everything a finding says, its related member included.
std::string Described(const Finding& finding) {
    // Serves as the identity of a finding: two count as the same only when the related path, line
    // and column agree as well as the text.
    return FindingText(finding) + " | " + ToUtf8(finding.relatedPath) + ":" +
           std::to_string(finding.relatedLine) + ":" + std::to_string(finding.relatedColumn);
}

// Keeps the order, so comparing two of these lists also compares the order of the findings.
std::vector<std::string> Described(const std::vector<Finding>& findings) {
    std::vector<std::string> described;
    for (const Finding& finding : findings) described.push_back(Described(finding));
    return described;
}

// code is a std::string, so the comparison is by content and not by pointer; each match adds 1.
size_t CountCode(const std::vector<Finding>& findings, const std::string& code) {
    size_t count = 0;
    for (const Finding& finding : findings) count += code == finding.code;
    return count;
}

// Masks from pieces that force units at their ends or not, with stars,
// sets and single units between, one member a line.
std::string GeneratedList(std::mt19937& random, size_t count, const char* prefix) {
    // Some force more units than the index keys by.
    const char* starts[] = {"", "", "A", "A0", "AB", "~", "[AB]", "?", "SETUP2024_", "SETUP2024_A"};
    // The star is listed twice, so it is drawn two times in seven.
    const char* middles[] = {"*", "*", "", "?", "*.", "[!A]", "*0*"};
    const char* ends[] = {".EXE", ".E?E", "X",           "",     "*", ".[EX]XE",
                          "E",    ".X",   "_BACKUP.OLD", "P.OLD"};
    // The distribution includes both its bounds, hence the size less one.
    std::uniform_int_distribution<size_t> start(0, std::size(starts) - 1);
    std::uniform_int_distribution<size_t> middle(0, std::size(middles) - 1);
    std::uniform_int_distribution<size_t> end(0, std::size(ends) - 1);
    std::string members;
    // The number after the prefix keeps member names distinct, and the line feed before each gives
    // it its own line. A0, * and .EXE drawn for the first include member give "i0": "A0*.EXE".
    for (size_t i = 0; i < count; ++i)
        members += std::string(i ? ",\n" : "\n") + "\"" + prefix + std::to_string(i) + "\": \"" +
                   starts[start(random)] + middles[middle(random)] + ends[end(random)] + "\"";
    return members;
}

std::string Lists(const std::string& include, const std::string& exclude) {
    return "{\"FILTER_LIST\": {\"AV_FILTER\": {\"QXMT_SE_INCLUDE_LIST\": {" + include +
           "},\n\"QXMT_SE_EXCLUDE_LIST\": {" + exclude + "}}}}";
}

// Each round lints one text twice, by the index and with allPairs set. 250 include masks and 40
// exclude masks make 10000 pairs across the lists alone. The generator runs on between rounds, so
// each gets new masks.
TEST_F(LintAnalysisTest, TheIndexGivesTheFindingsOfEveryPair) {
    std::mt19937 random(18);
    size_t shadowed = 0;
    size_t overlaps = 0;
    for (int round = 0; round < 4; ++round) {
        const std::string text =
            Lists(GeneratedList(random, 250, "i"), GeneratedList(random, 40, "e"));
        LintOptions everyPair;
        everyPair.allPairs = true;
        const std::vector<Finding> indexed = Lint(text);
        EXPECT_EQ(Described(indexed), Described(Lint(text, everyPair)));
        // Had the bound cut the analysis short, equal findings would not show that the index
        // misses nothing.
        EXPECT_EQ(CountCode(indexed, "analysis-incomplete"), 0u);
        shadowed += CountCode(indexed, "mask-shadowed");
        overlaps += CountCode(indexed, "lists-overlap");
    }
    // Enough of both kinds for the comparison to mean something.
    EXPECT_GT(shadowed, 200u);
    EXPECT_GT(overlaps, 40u);
}

// Case is ignored: setup*.exe is shadowed by *.exe, and *.EXE duplicates it. ~* overlaps *.exe in
// names such as ~a.exe, but shares none with setup*.exe.
TEST_F(LintAnalysisTest, FindingsNameTheMemberTheyAreAbout) {
    const std::vector<Finding> findings = Lint(
        "{\"FILTER_LIST\": {\"AV_FILTER\": {\"QXMT_SE_INCLUDE_LIST\": {\n"
        "  \"Program\": \"*.exe\",\n  \"Setup\": \"setup*.exe\",\n  \"Again\": \"*.EXE\"},\n"
        "  \"QXMT_SE_EXCLUDE_LIST\": {\n  \"Owner\": \"~*\"}}}}");
    // Again overlaps ~* as well, yet the two lists give a single overlap finding, which names
    // Program.
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(Described(findings[0]).substr(Described(findings[0]).find(" | ")),
              " | FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST\\Program:2:3");
    EXPECT_STREQ(findings[0].code, "mask-shadowed");
    EXPECT_STREQ(findings[1].code, "mask-duplicate");
    EXPECT_EQ(ToUtf8(findings[1].relatedPath),
              "FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST\\Program");
    EXPECT_STREQ(findings[2].code, "lists-overlap");
    EXPECT_EQ(ToUtf8(findings[2].path), "FILTER_LIST\\AV_FILTER\\QXMT_SE_EXCLUDE_LIST\\Owner");
    EXPECT_EQ(ToUtf8(findings[2].relatedPath),
              "FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST\\Program");
    EXPECT_EQ(findings[2].relatedLine, 2u);
}

// Lints the same text with and without a low bound, so that the cut result can be held against the
// full one.
TEST_F(LintAnalysisTest, PastTheTotalBoundOneNoteSaysWhatWasNotDecided) {
    std::mt19937 random(7);
    const std::string text = Lists(GeneratedList(random, 300, "i"), GeneratedList(random, 30, "e"));
    const std::vector<Finding> full = Lint(text);
    LintOptions bounded;
    bounded.workBound = 20000;
    const std::vector<Finding> cut = Lint(text, bounded);
    ASSERT_EQ(CountCode(cut, "analysis-incomplete"), 1u);
    // The iterator can be dereferenced because the assertion above has established that there is
    // exactly one such note.
    const Finding& note = *std::find_if(cut.begin(), cut.end(), [](const Finding& finding) {
        return finding.code == std::string("analysis-incomplete");
    });
    EXPECT_EQ(note.severity, Severity::kNote);
    EXPECT_NE(note.message.find("stopped at its bound of 20000 units of work"), std::string::npos)
        << note.message;
    EXPECT_NE(note.message.find("of the include list are shadowed by another"), std::string::npos)
        << note.message;
    // What it found before the bound stands: every finding is one of the
    // full analysis.
    const std::vector<std::string> all = Described(full);
    // The note refers to an element of cut, so comparing addresses leaves out just that one, which
    // has no counterpart in the full analysis.
    for (const Finding& finding : cut)
        if (&finding != &note) {
            EXPECT_NE(std::find(all.begin(), all.end(), Described(finding)), all.end())
                << Described(finding);
        }
    // Strictly fewer, which shows that the bound really left work undone.
    EXPECT_LT(CountCode(cut, "mask-shadowed"), CountCode(full, "mask-shadowed"));
}

}  // namespace
