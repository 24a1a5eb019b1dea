// The write side: typed setters, adding node and array members, the array
// size, emptying, and the helper's own lifetime.
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/params/param_tree_test.h"

namespace {

// Drives the helper's writing calls and checks three things after each: the tree, read back
// without the helper, the error raised and the lines logged. The five typed setters run through
// one table and the two adders through another, so each rule is tested on all of them. Storing
// into a node first tries an add, guarded at 292, and then, if allowed, a replace, guarded at 297;
// storing into an array element is guarded at 311. UnreplaceableNode stands in for a real node
// where both steps have to fail on demand.
class SettersTest : public ParamTreeTest {
  protected:
    // i=1, Sub{}, Arr=[10, 11, 12]
    void SetUp() override {
        ParamTreeTest::SetUp();
        Fill();
    }
    // Called again after each Root()->Clear(), since sub_ and array_ still point at the members
    // that were removed until this sets them anew.
    void Fill() {
        AddInt(Root(), WTXT("i"), 1);
        sub_ = AddNode(Root(), WTXT("Sub"));
        array_ = AddIntArray(Root(), WTXT("Arr"), 3);
    }

    // Plain pointers without a reference of their own; the tree keeps both objects alive.
    ParamNode* sub_ = nullptr;
    ParamArray* array_ = nullptr;
};

// One setter with two contents to store; `second` picks the other one.
struct SetterCase {
    const char* name;
    // Hides the type of the value, so that the tests can loop over setters whose arguments differ.
    std::function<void(ParamHelper&, const WString& path, bool second, bool replace)> store;
    const char* first;
    const char* secondDescribed;
};

// The contents are picked to show a value cut to a smaller type: 1 << 33 is 8589934592 and does
// not fit 32 bits, and 0x80000000 must read back as 2147483648, not as a negative number.
std::vector<SetterCase> SetterCases() {
    return {
        {"SetStringValue",
         [](ParamHelper& h, const WString& p, bool second, bool replace) {
             h.SetStringValue(p, second ? WTXT("two") : WTXT("one"), replace);
         },
         "str:one", "str:two"},
        {"SetBoolValue",
         [](ParamHelper& h, const WString& p, bool second, bool replace) {
             h.SetBoolValue(p, !second, replace);
         },
         "bool:true", "bool:false"},
        {"SetIntValue",
         [](ParamHelper& h, const WString& p, bool second, bool replace) {
             h.SetIntValue(p, second ? -2 : 1, replace);
         },
         "int:1", "int:-2"},
        {"SetInt64Value",
         [](ParamHelper& h, const WString& p, bool second, bool replace) {
             h.SetInt64Value(p, second ? -(int64_t{1} << 40) : int64_t{1} << 33, replace);
         },
         "int64:8589934592", "int64:-1099511627776"},
        {"SetKind5Value",
         [](ParamHelper& h, const WString& p, bool second, bool replace) {
             h.SetKind5Value(p, second ? 0x80000000u : 5u, replace);
         },
         "kind5:5", "kind5:2147483648"},
    };
}

// Goes through the three outcomes in order, each building on the one before: the first store makes
// \x present, the second replaces it, and the third is refused and must leave the second content
// in place.
TEST_F(SettersTest, EachSetterAddsReplacesOrRefusesANodeMember) {
    for (const SetterCase& c : SetterCases()) {
        SCOPED_TRACE(c.name);
        // Absent: added whatever the flag, nothing logged.
        c.store(Helper(), WTXT("\\x"), false, false);
        c.store(Helper(), WTXT("Sub\\x"), false, true);
        EXPECT_EQ(DescribeMember(Root(), WTXT("x")), c.first);
        EXPECT_EQ(DescribeMember(sub_, WTXT("x")), c.first);
        EXPECT_TRUE(TakeLog().empty());

        // Present, replace: succeeds, with the failed first add in the log.
        c.store(Helper(), WTXT("\\x"), true, true);
        EXPECT_EQ(DescribeMember(Root(), WTXT("x")), c.secondDescribed);
        std::vector<std::string> log = TakeLog();
        ASSERT_EQ(log.size(), 1u);
        // The add is tried and reported even when replacing is allowed, so a successful replace
        // still leaves one line from 292.
        EXPECT_PRED2(StartsWith, log[0], LibraryReportStart(292, kErrNamePresent));

        // Present, no replace: the library's 1043 is reported and raised.
        const auto raised = RaisedBy([&] { c.store(Helper(), WTXT("\\x"), false, false); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->code, kErrNamePresent);
        EXPECT_EQ(DescribeMember(Root(), WTXT("x")), c.secondDescribed);
        log = TakeLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_PRED2(StartsWith, log[0], LibraryReportStart(292, kErrNamePresent));

        // The next setter needs \x and Sub\x to be absent again.
        Root()->Clear();
        Fill();
    }
}

// A node of another library whose add fails as addFails() does (by default:
// every name is present already) and whose replace fails as replaceFails()
// does.
class UnreplaceableNode final : public ParamNode {
  public:
    explicit UnreplaceableNode(void (*replaceFails)(), void (*addFails)() = NamePresent)
        : replaceFails_(replaceFails), addFails_(addFails) {}
    // Fixed answers instead of a count: the node lives on the test's stack, so no Release may ever
    // destroy it.
    int32_t AddRef() override { return 2; }
    int32_t Release() override { return 1; }
    // Neither write looks at its arguments or stores anything; the function given to the
    // constructor decides how the call ends.
    void AddValue(const WChar*, ParamValue*) override { addFails_(); }
    void ReplaceValue(const WChar*, ParamValue*) override { replaceFails_(); }
    void GetValue(const WChar*, ParamValue**) override { Unused(); }
    bool TryGetValue(const WChar*, ParamValue**) override { Unused(); }
    void GetNames(std::vector<WString>&) override { Unused(); }
    void Clear() override { Unused(); }
    void CopyFrom(ParamNode*) override { Unused(); }

  private:
    static void NamePresent() {
        QXERR_throwError("QXPAR", kErrNamePresent, "paramnode", 110, nullptr, WTXT("x"));
    }
    // Being noreturn, it lets TryGetValue end without a return statement. A setter that began to
    // read the node would show up through this exception.
    [[noreturn]] static void Unused() { throw std::logic_error("not used by the setters"); }
    void (*replaceFails_)();
    void (*addFails_)();
};

// With replacing on, a present name is replaced after the failed add's
// report; when the replace fails too, its own report follows and its error
// is raised.
TEST_F(SettersTest, AFailedReplaceIsReportedAfterTheFailedAddAndRaised) {
    const struct {
        void (*replaceFails)();
        int32_t raised;
        // The start of the line for a library error, whose remaining text is not fixed here, but
        // the whole line for bad_alloc, whose report ends after the guard's place.
        std::string secondReport;
    } cases[] = {
        {[] { QXERR_throwError("QXPAR", kErrBadArgument, "paramnode", 130, nullptr, WTXT("v")); },
         kErrBadArgument, LibraryReportStart(297, kErrBadArgument)},
        {[] { throw std::bad_alloc(); }, kErrException,
         "level=5 module=QXPAR file=paramhelper line=297"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raised);
        UnreplaceableNode node(c.replaceFails);
        // Declared after the node and so destroyed before it, which keeps the helper's node
        // pointer valid for the helper's whole life.
        ParamHelper helper(&node);
        const auto raised = RaisedBy([&] { helper.SetIntValue(WTXT("\\x"), 1, true); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->code, c.raised);
        const std::vector<std::string> log = TakeLog();
        // For the first case the order is: the add fails with kErrNamePresent and is logged from
        // 292, the replace fails with kErrBadArgument and is logged from 297, and only the second
        // error reaches the caller.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_PRED2(StartsWith, log[0], LibraryReportStart(292, kErrNamePresent));
        if (c.raised == kErrException) {
            EXPECT_EQ(log[1], c.secondReport);
        } else {
            EXPECT_PRED2(StartsWith, log[1], c.secondReport);
        }
    }
}

// Only an add refused for a present name leads to a replace: an add that
// fails for any other reason is reported once and raised, replacing on or off.
TEST_F(SettersTest, AnAddThatFailsForAnotherReasonIsNeverFollowedByAReplace) {
    const struct {
        void (*addFails)();
        int32_t raised;
    } cases[] = {
        {[] { QXERR_throwError("QXPAR", kErrBadArgument, "paramnode", 140, nullptr, WTXT("v")); },
         kErrBadArgument},
        {[] { throw std::bad_alloc(); }, kErrException},
    };
    for (const auto& c : cases) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::to_string(c.raised) + (replace ? " replacing" : " adding"));
            // The replace function records a test failure and returns, so an unwanted replace is
            // noticed even if the setter then ends normally.
            UnreplaceableNode node([] { ADD_FAILURE() << "replace called"; }, c.addFails);
            ParamHelper helper(&node);
            const auto raised = RaisedBy([&] { helper.SetIntValue(WTXT("\\x"), 1, replace); });
            ASSERT_TRUE(raised.has_value());
            EXPECT_EQ(raised->code, c.raised);
            const std::vector<std::string> log = TakeLog();
            ASSERT_EQ(log.size(), 1u);
            // Common to both cases: the library error's line goes on with its error fields, while
            // the line for bad_alloc ends here.
            EXPECT_PRED2(StartsWith, log[0], "level=5 module=QXPAR file=paramhelper line=292");
        }
    }
}

