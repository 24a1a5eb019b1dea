#include "masks/masklist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "params/error_codes.h"
#include "params/paramhelper.h"
#include "params/qxcp.h"
#include "params/qxref.h"
#include "params/wide.h"
#include "platform/utf8.h"
#include "platform/wide_runtime.h"
#include "tests/params/param_tree_test.h"

namespace {

using Masks = std::vector<const WChar*>;

// A list node for the walk to read: it serves the members of a library node,
// counts the members fetched, and raises a library error at a chosen point.
// It belongs to the test, so its count only says who still holds it.
class ScriptedListNode final : public ParamNode {
  public:
    static constexpr int kNever = -1;

    // members is lent by the tree, which outlives every use of this node.
    explicit ScriptedListNode(ParamNode* members) : members_(members) {}

    int32_t AddRef() override { return ++refs_; }
    int32_t Release() override { return --refs_; }

    void AddValue(const WChar* name, ParamValue* value) override {
        members_->AddValue(name, value);
    }
    void ReplaceValue(const WChar* name, ParamValue* value) override {
        members_->ReplaceValue(name, value);
    }
    void GetValue(const WChar* name, ParamValue** value) override {
        if (fetched_ == failAtFetch_) {
            QXERR_throwError("QXPAR", kErrNameAbsent, "scripted", __LINE__, nullptr, name);
        }
        ++fetched_;
        members_->GetValue(name, value);
    }
    bool TryGetValue(const WChar* name, ParamValue** value) override {
        return members_->TryGetValue(name, value);
    }
    void GetNames(std::vector<WString>& names) override {
        if (failGetNames_) {
            QXERR_throwError("QXPAR", kErrBadArgument, "scripted", __LINE__, nullptr,
                             WTXT("names"));
        }
        members_->GetNames(names);
    }
    void Clear() override { members_->Clear(); }
    void CopyFrom(ParamNode* source) override { members_->CopyFrom(source); }

    int32_t refs() const { return refs_; }
    int fetched() const { return fetched_; }
    void FailAtFetch(int index) { failAtFetch_ = index; }
    void FailGetNames() { failGetNames_ = true; }

  private:
    ParamNode* members_;
    int32_t refs_ = 0;
    int fetched_ = 0;
    int failAtFetch_ = kNever;
    bool failGetNames_ = false;
};

// A settings tree with the section FILTER_LIST\AV_FILTER, built through the
// library, and the ParamHelper over it.
class MaskListTest : public ParamTreeTest {
  protected:
    void SetUp() override {
        ParamTreeTest::SetUp();
        section_ = AddNode(AddNode(Root(), WTXT("FILTER_LIST")), WTXT("AV_FILTER"));
    }

    // The masks as string members named M0, M1, ... of a new list node.
    ParamNode* AddList(const WChar* listName, const Masks& masks) {
        ParamNode* list = AddNode(section_, listName);
        AddMasks(list, masks);
        return list;
    }
    void AddMasks(ParamNode* list, const Masks& masks) {
        for (const WChar* mask : masks) {
            const std::string name = "M" + std::to_string(memberCount_++);
            AddString(list, WString(name.begin(), name.end()), mask);
        }
    }
    // A list node of the section that is a scripted node in place of a
    // library one. Its members live in a node of their own elsewhere in the
    // tree; the tree drops its reference to the scripted node before the
    // fixture destroys it.
    ScriptedListNode& AddScriptedList(const WChar* listName, const Masks& masks) {
        ParamNode* members = AddNode(Root(), WTXT("ScriptedMembers"));
        AddMasks(members, masks);
        scripted_ = std::make_unique<ScriptedListNode>(members);
        AddNode(section_, listName);
        QxRef<ParamValue> slot;
        section_->GetValue(listName, slot.Out());
        static_cast<NodeValue*>(slot.Get())->SetValue(scripted_.get());
        return *scripted_;
    }

