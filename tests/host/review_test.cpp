// Reviewing a change, run as a user runs it: korvel diff between two trees,
// update --dry-run's account, and korvel search. What they claim is checked
// against the plug-in's own answers (check, on each tree) and, on a small
// alphabet, against every name up to a length.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "masks/matcher.h"
#include "platform/utf8.h"
#include "tests/host/tool_fixture.h"

namespace {

using Json = nlohmann::ordered_json;
using Members = std::vector<std::pair<std::string, std::string>>;  // name, mask

// Builds a settings tree as text. Json keeps insertion order, so the masks stand in list order,
// and the members of top come before FILTER_LIST unless top already holds it. dump(2) puts each
// member on a line of its own; the line and column numbers expected further down rest on that
// layout.
std::string Tree(const Members& include, const Members& exclude, Json top = Json::object()) {
    Json lists = Json::object();
    Json in = Json::object();
    // A repeated name would overwrite the earlier mask instead of adding one, so callers give
    // distinct names within a list.
    for (const auto& member : include) in[member.first] = member.second;
    Json ex = Json::object();
    for (const auto& member : exclude) ex[member.first] = member.second;
    lists["QXMT_SE_INCLUDE_LIST"] = in;
    lists["QXMT_SE_EXCLUDE_LIST"] = ex;
    top["FILTER_LIST"]["AV_FILTER"] = lists;
    return top.dump(2);
}

// Calls the matcher directly in the test process, which gives Decider an answer that does not pass
// through the tool's output.
bool Matches(const std::string& name, const std::string& mask) {
    WString text;
    WString pattern;
    FromUtf8(name, text);
    FromUtf8(mask, pattern);
    return MatchMask(text.c_str(), pattern.c_str()) != 0;
}

// The first member whose mask matches the name; "" for none. Names and masks
// here are upper-case already.
std::string Decider(const Members& list, const std::string& name) {
    // List order counts: when two masks match, the earlier member is the decider.
    for (const auto& member : list)
        if (Matches(name, member.second)) return member.first;
    return "";
}

// Every name of up to three units of A, B, "." and X.
std::vector<std::string> SmallNames() {
    // Each pass extends the names of the previous length by every unit: 1, then 4, 16 and 64
    // names, 85 in all, the empty name included.
    std::vector<std::string> names{""};
    for (size_t start = 0; names.back().size() < 3;) {
        // The end is fixed before the pass appends, so names added in this pass are not extended
        // until the next one.
        const size_t end = names.size();
        for (size_t i = start; i < end; ++i)
            for (char unit : {'A', 'B', '.', 'X'}) names.push_back(names[i] + unit);
        start = end;
    }
    return names;
}

// The star is listed twice to be drawn twice as often, 2 times in 8.
const char* const kMaskTokens[] = {"A", "B", ".", "*", "*", "?", "[AB]", "[!A]"};

// Draws zero to four tokens. Zero gives the empty mask, and four that each match one unit give a
// mask that only names longer than those of SmallNames can match.
std::string RandomMask(std::mt19937& random) {
    std::uniform_int_distribution<size_t> length(0, 4);
    std::uniform_int_distribution<size_t> token(0, std::size(kMaskTokens) - 1);
    std::string mask;
    for (size_t n = length(random); n > 0; --n) mask += kMaskTokens[token(random)];
    return mask;
}

// The helpers write trees to files, run the tool with --json and hand back parsed lines, so the
// tests compare objects rather than text.
class KorvelReview : public ToolTest {
  protected:
    // The objects keep the order of the output lines, which several tests index into; err is kept
    // to explain a failure.
    struct Run {
        int status;
        std::vector<Json> objects;
        std::string err;
    };

    // A command whose --json answer is one object per line.
    static Run JsonRun(const std::vector<std::string>& arguments,
                       const std::string& input = std::string()) {
        const ProcessResult result = Korvel(arguments, input);
        Run run{result.exitStatus, {}, result.err};
        // Json::parse throws on a line that is not JSON, so stray text on standard output fails
        // the test.
        for (const std::string& line : SplitLines(result.out))
            run.objects.push_back(Json::parse(line));
        return run;
    }

