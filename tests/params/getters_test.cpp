// The typed getters: content of the expected kind, or the default after a
// logged failure.
#include <functional>
#include <string>
#include <vector>

#include "tests/params/param_tree_test.h"

namespace {

// The tree holds one value for each typed getter, and GetterCases describes the getters in a
// table, so that each rule is tested on all five with the same loop. The node getter is tested
// apart, because its answer is a pointer to compare by identity. A failed read must give the
// default and exactly one report, a successful one no report.
class GettersTest : public ParamTreeTest {
  protected:
    // One member of every kind the getters read.
    void SetUp() override {
        ParamTreeTest::SetUp();
        AddInt(Root(), WTXT("i"), -7);
        AddString(Root(), WTXT("s"), WTXT("text"));
        AddBool(Root(), WTXT("b"), true);
        // Both values are chosen for their width: 2^40 does not fit 32 bits, and 0xFFFFFFFF would
        // read as -1 if it were taken as a signed 32-bit number.
        AddInt64(Root(), WTXT("l"), int64_t{1} << 40);
        AddKind5(Root(), WTXT("k"), 0xFFFFFFFFu);
        nested_ = AddNode(Root(), WTXT("n"));
        AddString(nested_, WTXT("empty"), WTXT(""));
    }

    // Kept so that tests can check that a getter lends this very node.
    ParamNode* nested_ = nullptr;
};

// One getter, called with a fixed default; its answer as text.
struct GetterCase {
    const char* name;
    // Names the getter in its reports. For a value of the wrong kind it is also the line of the
    // error itself.
    int32_t line;
    // Turns the answers of different types into text, so one table can hold them all.
    std::function<std::string(ParamHelper&, const WString&)> read;
    const WChar* presentPath;  // holds a value of the getter's kind
    const char* content;       // the answer there
    const WChar* otherKindPath;
    const char* defaultAnswer;
};

// Each default differs from the stored content, so the answer alone tells which of the two was
// returned. For the bool this means a stored true and a default of false.
std::vector<GetterCase> GetterCases() {
    return {
        {"GetIntValue", 88,
         [](ParamHelper& h, const WString& p) { return std::to_string(h.GetIntValue(p, 99)); },
         WTXT("\\i"), "-7", WTXT("\\b"), "99"},
        {"GetStringValue", 89,
         [](ParamHelper& h, const WString& p) { return ToUtf8(h.GetStringValue(p, WTXT("dflt"))); },
         WTXT("\\s"), "text", WTXT("\\i"), "dflt"},
        {"GetBoolValue", 90,
         [](ParamHelper& h, const WString& p) {
             return std::string(h.GetBoolValue(p, false) ? "true" : "false");
         },
         WTXT("\\b"), "true", WTXT("\\i"), "false"},
        {"GetInt64Value", 91,
         [](ParamHelper& h, const WString& p) { return std::to_string(h.GetInt64Value(p, -5)); },
         WTXT("\\l"), "1099511627776", WTXT("\\i"), "-5"},
        {"GetKind5Value", 92,
         [](ParamHelper& h, const WString& p) { return std::to_string(h.GetKind5Value(p, 3)); },
         WTXT("\\k"), "4294967295", WTXT("\\i"), "3"},
    };
}

TEST_F(GettersTest, AnswerTheContentOfTheirKindWithoutLogging) {
    for (const GetterCase& c : GetterCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(Helper(), c.presentPath), c.content);
        EXPECT_TRUE(TakeLog().empty());
    }
}

TEST_F(GettersTest, AnswerTheDefaultAndLogAValueOfAnotherKind) {
    for (const GetterCase& c : GetterCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(Helper(), c.otherKindPath), c.defaultAnswer);
        // The line appears twice because the getter both finds the wrong kind and reports it.
        // Errors from resolving the path carry another line, such as 330 in the next test.
        const std::vector<std::string> expected = {
            OurReport(c.line, kErrWrongKind, c.line, ToUtf8(c.otherKindPath))};
        EXPECT_EQ(TakeLog(), expected);
    }
}

TEST_F(GettersTest, AnswerTheDefaultAndLogAPathWithoutBackslash) {
    for (const GetterCase& c : GetterCases()) {
        SCOPED_TRACE(c.name);
        // "i" does exist at the top, but a path needs a backslash between container and key. "\i",
        // with an empty container part, is the form that reaches it.
        EXPECT_EQ(c.read(Helper(), WTXT("i")), c.defaultAnswer);
        const std::vector<std::string> expected = {OurReport(c.line, kErrBadPath, 330, "i")};
        EXPECT_EQ(TakeLog(), expected);
    }
}

