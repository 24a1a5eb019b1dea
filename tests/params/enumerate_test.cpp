// Walking the members of a node or the elements of an array by kind.
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/params/param_tree_test.h"

namespace {

// The tree holds the four kinds a mask can select and three members no mask selects: an array, a
// 64-bit value and an empty one. Enumerate walks one container with Record as the callback and
// returns the visits as text, so the tests can compare kind, content and order at once. Tests that
// change the tree during the walk pass callbacks of their own.
class EnumerateTest : public ParamTreeTest {
  protected:
    // s, b, i, n{inner}, a=[10, 11], l (64-bit), e (empty), in this order.
    void SetUp() override {
        ParamTreeTest::SetUp();
        // The names are deliberately not alphabetical: the expected lists follow the order of
        // adding, s, b, i, n.
        AddString(Root(), WTXT("s"), WTXT("x"));
        AddBool(Root(), WTXT("b"), true);
        AddInt(Root(), WTXT("i"), 3);
        AddInt(AddNode(Root(), WTXT("n")), WTXT("inner"), 1);
        AddIntArray(Root(), WTXT("a"), 2);
        AddInt64(Root(), WTXT("l"), 4);
        AddEmpty(Root(), WTXT("e"));
    }

    // Every call as "name=description".
    struct Visits {
        std::vector<std::string> seen;
    };
    // The walk hands the context pointer through untouched, which is how a plain function reaches
    // the caller's list.
    static void Record(void* context, WString& name, ParamValue* value) {
        static_cast<Visits*>(context)->seen.push_back(ToUtf8(name) + "=" + Describe(value));
    }
    std::vector<std::string> Enumerate(const WString& containerPath, int32_t mask) {
        Visits visits;
        Helper().EnumerateValues(containerPath, mask, &visits, Record);
        return visits.seen;
    }
};

TEST_F(EnumerateTest, NodeMembersAreSelectedByTheKindMaskInNameOrder) {
    using Seen = std::vector<std::string>;
    // The bits combine freely, and 15 covers all four kinds. -1 has every bit set yet finds the
    // same four, while a mask of unknown bits alone finds none. The order of the visits comes from
    // the node and not from the mask: ints and strings together still give "s" first.
    const struct {
        int32_t mask;
        Seen expected;
    } cases[] = {
        {0, {}},
        {kEnumNodes, {"n=node:1"}},
        {kEnumInts, {"i=int:3"}},
        {kEnumStrings, {"s=str:x"}},
        {kEnumBools, {"b=bool:true"}},
        {kEnumInts | kEnumStrings, {"s=str:x", "i=int:3"}},
        {15, {"s=str:x", "b=bool:true", "i=int:3", "n=node:1"}},
        {-1, {"s=str:x", "b=bool:true", "i=int:3", "n=node:1"}},  // other bits ignored
        {16 | 32 | 1024, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(Enumerate(WTXT(""), c.mask), c.expected);
    }
    // "inner" is missing from the lists above since a walk stays on one level; naming "n" as the
    // container reaches it.
    EXPECT_EQ(Enumerate(WTXT("n"), 15), Seen{"inner=int:1"});  // no descent, but by path
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(EnumerateTest, ArrayElementsComeWithAnEmptyName) {
    AddNode(Root(), WTXT("t"));
    Helper().AddArrayValue(WTXT("t"), WTXT("list"), 3);
    for (const WChar* path : {WTXT("t\\list\\0"), WTXT("t\\list\\1"), WTXT("t\\list\\2")}) {
        // Each element stores its own path as its text, so the result shows which element was
        // visited although the name is empty.
        Helper().SetStringValue(path, path, false);
    }
    const std::vector<std::string> expected = {"=str:t\\list\\0", "=str:t\\list\\1",
                                               "=str:t\\list\\2"};
    EXPECT_EQ(Enumerate(WTXT("t\\list"), kEnumStrings), expected);
    // The mask filters elements just as it does members: an array of strings yields nothing for
    // the other three kinds.
    EXPECT_TRUE(Enumerate(WTXT("t\\list"), kEnumInts | kEnumNodes | kEnumBools).empty());
    EXPECT_EQ(Enumerate(WTXT("a"), kEnumInts), (std::vector<std::string>{"=int:10", "=int:11"}));
}

// A container path that leads to an int or to nothing raises an error to the caller, where the
// getters would log it and answer a default. Resolution comes before the first callback, so no
// visit is recorded.
TEST_F(EnumerateTest, RaisesResolutionErrorsUnreported) {
    Visits visits;
    EXPECT_EQ(RaisedBy([&] { Helper().EnumerateValues(WTXT("i"), 15, &visits, Record); }),
              OurError(kErrBadPath, 483, "i"));
    EXPECT_EQ(RaisedBy([&] { Helper().EnumerateValues(WTXT("none"), 15, &visits, Record); }),
              OurError(kErrNoSuchMember, 431, "none"));
    EXPECT_TRUE(visits.seen.empty());
    EXPECT_TRUE(TakeLog().empty());
}

// Changes made by the callback: the node's names are taken once, the array's
// bound is asked anew before every element.
struct Mutation {
    ParamHelper* helper;
    int calls = 0;
};

TEST_F(EnumerateTest, MembersAddedDuringTheWalkAreNotVisitedAndClearedOnesAreSkipped) {
    Mutation adding{&Helper()};
    Helper().EnumerateValues(
        WTXT(""), kEnumInts, &adding, [](void* context, WString&, ParamValue*) {
            auto* m = static_cast<Mutation*>(context);
            ++m->calls;
            // The name carries the call count, "late1" for the first call. If the walk picked up
            // new ints, it would visit them too and the count would pass 1.
            m->helper->SetIntValue(WTXT("\\late") + WString(1, WChar('0' + m->calls)), 0, false);
        });
    // "i" was the only int when the walk began.
    EXPECT_EQ(adding.calls, 1);
    EXPECT_EQ(DescribeMember(Root(), WTXT("late1")), "int:0");

    Mutation clearing{&Helper()};
    Helper().EnumerateValues(WTXT(""), 15, &clearing,
                             [](void* context, WString&, ParamValue* value) {
                                 auto* m = static_cast<Mutation*>(context);
                                 ++m->calls;
                                 // With the node emptied during the visit of "s", the names b, i
                                 // and n are no longer found, and the walk passes over them
                                 // without an error.
                                 m->helper->Clear();
                                 // The walk still holds the lent value.
                                 EXPECT_EQ(Describe(value), "str:x");
                             });
    EXPECT_EQ(clearing.calls, 1);
}

// Each member is looked up by its name when its turn comes: one cleared and
// added back under a name still to come is visited with its new value, one
// added back under a name already passed is not visited again.
TEST_F(EnumerateTest, MembersAddedBackAfterAClearAreVisitedWithTheirNewValues) {
    struct Walk {
        ParamHelper* helper;
        std::vector<std::string> seen;
    } walk{&Helper(), {}};
    Helper().EnumerateValues(WTXT(""), kEnumInts | kEnumStrings, &walk,
                             [](void* context, WString& name, ParamValue* value) {
                                 auto* w = static_cast<Walk*>(context);
                                 w->seen.push_back(ToUtf8(name) + "=" + Describe(value));
                                 // Only the first visit changes the tree. Without this return the
                                 // visit of "i" would clear it and add both members again.
                                 if (name != WTXT("s")) return;
                                 w->helper->Clear();
                                 w->helper->SetStringValue(WTXT("\\s"), WTXT("again"), false);
                                 w->helper->SetIntValue(WTXT("\\i"), 30, false);
                             });
    // "again" does not show up because "s" had its turn already, whereas "i" is read after the
    // change and gives 30 in place of 3.
    EXPECT_EQ(walk.seen, (std::vector<std::string>{"s=str:x", "i=int:30"}));
}

TEST_F(EnumerateTest, AnArrayGrownByTheCallbackIsWalkedToItsNewEnd) {
    Mutation growing{&Helper()};
    Helper().EnumerateValues(
        WTXT("a"), kEnumInts, &growing, [](void* context, WString&, ParamValue*) {
            auto* m = static_cast<Mutation*>(context);
            // Growing once is enough: further calls only count.
            if (++m->calls == 1) {
                ParamNode* node = nullptr;
                ParamArray* array = nullptr;
                // The path names an array, so the array pointer is the one used; the node pointer
                // is there for the call's sake.
                m->helper->GetContainer(WTXT("a"), &node, &array);
                array->SetSize(4);
                m->helper->SetIntValue(WTXT("a\\3"), 13, false);  // element 2 stays empty
            }
        });
    // Elements 0, 1 and 3 are visited. Element 2 is empty and matches no bit of the mask, but it
    // does not end the walk.
    EXPECT_EQ(growing.calls, 3);
}

TEST_F(EnumerateTest, ACallbacksExceptionEndsTheWalkAndPassesThrough) {
    int calls = 0;
    EXPECT_THROW(Helper().EnumerateValues(WTXT(""), 15, &calls,
                                          [](void* context, WString&, ParamValue*) {
                                              // Four members match the mask, so a count of 2 shows
                                              // that the walk stopped at the throw and did not go
                                              // on to the next member.
                                              if (++*static_cast<int*>(context) == 2) {
                                                  throw std::runtime_error("stop");
                                              }
                                          }),
                 std::runtime_error);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(TakeLog().empty());
}

}  // namespace