// An element always exists already, so storing is an overwrite and a false flag does not refuse
// it. After each round Arr holds the second content, 11 and the second content. The array is not
// refilled between setters, as each one overwrites the same two elements.
TEST_F(SettersTest, EachSetterStoresIntoAnArrayElementWhateverTheFlag) {
    for (const SetterCase& c : SetterCases()) {
        SCOPED_TRACE(c.name);
        c.store(Helper(), WTXT("Arr\\2"), false, false);
        EXPECT_EQ(DescribeElement(array_, 2), c.first);
        c.store(Helper(), WTXT("Arr\\2"), true, false);
        EXPECT_EQ(DescribeElement(array_, 2), c.secondDescribed);
        c.store(Helper(), WTXT("Arr\\x"), true, false);  // no digits: index 0
        EXPECT_EQ(DescribeElement(array_, 0), c.secondDescribed);
        EXPECT_EQ(DescribeElement(array_, 1), "int:11");
        EXPECT_TRUE(TakeLog().empty());
    }
}

// Arr has three elements, so 3 is the first index past the end. Unlike a bad path, this fails in
// the store itself and is therefore logged, from 311.
TEST_F(SettersTest, ReportsAndRaisesAnIndexOutsideTheArray) {
    const auto raised = RaisedBy([&] { Helper().SetIntValue(WTXT("Arr\\3"), 0, true); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->code, kErrBadIndex);
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_PRED2(StartsWith, log[0], LibraryReportStart(311, kErrBadIndex));
}

// These errors come up while the path is being resolved, before any guarded store, which is why
// the log stays empty. A path without a backslash is refused at 282 here, where the reading side
// uses 330.
TEST_F(SettersTest, RaisesPathErrorsUnreportedAndCreatesNoContainer) {
    const struct {
        const WChar* path;
        RaisedError expected;
    } cases[] = {
        {WTXT("i"), OurError(kErrBadPath, 282, "i")},  // refused although i exists
        {WTXT(""), OurError(kErrBadPath, 282, "")},
        {WTXT("Missing\\k"), OurError(kErrNoSuchMember, 431, "Missing")},
        {WTXT("i\\k"), OurError(kErrBadPath, 483, "i")},
        {WTXT("Arr\\0\\k"), OurError(kErrNoSuchMember, 448, "0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.path));
        EXPECT_EQ(RaisedBy([&] { Helper().SetIntValue(c.path, 5, true); }), c.expected);
    }
    EXPECT_TRUE(TakeLog().empty());
    // A setter fills containers that exist but does not make the missing ones on the way.
    EXPECT_EQ(DescribeMember(Root(), WTXT("Missing")), "absent");
    EXPECT_EQ(DescribeMember(Root(), WTXT("i")), "int:1");
}

TEST_F(SettersTest, TrailingBackslashStoresTheEmptyName) {
    Helper().SetIntValue(WTXT("Sub\\"), 9, false);
    EXPECT_EQ(DescribeMember(sub_, WTXT("")), "int:9");
}

TEST_F(SettersTest, StringSetterStoresUpToTheFirstZero) {
    Helper().SetStringValue(WTXT("\\empty"), WString(), false);
    EXPECT_EQ(DescribeMember(Root(), WTXT("empty")), "str:");
    // The length of 5 is needed to get the zero into the string at all; without it the constructor
    // would stop after "ab" and the test would prove nothing.
    Helper().SetStringValue(WTXT("\\cut"), WString(WTXT("ab\0cd"), 5), false);
    EXPECT_EQ(DescribeMember(Root(), WTXT("cut")), "str:ab");
}

TEST_F(SettersTest, SetValueAtPathStoresTheLentValueItself) {
    QxRef<QXPAR::ValuesFactory> factory;
    QXPAR_CreateValuesFactory(factory.Out());
    QxRef<IntValue> lent;
    factory->CreateIntValue(lent.Out());
    Helper().SetValueAtPath(WTXT("Sub\\v"), lent.Get(), false);
    QxRef<ParamValue> stored;
    ASSERT_TRUE(sub_->TryGetValue(WTXT("v"), stored.Out()));
    // Compares addresses, not contents: the node holds the caller's object itself, so a later
    // change through either pointer is seen by both. The cast makes both sides the same pointer
    // type.
    EXPECT_EQ(stored.Get(), static_cast<ParamValue*>(lent.Get()));
}

// AddNodeValue or AddArrayValue, with what the new member looks like.
struct AdderCase {
    const char* name;
    // The line of the guard inside the adder, which its reports carry: 224 for nodes, 249 for
    // arrays.
    int32_t line;
    // Takes the container and the name apart, unlike the setters, so the container path needs no
    // backslash before a key and "" means the root.
    std::function<void(ParamHelper&, const WString& containerPath, const WString& name)> add;
    const char* added;
};

std::vector<AdderCase> AdderCases() {
    return {
        {"AddNodeValue", 224,
         [](ParamHelper& h, const WString& c, const WString& n) { h.AddNodeValue(c, n); },
         "node:0"},
        {"AddArrayValue", 249,
         [](ParamHelper& h, const WString& c, const WString& n) { h.AddArrayValue(c, n, 2); },
         "array:2"},
    };
}

TEST_F(SettersTest, AddersAddANewMemberToANodeOrAnArray) {
    for (const AdderCase& c : AdderCases()) {
        SCOPED_TRACE(c.name);
        c.add(Helper(), WTXT(""), WTXT("New"));
        c.add(Helper(), WTXT("Sub"), WTXT("New"));
        // In an array the name is read as an index, so this puts the new member in place of
        // element 1, which held 11.
        c.add(Helper(), WTXT("Arr"), WTXT("1"));
        EXPECT_EQ(DescribeMember(Root(), WTXT("New")), c.added);
        EXPECT_EQ(DescribeMember(sub_, WTXT("New")), c.added);
        EXPECT_EQ(DescribeElement(array_, 1), c.added);
        EXPECT_TRUE(TakeLog().empty());
        Root()->Clear();
        Fill();
    }
}

// The adders resolve the container inside their guard, so even a bad path is logged, where the
// setters raise it unreported. The line then shows both places: for "Missing", AddNodeValue logs
// line=224 for the guard and error.line=431 for the failed lookup.
TEST_F(SettersTest, AddersReportThenRaiseEveryFailureAtTheirLine) {
    for (const AdderCase& c : AdderCases()) {
        SCOPED_TRACE(c.name);
        // The helper's own resolution errors: reported in full.
        const struct {
            const WChar* container;
            RaisedError expected;
        } ours[] = {
            {WTXT("Missing"), OurError(kErrNoSuchMember, 431, "Missing")},
            {WTXT("i"), OurError(kErrBadPath, 483, "i")},
        };
        for (const auto& o : ours) {
            EXPECT_EQ(RaisedBy([&] { c.add(Helper(), o.container, WTXT("x")); }), o.expected);
            const std::vector<std::string> expected = {
                OurReport(c.line, o.expected.code, o.expected.line, o.expected.param)};
            EXPECT_EQ(TakeLog(), expected);
        }
        // The library's errors: a present name, an index outside the array.
        const struct {
            const WChar* container;
            const WChar* name;
            int32_t code;
        } library[] = {
            {WTXT(""), WTXT("i"), kErrNamePresent},
            {WTXT("Arr"), WTXT("3"), kErrBadIndex},
        };
        // The adders take no replace flag: a present name is refused and an array is not grown to
        // fit index 3. Only the start of the line is compared, since the rest comes from the
        // library.
        for (const auto& l : library) {
            const auto raised = RaisedBy([&] { c.add(Helper(), l.container, l.name); });
            ASSERT_TRUE(raised.has_value());
            EXPECT_EQ(raised->code, l.code);
            const std::vector<std::string> log = TakeLog();
            ASSERT_EQ(log.size(), 1u);
            EXPECT_PRED2(StartsWith, log[0], LibraryReportStart(c.line, l.code));
        }
        // The refused add under the name i must leave the old integer there.
        EXPECT_EQ(DescribeMember(Root(), WTXT("i")), "int:1");
    }
}

// Of the adders' failures tested here, this is the one that leaves no report. Nothing is added to
// the node either.
TEST_F(SettersTest, AddArrayValueRaisesANegativeCountUnreported) {
    const auto raised = RaisedBy([&] { Helper().AddArrayValue(WTXT(""), WTXT("Neg"), -1); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->code, kErrBadArgument);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(DescribeMember(Root(), WTXT("Neg")), "absent");
}

// Two kinds of refusal: 264 when the path leads to a node, including the root for "", and 483 when
// it leads to a plain value, which fails earlier, while the container is resolved.
TEST_F(SettersTest, GetArraySizeAnswersTheCountOrRefusesANode) {
    EXPECT_EQ(Helper().GetArraySize(WTXT("Arr")), 3);
    const struct {
        const WChar* path;
        RaisedError expected;
    } cases[] = {
        {WTXT(""), OurError(kErrBadPath, 264, "")},
        {WTXT("Sub"), OurError(kErrBadPath, 264, "Sub")},
        {WTXT("i"), OurError(kErrBadPath, 483, "i")},
        {WTXT("Missing"), OurError(kErrNoSuchMember, 431, "Missing")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.path));
        EXPECT_EQ(RaisedBy([&] { Helper().GetArraySize(c.path); }), c.expected);
    }
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(SettersTest, ClearEmptiesTheNodeAndDoesNothingWithoutOne) {
    ParamHelper withoutNode;
    // Must return quietly, as this helper has no node to empty.
    withoutNode.Clear();
    EXPECT_EQ(withoutNode.GetNode(), nullptr);

    Helper().Clear();
    std::vector<WString> names;
    Root()->GetNames(names);
    EXPECT_TRUE(names.empty());
}

// Paths start at the node the helper was given, so "\late" lands in Sub and not in the root. The
// default of 0 differs from the stored 4, so the read proves that the value was found.
TEST_F(SettersTest, HelperMadeWithoutNodeWorksOnceGivenOne) {
    ParamHelper helper;
    helper.SetNode(sub_);
    EXPECT_EQ(helper.GetNode(), sub_);
    helper.SetIntValue(WTXT("\\late"), 4, false);
    EXPECT_EQ(helper.GetIntValue(WTXT("\\late"), 0), 4);
    EXPECT_EQ(DescribeMember(sub_, WTXT("late")), "int:4");
}

}  // namespace