    // Extra options go ahead of the two paths, old tree first. The file names are fixed, so each
    // call overwrites the trees of the one before.
    static Run Diff(const std::string& before, const std::string& after,
                    const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments{"diff", "--json"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        arguments.push_back(WriteFile("old.json", before));
        arguments.push_back(WriteFile("new.json", after));
        return JsonRun(arguments);
    }

    // The plug-in's include and exclude answers for each name.
    static std::map<std::string, std::pair<bool, bool>> Check(
        const std::string& tree, const std::vector<std::string>& names) {
        // The "--" ends the options, so a name that begins with a dash is still taken as a name.
        std::vector<std::string> arguments{"--settings", WriteFile("check.json", tree), "check",
                                           "--json", "--"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        const Run run = JsonRun(arguments);
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // one; hence EXPECT.
        EXPECT_EQ(run.status, 0) << run.err;
        std::map<std::string, std::pair<bool, bool>> answers;
        // Answers are keyed by the name as the tool prints it. A name asked twice collapses into
        // one entry, and the callers' at() throws if a name did not come back unchanged.
        for (const Json& object : run.objects)
            answers[object["name"]] = {object["include"], object["exclude"]};
        return answers;
    }
};

// Generated pairs of trees: every change diff reports is real, by the
// plug-in's answers for its examples on both trees, and over every small
// name none is missed; with no change of an answer diff exits 0.
TEST_F(KorvelReview, DiffOfGeneratedTreesAgreesWithThePlugin) {
    // The fixed seed repeats the same rounds from run to run. The engine's sequence is set by the
    // standard but the distributions are not, so another standard library may draw other trees.
    std::mt19937 random(20261225);
    // Each list draws its own edit from six equally likely ones; the value 5 falls to the default
    // case and leaves the list as it was.
    std::uniform_int_distribution<int> edit(0, 5);
    std::uniform_int_distribution<size_t> count(0, 4);
    const std::vector<std::string> names = SmallNames();
    size_t changedRounds = 0;
    size_t sameRounds = 0;
    for (int round = 0; round < 120; ++round) {
        Members lists[2][2];  // [old, new][include, exclude]
        // One counter serves both lists and the later edits, so no member name occurs twice in a
        // round, as Tree requires.
        int next = 0;
        for (Members& list : lists[0])
            for (size_t n = count(random); n > 0; --n)
                list.push_back({"m" + std::to_string(next++), RandomMask(random)});
        lists[1][0] = lists[0][0];
        lists[1][1] = lists[0][1];
        for (Members& list : lists[1]) {
            // For an empty list size() - 1 would wrap around, so the range becomes 0 to 0; the
            // cases that use the index check for an empty list first.
            std::uniform_int_distribution<size_t> at(0, list.empty() ? 0 : list.size() - 1);
            switch (edit(random)) {
                case 0:
                    list.push_back({"m" + std::to_string(next++), RandomMask(random)});
                    break;
                case 1:
                    if (!list.empty()) list.erase(list.begin() + static_cast<long>(at(random)));
                    break;
                case 2:
                    if (!list.empty()) list[at(random)].second = RandomMask(random);
                    break;
                case 3:  // renamed
                    // The mask stays the same, so a rename alone must not count as a changed
                    // answer.
                    if (!list.empty()) list[at(random)].first = "r" + std::to_string(next++);
                    break;
                case 4:  // reordered
                    // Reversing may change which member decides a name, but not whether the list
                    // matches it.
                    std::reverse(list.begin(), list.end());
                    break;
                default:
                    break;
            }
        }
        const std::string before = Tree(lists[0][0], lists[0][1]);
        const std::string after = Tree(lists[1][0], lists[1][1]);
        // Prints both trees with any failure of the round, so a failing pair can be replayed by
        // hand.
        SCOPED_TRACE(before + "\n->\n" + after);
        const Run diff = Diff(before, after);
        // Masks of at most four tokens must be decided, so an undecided result (3) or a usage
        // error (2) stops the test here.
        ASSERT_TRUE(diff.status == 0 || diff.status == 1) << diff.err;

        // The deciding members of each reported change, by list and direction.
        std::set<std::string> reported;
        std::vector<std::string> examples;
        for (const Json& object : diff.objects) {
            // The output also holds objects for changed tree members, which name no deciding
            // member.
            if (object["kind"] != "list") continue;
            ASSERT_TRUE(object["decided"].get<bool>());
            ASSERT_FALSE(object["examples"].empty());
            const bool added = object["change"] == "added";
            // The key joins list, direction and member: "include+m3" for names that m3 of the new
            // tree now includes, "exclude-m1" for names that m1 of the old tree used to exclude.
            const std::string key = object["list"].get<std::string>() + (added ? "+" : "-") +
                                    object[added ? "new" : "old"]["member"].get<std::string>();
            reported.insert(key);
            for (const Json& name : object["examples"]) examples.push_back(name);
        }
        // The examples may lie outside the small alphabet or be longer than three units, so they
        // are asked along with the small names, in one run per tree.
        std::vector<std::string> asked = names;
        asked.insert(asked.end(), examples.begin(), examples.end());
        const auto old = Check(before, asked);
        const auto now = Check(after, asked);
        // Each example changes its list's answer in the reported direction,
        // decided by the reported member.
        for (const Json& object : diff.objects) {
            if (object["kind"] != "list") continue;
            const bool include = object["list"] == "include";
            const bool added = object["change"] == "added";
            // An added answer is decided by the new tree's list, a removed one by the old tree's,
            // since only there does a mask match the name.
            const Members& deciding = lists[added ? 1 : 0][include ? 0 : 1];
            for (const Json& example : object["examples"]) {
                const std::string name = example;
                const auto was = old.at(name);
                const auto is = now.at(name);
                // For an added answer this demands false before and true after; for a removed one
                // the reverse.
                EXPECT_EQ(include ? was.first : was.second, !added) << name;
                EXPECT_EQ(include ? is.first : is.second, added) << name;
                EXPECT_EQ(Decider(deciding, name),
                          object[added ? "new" : "old"]["member"].get<std::string>())
                    << name;
            }
        }
        // No small name whose answer changes is missed.
        bool anyChange = false;
        for (const std::string& name : names) {
            const auto was = old.at(name);
            const auto is = now.at(name);
            for (const bool include : {true, false}) {
                const bool a = include ? was.first : was.second;
                const bool b = include ? is.first : is.second;
                if (a == b) continue;
                anyChange = true;
                // The answers differ, so the name is matched in exactly one of the two trees.
                // Decider is asked about that tree and finds a member there.
                const Members& deciding = lists[b ? 1 : 0][include ? 0 : 1];
                const std::string key = std::string(include ? "include" : "exclude") +
                                        (b ? "+" : "-") + Decider(deciding, name);
                EXPECT_TRUE(reported.count(key)) << key << " for '" << name << "'";
            }
        }
        // The check runs one way only: diff may rightly report a change that no small name shows,
        // for example one under the mask AAAA, which needs four units.
        if (anyChange) {
            EXPECT_EQ(diff.status, 1);
        }
        // Only masks differ between these trees, so the exit status is 1 exactly when some list
        // change was reported; member changes alone leave it 0.
        EXPECT_EQ(diff.status == 1, !reported.empty());
        (diff.status == 1 ? changedRounds : sameRounds) += 1;
    }
    // Guards the generator itself: if nearly every round fell on one side, the checks above would
    // pass while testing little.
    EXPECT_GT(changedRounds, 20u);
    EXPECT_GT(sameRounds, 20u);
}

// Runs diff on a table of small pairs, each differing in one respect, and compares the exit status
// and the sequence of reported objects.
TEST_F(KorvelReview, DiffExitStatusAndKindsOfChosenPairs) {
    // These two lists are the common starting point, so a row shows just what it changes.
    const Members base{{"Program", "*.exe"}, {"Script", "*.js"}};
    const Members temp{{"Temporary", "*.tmp"}};
    struct Case {
        const char* what;
        std::string before;
        std::string after;
        int status;
        // An object without a "change" member leaves the second word empty, which is why some
        // entries read "setting " with a trailing space.
        std::vector<std::string> kinds;  // kind and change of each object, in order
    };
    // The rows show what sets the status: a list, switch or setting object gives 1, while member
    // objects alone give 0. So a renamed member is a removal and an addition with status 0, and
    // *.[E]X[E] in place of *.exe is a member change with status 0. Writing the switch out with
    // its default value still gives 1, because a setting that was absent now has a value. A bare
    // reordering yields no object at all.
    const Case cases[] = {
        {"itself", Tree(base, temp), Tree(base, temp), 0, {}},
        {"renamed",
         Tree(base, temp),
         Tree({{"Exe", "*.exe"}, {"Script", "*.js"}}, temp),
         0,
         {"member removed", "member added"}},
        {"reordered",
         Tree(base, temp),
         Tree({{"Script", "*.js"}, {"Program", "*.exe"}}, temp),
         0,
         {}},
        {"written another way",
         Tree(base, temp),
         Tree({{"Program", "*.[E]X[E]"}, {"Script", "*.js"}}, temp),
         0,
         {"member changed"}},
        {"covered by the rest",
         Tree(base, temp),
         Tree({{"Program", "*.exe"}, {"Script", "*.js"}, {"Old", "A*.EXE"}}, temp),
         0,
         {"member added"}},
        {"mask added",
         Tree(base, temp),
         Tree(base, {{"Temporary", "*.tmp"}, {"Bak", "*.bak"}}),
         1,
         {"list added", "member added"}},
        // The later mask decides nothing the earlier does not: one change.
        {"covered by an earlier new member",
         Tree({}, temp),
         Tree({{"Exe", "*.exe"}, {"Setup", "setup*.exe"}}, temp),
         1,
         {"list added", "member added", "member added"}},
        {"switch off",
         Tree(base, temp),
         Tree(base, temp, {{"UseAVFilter", false}}),
         1,
         {"switch ", "setting ", "member added"}},
        {"switch written as the default",
         Tree(base, temp),
         Tree(base, temp, {{"UseAVFilter", true}}),
         1,
         {"setting ", "member added"}},
        // A value no callback answers from is a change of the tree only.
        {"64-bit value",
         Tree(base, temp, {{"Big", {{"$int64", 5}}}}),
         Tree(base, temp, {{"Big", {{"$int64", 6}}}}),
         0,
         {"member changed"}},
        {"kind",
         Tree(base, temp, {{"Level", 5}}),
         Tree(base, temp, {{"Level", "5"}}),
         1,
         {"setting ", "member changed"}},
        {"value",
         Tree(base, temp, {{"Name", "a"}}),
         Tree(base, temp, {{"Name", "b"}}),
         1,
         {"setting ", "member changed"}},
        // A setting name reaches the elements of an array in a filter
        // section, not at the top: "ROOT\\Ports\\1" names the empty
        // component first.
        {"array element",
         Tree(base, temp, {{"Ports", {25, 465}}}),
         Tree(base, temp, {{"Ports", {25, 587}}}),
         0,
         {"member changed"}},
        {"array element in a filter section",
         Tree(base, temp, {{"FILTER_LIST", {{"S", {{"P", {1, 2}}}}}}}),
         Tree(base, temp, {{"FILTER_LIST", {{"S", {{"P", {0, 2}}}}}}}),
         1,
         {"setting ", "member changed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Run diff = Diff(c.before, c.after);
        EXPECT_EQ(diff.status, c.status) << diff.err;
        std::vector<std::string> kinds;
        for (const Json& object : diff.objects)
            kinds.push_back(object["kind"].get<std::string>() + " " +
                            object.value("change", std::string()));
        // Compares the whole vector, so an extra object, a missing one or another order fails the
        // row.
        EXPECT_EQ(kinds, c.kinds);
    }
}

TEST_F(KorvelReview, DiffTextNamesTheDecidingMemberAndItsPosition) {
    // The trees get file names of their own because the expected text below contains the path of
    // the new one.
    const std::string before = WriteFile("text-old.json", Tree({{"Program", "*.exe"}}, {}));
    const std::string after =
        WriteFile("text-new.json", Tree({{"Program", "*.exe"}, {"Archive", "*.zip"}}, {}));
    const ProcessResult run = Korvel({"diff", before, after});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_EQ(run.out, "now included, decided by new Archive '*.zip' (" + after +
                           ":6:9), old: none:\n  .ZIP\n  A.ZIP\n  I.ZIP\nadded: "
                           "FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST\\Archive: \"*.zip\"\n");
}

TEST_F(KorvelReview, DiffJsonNamesPathsValuesAndPositions) {
    const Run diff = Diff(Tree({{"Program", "*.exe"}}, {}, {{"Name", "a"}}),
                          Tree({{"Program", "*.exe"}, {"Archive", "*.zip"}}, {}, {{"Name", "b"}}));
    // One list, one setting and two member objects are expected; the indexing below needs all
    // four, so a wrong count stops the test.
    ASSERT_EQ(diff.objects.size(), 4u) << diff.err;
    const Json& list = diff.objects[0];
    EXPECT_EQ(list["new"]["path"], "FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST\\Archive");
    EXPECT_EQ(list["new"]["position"]["line"], 7);
    // A list object keeps "old" as an explicit null when no old member matched, whereas an added
    // member, checked last, leaves the key out.
    EXPECT_TRUE(list["old"].is_null());
    const Json& setting = diff.objects[1];
    EXPECT_EQ(setting["kind"], "setting");
    EXPECT_EQ(setting["old"], "a");
    EXPECT_EQ(setting["new"], "b");
    const Json& changed = diff.objects[2];
    EXPECT_EQ(changed["change"], "changed");
    EXPECT_EQ(changed["old"], "a");
    EXPECT_EQ(changed["new"], "b");
    EXPECT_EQ(changed["old_position"]["line"], 2);
    EXPECT_EQ(changed["new_position"]["line"], 2);
    const Json& added = diff.objects[3];
    EXPECT_EQ(added["change"], "added");
    EXPECT_FALSE(added.contains("old"));
    EXPECT_FALSE(added.contains("old_position"));
    EXPECT_EQ(added["new_position"]["line"], 7);
}

// A comparison past the work bound is undecided, named with its member, and
// never reported as no change.
TEST_F(KorvelReview, PastTheBoundIsUndecided) {
    // A mask of *A and twenty question marks asks whether the 21st unit from the end is an A. A
    // matcher that reads forward must remember which of the last 21 units were A, about two
    // million combinations, so this short mask is costly to compare.
    const std::string marks(20, '?');
    // [A] and A match the same names, so a full comparison would find no change; the test wants
    // status 3 here and not 0.
    const Run diff = Diff(Tree({{"Hard", "*A" + marks}}, {}), Tree({{"Hard", "*[A]" + marks}}, {}));
    EXPECT_EQ(diff.status, 3) << diff.err;
    ASSERT_FALSE(diff.objects.empty());
    EXPECT_EQ(diff.objects[0]["kind"], "list");
    // Even undecided, the object names its list member, so a reader knows which mask to look at.
    EXPECT_FALSE(diff.objects[0]["decided"].get<bool>());
    EXPECT_EQ(diff.objects[0]["new"]["member"], "Hard");

    // Undecided lists, and the corpus answers still reported: a change.
    const std::string changedName = "A" + std::string(20, 'X');
    const Run corpus = Diff(Tree({{"Hard", "*A" + marks}}, {}), Tree({{"Hard", "*B" + marks}}, {}),
                            {"--names", WriteFile("hard-names.txt", changedName + "\n")});
    // A proven change outranks an undecided comparison: the status is 1, not 3.
    EXPECT_EQ(corpus.status, 1) << corpus.err;
    ASSERT_FALSE(corpus.objects.empty());
    EXPECT_FALSE(corpus.objects[0]["decided"].get<bool>());
    EXPECT_EQ(corpus.objects.back()["kind"], "corpus");
    EXPECT_EQ(corpus.objects.back()["examples"], Json::array({changedName}));

    const std::string tree = WriteFile("hard.json", Tree({{"Hard", "*A" + marks}}, {}));
    // Asks for a name that the mask matches but the list, holding that same mask, does not
    // include. There is none, but showing that takes the same work, so the search must say
    // undecided and print nothing to standard output.
    const ProcessResult search =
        Korvel({"--settings", tree, "search", "--like", "*A" + marks, "--include", "0"});
    EXPECT_EQ(search.exitStatus, 3);
    EXPECT_EQ(search.out, "");
    EXPECT_EQ(search.err, "korvel: search: undecided: the search needs more work than its bound\n");
}

// With --names the corpus names whose answers differ, counted by kind, from
// the plug-in on each tree; a name is a name whatever it begins with.
TEST_F(KorvelReview, DiffOverACorpus) {
    // From old to new, the mask --* starts to include two of the corpus names and the dropped
    // exclude list releases the two .tmp names. a.exe keeps its answer and z.doc is matched by
    // neither tree.
    const std::string before = Tree({{"Program", "*.exe"}}, {{"Temporary", "*.tmp"}});
    const std::string after = Tree({{"Program", "*.exe"}, {"Json", "--*"}}, {});
    const std::vector<std::string> corpus{"--json", "a.exe", "x.tmp", "--limit", "y.tmp", "z.doc"};
    std::string lines;
    // The same names are written ended by a newline, by a zero byte and by CR LF; the three runs
    // must agree, so no ending may become part of a name.
    std::string ended;
    std::string crlf;
    for (const std::string& name : corpus) {
        lines += name + "\n";
        ended += name + '\0';
        crlf += name + "\r\n";
    }
    // The limit caps the examples, not the count: each kind below reports 2 names and shows the
    // first in corpus order.
    const Run plain =
        Diff(before, after, {"--names", WriteFile("names.txt", lines), "--limit", "1"});
    const Run nul =
        Diff(before, after, {"--names", WriteFile("names.bin", ended), "--null", "--limit=1"});
    const Run crlfRun =
        Diff(before, after, {"--names", WriteFile("names.crlf", crlf), "--limit", "1"});
    for (const Run* run : {&plain, &nul, &crlfRun}) {
        EXPECT_EQ(run->status, 1) << run->err;
        std::vector<Json> corpusLines;
        // The list and member objects of the same diff are passed over; only the corpus lines are
        // compared.
        for (const Json& object : run->objects)
            if (object["kind"] == "corpus") corpusLines.push_back(object);
        ASSERT_EQ(corpusLines.size(), 2u);
        EXPECT_EQ(corpusLines[0]["list"], "include");
        EXPECT_EQ(corpusLines[0]["change"], "added");
        EXPECT_EQ(corpusLines[0]["count"], 2);
        EXPECT_EQ(corpusLines[0]["examples"], Json::array({"--json"}));
        EXPECT_EQ(corpusLines[1]["list"], "exclude");
        EXPECT_EQ(corpusLines[1]["change"], "removed");
        EXPECT_EQ(corpusLines[1]["count"], 2);
        EXPECT_EQ(corpusLines[1]["examples"], Json::array({"x.tmp"}));
    }
    // Standard input as the corpus.
    const ProcessResult fromStdin = Korvel(
        {"diff", "--names", "-", WriteFile("a.json", before), WriteFile("b.json", after)}, lines);
    EXPECT_EQ(fromStdin.exitStatus, 1) << fromStdin.err;
    EXPECT_NE(fromStdin.out.find("corpus: now included: 2 names\n  --json\n  --limit\n"),
              std::string::npos)
        << fromStdin.out;
}

// Wrong usage must give status 2, an empty standard output and some message, which keeps it apart
// from 1 for a difference and 3 for undecided.
TEST_F(KorvelReview, DiffUsageErrors) {
    const std::string tree = WriteFile("usage.json", Tree({}, {}));
    // The length is passed because the string would otherwise end at the zero byte; the file holds
    // the four bytes a, zero, b and newline.
    const std::string nulNames = WriteFile("nul-names.txt", std::string("a\0b\n", 4));
    // Among the rows, two dashes would need standard input for both trees, --null is given without
    // --names, and 2 is not an answer that --include takes.
    const std::vector<std::vector<std::string>> lines{
        {"diff", tree},
        {"diff", tree, tree, tree},
        {"diff", "--limit", "10001", tree, tree},
        {"diff", "--names", nulNames, tree, tree},
#ifndef _WIN32
        // Windows hands arguments over as UTF-16, which holds no bad UTF-8.
        {"search", "--like", "\xff"},
#endif
        {"diff", tree, (dir_ / "missing.json").u8string()},
        {"diff", "-", "-"},
        {"diff", "--limit", "many", tree, tree},
        {"diff", "--null", tree, tree},
        {"diff", "--names", (dir_ / "missing.txt").u8string(), tree, tree},
        {"search", "--include", "2"},
    };
    for (const auto& line : lines) {
        // Every row has at least two words, so line[1] exists.
        SCOPED_TRACE(line[1]);
        const ProcessResult run = Korvel(line);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
    // The messages name what is wrong.
    EXPECT_NE(Korvel({"diff", "--names", "missing.txt", tree, tree}).err.find("missing.txt: "),
              std::string::npos);
    EXPECT_NE(Korvel({"diff", "--names", nulNames, tree, tree}).err.find("line 1 holds U+0000"),
              std::string::npos);
    // In a session standard input holds the commands; files are read.
    const ProcessResult session =
        Korvel({"session"}, "diff\t-\t" + tree + "\ndiff\t" + tree + "\t" + tree + "\n");
    EXPECT_EQ(session.out, "error: diff: standard input holds the session's commands\n");
    EXPECT_EQ(session.exitStatus, 1);
}

// The update replaces the whole tree: its account lists every setting it
// drops, with the effect of those the plug-in reads itself.
TEST_F(KorvelReview, UpdateAccountListsEveryDroppedSetting) {
    // Level has the same value in the update and must not be listed. Name, Big, UseAVFilter and
    // the filter lists are missing from it and so are dropped.
    const std::string stored = WriteFile(
        "stored.json",
        Tree({{"Program", "*.exe"}}, {{"Temporary", "*.tmp"}},
             {{"UseAVFilter", false}, {"Name", "x"}, {"Big", {{"$int64", 5}}}, {"Level", 2}}));
    const std::string update =
        WriteFile("update.json", R"({"QXMT_SE_TIME_LIMIT": 30, "Level": 2})");
    // The JSON form is a JSON session's answer.
    const Run run = JsonRun({"--settings", stored, "session", "--json"},
                            Json::array({"update", "--dry-run", update}).dump() + "\n");
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.objects.size(), 1u);
    const Json& answer = run.objects[0]["answer"];
    EXPECT_EQ(answer["would_apply"], true);
    std::vector<std::string> lines;
    // Flattens each change into one line of kind, change and path. Missing parts stay empty, hence
    // "switch  " with two spaces at the end.
    for (const Json& change : answer["changes"]) {
        std::string line = change["kind"].get<std::string>() + " " +
                           change.value("change", std::string()) + " " +
                           change.value("path", std::string());
        if (change["kind"] == "list")
            line += change["list"].get<std::string>() + " " +
                    change["old"]["member"].get<std::string>();
        if (change.contains("effect")) line += ": " + change["effect"].get<std::string>();
        lines.push_back(line);
    }
    // Big appears only as a dropped member, without a setting line, since no callback answers from
    // a 64-bit value. UseAVFilter was false, so dropping it changes the filter query to on.
    // FILTER_LIST goes as a whole and takes one member line, while each of its masks has a list
    // line above.
    const std::vector<std::string> expected{
        "switch  ",
        "list removed include Program",
        "list removed exclude Temporary",
        "setting  UseAVFilter",
        "setting  Name",
        "setting  QXMT_SE_TIME_LIMIT",
        "member dropped UseAVFilter: the filter query will answer on",
        "member dropped Name",
        "member dropped Big",
        "member dropped FILTER_LIST: no name is included or excluded",
        "member added QXMT_SE_TIME_LIMIT",
    };
    EXPECT_EQ(lines, expected);

    const ProcessResult text = Korvel({"--settings", stored, "update", "--dry-run", update});
    EXPECT_NE(text.out.find("dropped: UseAVFilter: false: the filter query will answer on\n"),
              std::string::npos)
        << text.out;

    // Only the exclude list dropped.
    const std::string keeps = WriteFile(
        "keeps.json", R"({"QXMT_SE_TIME_LIMIT": 30, "UseAVFilter": false, "Name": "x", "Level": 2,
                         "Big": {"$int64": 5},
                         "FILTER_LIST": {"AV_FILTER": {"QXMT_SE_INCLUDE_LIST": {"Program": "*.exe"}}}})");
    const ProcessResult lists = Korvel({"--settings", stored, "update", "--dry-run", keeps});
    EXPECT_NE(lists.out.find("dropped: FILTER_LIST\\AV_FILTER\\QXMT_SE_EXCLUDE_LIST: "
                             "{\"Temporary\":\"*.tmp\"}: no name is excluded\n"),
              std::string::npos)
        << lists.out;
}

// A time limit of 0 makes the plug-in ignore the update and 1 lets it apply. Status 3 needs both
// an ignored update and the flag; without the flag the same file gives 0. A dry run must predict
// the same status as the real one.
TEST_F(KorvelReview, UpdateThatThePluginIgnoresHasAStatusOfItsOwn) {
    const std::string stored = WriteFile("kept.json", Tree({}, {}));
    const std::string ignored = WriteFile("ignored.json", R"({"QXMT_SE_TIME_LIMIT": 0})");
    const std::string applied = WriteFile("applied.json", R"({"QXMT_SE_TIME_LIMIT": 1})");
    struct Case {
        std::vector<std::string> flags;
        // Points at one of the two path strings above, which outlive the table.
        const std::string* file;
        int status;
    };
    const Case cases[] = {
        {{"--fail-if-ignored"}, &ignored, 3},
        {{"--fail-if-ignored", "--dry-run"}, &ignored, 3},
        {{}, &ignored, 0},
        {{"--fail-if-ignored"}, &applied, 0},
        {{"--fail-if-ignored", "--dry-run"}, &applied, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--settings", stored, "update"};
        arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
        arguments.push_back(*c.file);
        // The number of flags tells apart the rows that use the same file.
        SCOPED_TRACE(arguments.back() + " " + std::to_string(c.flags.size()));
        EXPECT_EQ(Korvel(arguments).exitStatus, c.status);
    }
}

// No --settings is given in the first two searches and the last, so they run on the tree the tool
// carries itself.
TEST_F(KorvelReview, SearchOnTheBuiltInExample) {
    // Finding no such name is an answer, not an error: status 1 with the reason on standard error.
    // The message shows the mask in upper case.
    const ProcessResult none = Korvel({"search", "--like", "*.exe", "--include", "0"});
    EXPECT_EQ(none.exitStatus, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err,
              "korvel: search: no such name: every name that *.EXE matches is included\n");

    const ProcessResult both = Korvel({"search", "--include", "1", "--exclude", "1"});
    EXPECT_EQ(both.exitStatus, 0) << both.err;
    EXPECT_EQ(both.out, "~.JS\n~A.JS\n~B.JS\n");

    // No name ends in both .exe and .tmp, so the two lists cannot meet. Without --like the message
    // speaks of the lists instead of a mask.
    const std::string small = WriteFile("small.json", Tree({{"a", "*.exe"}}, {{"t", "*.tmp"}}));
    const ProcessResult neither =
        Korvel({"--settings", small, "search", "--include", "1", "--exclude", "1"});
    EXPECT_EQ(neither.exitStatus, 1);
    EXPECT_EQ(neither.err, "korvel: search: no such name: no name is included and excluded\n");

    // The lower-case *m finds upper-case .COM names, and the limit cuts the output to two.
    const ProcessResult macros =
        Korvel({"search", "--include", "1", "--exclude", "1", "--like", "*m", "--limit", "2"});
    EXPECT_EQ(macros.out, "~.COM\n~A.COM\n");
}

// Search answers against every small name: a "none" is never contradicted,
// every example has the answers asked for, and a name that has them is
// never missed.
TEST_F(KorvelReview, SearchAgreesWithEveryNameOfASmallAlphabet) {
    std::mt19937 random(20261226);
    std::uniform_int_distribution<size_t> count(0, 3);
    // The value -1 stands for no condition, while 0 and 1 are the answers to ask for.
    std::uniform_int_distribution<int> answer(-1, 1);
    const std::vector<std::string> names = SmallNames();
    size_t found = 0;
    size_t none = 0;
    for (int round = 0; round < 100; ++round) {
        Members lists[2];
        for (Members& list : lists)
            for (size_t n = count(random); n > 0; --n)
                list.push_back({"m" + std::to_string(list.size()), RandomMask(random)});
        const std::string tree = Tree(lists[0], lists[1]);
        std::vector<std::string> arguments{"--settings", WriteFile("search.json", tree), "search",
                                           "--json"};
        const int wanted[2] = {answer(random), answer(random)};
        if (wanted[0] >= 0)
            arguments.insert(arguments.end(), {"--include", std::to_string(wanted[0])});
        if (wanted[1] >= 0)
            arguments.insert(arguments.end(), {"--exclude", std::to_string(wanted[1])});
        // A mask is drawn in two rounds of three. It may come out empty, which counts as no
        // condition and is not passed on.
        const std::string like = answer(random) >= 0 ? RandomMask(random) : std::string();
        if (!like.empty()) arguments.insert(arguments.end(), {"--like", like});
        SCOPED_TRACE(tree + " " + std::to_string(wanted[0]) + " " + std::to_string(wanted[1]) +
                     " " + like);
        const Run search = JsonRun(arguments);
        ASSERT_EQ(search.objects.size(), 1u) << search.err;
        const Json& result = search.objects[0];
        // With masks this short the search must reach a decision; an undecided answer stops the
        // test.
        ASSERT_TRUE(result["decided"].get<bool>());
        EXPECT_EQ(search.status, result["found"].get<bool>() ? 0 : 1);

        // The examples are asked together with the small names, so fits finds an answer for each
        // name it is given.
        std::vector<std::string> asked = names;
        for (const Json& name : result["examples"]) asked.push_back(name);
        const auto answers = Check(tree, asked);
        // Restates the query independently of the tool: a condition that was not asked for passes,
        // and the others compare check's answers and the matcher's result.
        auto fits = [&](const std::string& name) {
            const auto a = answers.at(name);
            return (wanted[0] < 0 || a.first == (wanted[0] == 1)) &&
                   (wanted[1] < 0 || a.second == (wanted[1] == 1)) &&
                   (like.empty() || Matches(name, like));
        };
        for (const Json& name : result["examples"]) EXPECT_TRUE(fits(name)) << name;
        // One fitting small name is enough to contradict a "none", so the loop stops there. If no
        // small name fits, found may still be true through a longer name.
        for (const std::string& name : names)
            if (fits(name)) {
                EXPECT_TRUE(result["found"].get<bool>()) << "'" << name << "' has the answers";
                break;
            }
        (result["found"].get<bool>() ? found : none) += 1;
    }
    // As with the diff rounds, both outcomes must occur often enough for the checks to mean
    // something.
    EXPECT_GT(found, 20u);
    EXPECT_GT(none, 10u);
}

}  // namespace