TEST_F(GettersTest, AnswerTheDefaultAndLogAMissingContainerOrKey) {
    for (const GetterCase& c : GetterCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(Helper(), WTXT("x\\i")), c.defaultAnswer);
        // A missing container is reported by the component that was not found, "x", and not by the
        // whole path.
        const std::vector<std::string> expected = {OurReport(c.line, kErrNoSuchMember, 431, "x")};
        EXPECT_EQ(TakeLog(), expected);

        EXPECT_EQ(c.read(Helper(), WTXT("\\absent")), c.defaultAnswer);
        const std::vector<std::string> log = TakeLog();
        ASSERT_EQ(log.size(), 1u);
        // A missing key fails in a different place with a different error, and only the start of
        // that report is compared.
        EXPECT_PRED2(StartsWith, log[0], LibraryReportStart(c.line, kErrNameAbsent));
    }
}

// An empty text is a value like any other; it must not be taken for an absent one.
TEST_F(GettersTest, StringGetterAnswersAnEmptyTextRatherThanTheDefault) {
    EXPECT_EQ(Helper().GetStringValue(WTXT("n\\empty"), WTXT("dflt")), WString());
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(GettersTest, NodeGetterLendsTheNodeOrAnswersTheDefaultPointerUnchanged) {
    EXPECT_EQ(Helper().GetNodeValue(WTXT("\\n"), nullptr), nested_);
    EXPECT_TRUE(TakeLog().empty());

    // The root serves as a default that cannot be mistaken for the stored value or for null.
    EXPECT_EQ(Helper().GetNodeValue(WTXT("\\i"), Root()), Root());
    const std::vector<std::string> wrongKind = {OurReport(93, kErrWrongKind, 93, "\\i")};
    EXPECT_EQ(TakeLog(), wrongKind);

    EXPECT_EQ(Helper().GetNodeValue(WTXT("\\absent"), nullptr), nullptr);
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_PRED2(StartsWith, log[0], LibraryReportStart(93, kErrNameAbsent));
}

// The checked getters answer their default, after the same report as the
// getters, whenever the value is not there as asked: absent, of another
// kind, or behind a component or container that is missing or mistyped.
// (That other failures are raised is shown through the plug-in.)
TEST_F(GettersTest, CheckedGettersAnswerTheDefaultOnlyForAbsentOrMistypedValues) {
    // One element makes index 1 the first one past the end.
    AddIntArray(Root(), WTXT("a"), 1);
    const struct {
        const WChar* path;
        const char* error;  // of the one report
    } absent[] = {
        {WTXT("\\missing"), "1047"}, {WTXT("\\i"), "1042"},  {WTXT("x\\s"), "1044"},
        {WTXT("i\\s"), "1041"},      {WTXT("a\\1"), "1048"}, {WTXT("s\\t\\u"), "1044"},
    };
    for (const auto& c : absent) {
        SCOPED_TRACE(ToUtf8(c.path));
        EXPECT_EQ(Helper().GetStringValueChecked(c.path, WTXT("dflt")), WTXT("dflt"));
        EXPECT_EQ(Helper().GetNodeValueChecked(c.path, nullptr), nullptr);
        const std::vector<std::string> log = TakeLog();
        // Two reads per path give two reports, one from each checked getter.
        ASSERT_EQ(log.size(), 2u);
        // The blank after the number keeps a longer number with the same beginning from matching.
        EXPECT_NE(log[0].find(" error=" + std::string(c.error) + " "), std::string::npos) << log[0];
    }
    EXPECT_EQ(Helper().GetStringValueChecked(WTXT("\\s"), WTXT("dflt")), WTXT("text"));
    EXPECT_EQ(Helper().GetNodeValueChecked(WTXT("\\n"), nullptr), nested_);
    EXPECT_TRUE(TakeLog().empty());
}

// An element index is read in decimal; one below every int as the smallest
// one, and the report names it so.
TEST_F(GettersTest, ReportOfTheSmallestIndexNamesIt) {
    AddIntArray(Root(), WTXT("a"), 12);
    // The elements count up from 10, so index 11 holds 21. Two digits show that the whole number
    // is read and not just its first digit.
    EXPECT_EQ(Helper().GetIntValue(WTXT("a\\11"), 99), 21);
    EXPECT_TRUE(TakeLog().empty());
    // The first index is the smallest 32-bit int itself, the second lies far below it and is
    // raised to it, so both paths must give the same report.
    for (const WChar* path : {WTXT("a\\-2147483648"), WTXT("a\\-99999999999")}) {
        SCOPED_TRACE(ToUtf8(path));
        EXPECT_EQ(Helper().GetIntValue(path, 99), 99);
        const std::vector<std::string> log = TakeLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], LibraryReportStart(88, kErrBadIndex) +
                              "error.module=QXPAR error.file=paramarray error.line=210 "
                              "param=-2147483648");
    }
}

}  // namespace