    ParamNode* section_ = nullptr;  // lent by the tree
    std::unique_ptr<ScriptedListNode> scripted_;
    int memberCount_ = 0;
};

const WChar* const kInclude = WTXT("QXMT_SE_INCLUDE_LIST");
const WChar* const kExclude = WTXT("QXMT_SE_EXCLUDE_LIST");

TEST_F(MaskListTest, ListPathsNameTheFilterSection) {
    EXPECT_EQ(IncludeListPath(), WTXT("FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST"));
    EXPECT_EQ(ExcludeListPath(), WTXT("FILTER_LIST\\AV_FILTER\\QXMT_SE_EXCLUDE_LIST"));
}

TEST_F(MaskListTest, ReadKeepsNodeOrderAndDuplicatesUpperCased) {
    AddList(kInclude, {WTXT("b*.txt"), WTXT("A?"), WTXT("b*.txt"), WTXT("")});
    const std::vector<WString> expected = {WTXT("B*.TXT"), WTXT("A?"), WTXT("B*.TXT"), WTXT("")};
    EXPECT_EQ(ReadMaskList(Helper(), IncludeListPath()), expected);
    EXPECT_TRUE(TakeLog().empty());
}

struct JoinCase {
    const char* name;
    Masks include;
    Masks exclude;
    const WChar* joined;
};

class JoinMaskListsTest : public MaskListTest, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(JoinMaskListsTest, JoinsSortedIncludeThenSortedExclude) {
    const JoinCase& c = GetParam();
    AddList(kInclude, c.include);
    AddList(kExclude, c.exclude);
    EXPECT_EQ(ToUtf8(JoinMaskLists(Helper())), ToUtf8(c.joined));
    EXPECT_TRUE(TakeLog().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JoinMaskListsTest,
    ::testing::Values(
        JoinCase{"StarSortsBeforeLetters",
                 {WTXT("*.exe"), WTXT("a?.Doc")},
                 {WTXT("*.tmp")},
                 WTXT("*.EXE;A?.DOC;*.TMP;")},
        JoinCase{"IncludeFirstWhateverTheOrder", {WTXT("b")}, {WTXT("a")}, WTXT("B;A;")},
        JoinCase{"DuplicatesSideBySide", {WTXT("x"), WTXT("*.a"), WTXT("X")}, {}, WTXT("*.A;X;X;")},
        JoinCase{
            "EmptyMaskSortsFirst", {WTXT("b"), WTXT("")}, {WTXT("c"), WTXT("")}, WTXT(";B;;C;")},
        JoinCase{"SemicolonCopiedUnchanged", {WTXT("a;b")}, {}, WTXT("A;B;")},
        JoinCase{"PrefixFirst", {WTXT("ab"), WTXT("a")}, {}, WTXT("A;AB;")},
        // Unsigned 16-bit order: U+E000 after U+0100 after z.
        JoinCase{"UnsignedCodeUnits",
                 {WTXT("\uE000"), WTXT("\u0100"), WTXT("z")},
                 {},
                 WTXT("Z;\u0100;\uE000;")},
        // Only a to z change case.
        JoinCase{"OnlyAsciiLettersUpperCased", {WTXT("\u00e9x\u0430")}, {}, WTXT("\u00e9X\u0430;")},
        JoinCase{"BothEmpty", {}, {}, WTXT("")}),
    [](const ::testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.name); });

// Far beyond 2047 code units: every mask is in the text, none is cut.
TEST_F(MaskListTest, LongListsAreJoinedWhole) {
    const int count = 400;
    Masks include;
    std::vector<WString> texts;
    for (int i = count - 1; i >= 0; --i) {
        char mask[32];
        std::snprintf(mask, sizeof mask, "report_%04d_*.dat", i);
        texts.emplace_back(mask, mask + std::char_traits<char>::length(mask));
    }
    for (const WString& text : texts) include.push_back(text.c_str());
    AddList(kInclude, include);
    AddList(kExclude, {WTXT("*.tmp")});

    std::string expected;
    for (int i = 0; i < count; ++i) {
        char mask[32];
        std::snprintf(mask, sizeof mask, "REPORT_%04d_*.DAT;", i);
        expected += mask;
    }
    expected += "*.TMP;";
    ASSERT_GT(expected.size(), 2047u);
    EXPECT_EQ(ToUtf8(JoinMaskLists(Helper())), expected);
}

// Many masks from a few units, so that they share long prefixes, repeat,
// and differ in either byte of a unit: the join must order them as a plain
// sort of the upper-cased masks does.
TEST_F(MaskListTest, ManyMasksSortAsUnsignedCodeUnits) {
    const WChar units[] = {WTXT('a'), WTXT('B'), WTXT('*'), WTXT(';'), 0x00E9,
                           0x0100,    0x01FF,    0xFFFF,    0xE000};
    std::vector<WString> texts;
    uint32_t seed = 12345;
    for (int i = 0; i < 700; ++i) {
        seed = seed * 1103515245u + 12345u;
        WString mask((seed >> 16) % 7, WTXT('a'));
        for (WChar& unit : mask) {
            seed = seed * 1103515245u + 12345u;
            unit = units[(seed >> 16) % (sizeof units / sizeof units[0])];
        }
        texts.push_back(mask);
    }
    // A chain of prefixes longer than any short range: a, aa, aaa, ...
    for (size_t length = 40; length > 0; --length) texts.emplace_back(length, WTXT('a'));
    Masks include;
    for (const WString& text : texts) include.push_back(text.c_str());
    AddList(kInclude, include);
    // Units exactly 256 apart, the widest spread split one unit at a time.
    std::vector<WString> spread;
    for (int i = 0; i < 60; ++i) {
        WString mask;
        for (int bit = 0; bit < 6; ++bit) mask += (i >> bit) & 1 ? WChar(0x0141) : WTXT('A');
        spread.push_back(mask);
    }
    Masks exclude;
    for (const WString& text : spread) exclude.push_back(text.c_str());
    AddList(kExclude, exclude);

    std::vector<WString> sorted = texts;
    for (WString& mask : sorted) WideUpper(mask);
    std::sort(sorted.begin(), sorted.end());
    WString expected;
    for (const WString& mask : sorted) expected += mask + WTXT(';');
    std::sort(spread.begin(), spread.end());
    for (const WString& mask : spread) expected += mask + WTXT(';');
    EXPECT_EQ(ToUtf8(JoinMaskLists(Helper())), ToUtf8(expected));
}

TEST_F(MaskListTest, NonStringMembersAreSkipped) {
    ParamNode* list = AddList(kInclude, {WTXT("*.b")});
    AddBool(list, WTXT("flag"), true);
    AddInt(list, WTXT("number"), 7);
    AddIntArray(list, WTXT("array"), 2);
    AddEmpty(list, WTXT("empty"));
    // A string one level down is no mask of this list.
    AddString(AddNode(list, WTXT("nested")), WTXT("all"), WTXT("*"));
    AddMasks(list, {WTXT("*.a")});

    EXPECT_EQ(ReadMaskList(Helper(), IncludeListPath()),
              (std::vector<WString>{WTXT("*.B"), WTXT("*.A")}));
    EXPECT_EQ(ToUtf8(JoinMaskLists(Helper())), "*.A;*.B;");
    EXPECT_FALSE(FileMatchesMaskList(Helper(), IncludeListPath(), WTXT("x.c")));
    EXPECT_TRUE(FileMatchesMaskList(Helper(), IncludeListPath(), WTXT("x.a")));
    // Only the exclude list is missing.
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(log.size(), 1u);
}

// A list path that names nothing, a string or an array is a missing list,
// after the getter has logged it; the other list is still read.
enum class AtListPath { kNothing, kString, kArray };

struct MissingListCase {
    const char* name;
    AtListPath placed;
    const char* logged;  // expected in the getter's log line
};

class MissingListTest : public MaskListTest,
                        public ::testing::WithParamInterface<MissingListCase> {};

TEST_P(MissingListTest, CountsAsEmpty) {
    const MissingListCase& c = GetParam();
    if (c.placed == AtListPath::kString) {
        AddString(section_, kInclude, WTXT("*"));
    } else if (c.placed == AtListPath::kArray) {
        AddIntArray(section_, kInclude, 1);
    }
    AddList(kExclude, {WTXT("*.tmp")});

    EXPECT_TRUE(ReadMaskList(Helper(), IncludeListPath()).empty());
    EXPECT_FALSE(FileMatchesMaskList(Helper(), IncludeListPath(), WTXT("a.exe")));
    EXPECT_EQ(ToUtf8(JoinMaskLists(Helper())), "*.TMP;");

    // One report for each of the three reads of the include list.
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 3u);
    for (const std::string& line : log) {
        EXPECT_NE(line.find("level=5 module=QXPAR file=paramhelper line=93"), std::string::npos)
            << line;
        EXPECT_NE(line.find(c.logged), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingListTest,
    ::testing::Values(MissingListCase{"Absent", AtListPath::kNothing, "param=QXMT_SE_INCLUDE_LIST"},
                      MissingListCase{
                          "String", AtListPath::kString,
                          "error=1042 error.module=QXPAR error.file=paramhelper error.line=93 "
                          "param=FILTER_LIST\\AV_FILTER\\QXMT_SE_INCLUDE_LIST"},
                      MissingListCase{"Array", AtListPath::kArray, "error=1042"}),
    [](const ::testing::TestParamInfo<MissingListCase>& info) {
        return std::string(info.param.name);
    });

struct CheckCase {
    const char* name;
    Masks masks;
    const WChar* fileName;
    bool matches;
};

class FileMatchesTest : public MaskListTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(FileMatchesTest, Answers) {
    const CheckCase& c = GetParam();
    AddList(kInclude, c.masks);
    AddList(kExclude, {});
    EXPECT_EQ(FileMatchesMaskList(Helper(), IncludeListPath(), c.fileName), c.matches);
    // The lists are kept apart.
    EXPECT_FALSE(FileMatchesMaskList(Helper(), ExcludeListPath(), c.fileName));
    EXPECT_TRUE(TakeLog().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileMatchesTest,
    ::testing::Values(
        CheckCase{"BothUpperCased", {WTXT("*.exe")}, WTXT("Report.Exe"), true},
        CheckCase{"UpperMaskLowerName", {WTXT("R*.EXE")}, WTXT("report.exe"), true},
        CheckCase{"NoMatch", {WTXT("*.exe")}, WTXT("report.exe.txt"), false},
        CheckCase{"LaterMaskMatches", {WTXT("*.doc"), WTXT("*.exe")}, WTXT("a.exe"), true},
        CheckCase{"CaseBeyondAsciiKept", {WTXT("\u00e9*")}, WTXT("\u00c9t\u00e9"), false},
        CheckCase{"SameLetterBeyondAscii", {WTXT("\u00e9*")}, WTXT("\u00e9t\u00e9"), true},
        CheckCase{"StarMatchesEmptyName", {WTXT("*")}, WTXT(""), true},
        CheckCase{"StarMatchesAnyName", {WTXT("*")}, WTXT("any.thing"), true},
        CheckCase{"EmptyMaskMatchesEmptyName", {WTXT("")}, WTXT(""), true},
        CheckCase{"EmptyMaskOnly", {WTXT("")}, WTXT("a"), false},
        CheckCase{"SemicolonIsPlain", {WTXT("a;b")}, WTXT("A;B"), true},
        CheckCase{"EmptyList", {}, WTXT("a"), false}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST_F(MaskListTest, CheckStopsAtFirstMatch) {
    ScriptedListNode& list =
        AddScriptedList(kInclude, {WTXT("*.doc"), WTXT("*.exe"), WTXT("*.tmp"), WTXT("*.bak")});
    EXPECT_TRUE(FileMatchesMaskList(Helper(), IncludeListPath(), WTXT("a.exe")));
    EXPECT_EQ(list.fetched(), 2);
    EXPECT_FALSE(FileMatchesMaskList(Helper(), IncludeListPath(), WTXT("a.txt")));
    EXPECT_EQ(list.fetched(), 6);
    EXPECT_EQ(list.refs(), 1);  // the tree's own
}

// A library error raised during the walk passes on unchanged, after every
// reference the walk took has been dropped (the fixture checks the library
// objects, the scripted node its own count).
struct WalkFailure {
    const char* name;
    int failAtFetch;  // ScriptedListNode::kNever: GetNames fails instead
    std::function<void(ParamHelper&)> operation;
};

class WalkFailureTest : public MaskListTest, public ::testing::WithParamInterface<WalkFailure> {};

TEST_P(WalkFailureTest, ReleasesEverythingAndPassesTheErrorOn) {
    const WalkFailure& c = GetParam();
    ScriptedListNode& list = AddScriptedList(
        kInclude, {WTXT("*.doc"), WTXT("*.exe"), WTXT("*.tmp"), WTXT("*.bak"), WTXT("*.zip")});
    AddList(kExclude, {WTXT("*.x")});
    if (c.failAtFetch == ScriptedListNode::kNever) {
        list.FailGetNames();
    } else {
        list.FailAtFetch(c.failAtFetch);
    }

    const std::optional<RaisedError> raised = RaisedBy([&] { c.operation(Helper()); });
    ASSERT_TRUE(raised.has_value());
    if (c.failAtFetch == ScriptedListNode::kNever) {
        EXPECT_EQ(raised->code, kErrBadArgument);
        EXPECT_EQ(list.fetched(), 0);
    } else {
        EXPECT_EQ(raised->code, kErrNameAbsent);
        EXPECT_EQ(raised->param, "M" + std::to_string(c.failAtFetch));
        EXPECT_EQ(list.fetched(), c.failAtFetch);
    }
    EXPECT_EQ(list.refs(), 1);  // the tree's own
    EXPECT_TRUE(TakeLog().empty()) << "the error is not reported here";
}

void ReadInclude(ParamHelper& settings) {
    ReadMaskList(settings, IncludeListPath());
}
void Join(ParamHelper& settings) {
    JoinMaskLists(settings);
}
void CheckInclude(ParamHelper& settings) {
    FileMatchesMaskList(settings, IncludeListPath(), WTXT("none.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WalkFailureTest,
    ::testing::Values(WalkFailure{"ReadAtFirstMember", 0, ReadInclude},
                      WalkFailure{"ReadAtThirdMember", 2, ReadInclude},
                      WalkFailure{"ReadListingNames", ScriptedListNode::kNever, ReadInclude},
                      WalkFailure{"JoinAtFourthMember", 3, Join},
                      WalkFailure{"JoinListingNames", ScriptedListNode::kNever, Join},
                      WalkFailure{"CheckAtThirdMember", 2, CheckInclude},
                      WalkFailure{"CheckListingNames", ScriptedListNode::kNever, CheckInclude}),
    [](const ::testing::TestParamInfo<WalkFailure>& info) { return std::string(info.param.name); });

}  // namespace
