// Resolving backslash paths to values and containers.
#include <string>

#include "tests/params/param_tree_test.h"

namespace {

// Resolves backslash paths against a small fixed tree and checks either the value found or the
// exact error raised. A path given to GetValueAtPath splits at its last backslash: the front part
// is walked from the root to a container, and the rest is a member name or an array index.
// GetContainer and WalkPath take a container path with no key, so they are also tested directly.
// ParamTreeTest::SetUp must run before the tree is filled, because it makes the root and the
// helper. DeepPathTest repeats the walk on a tree 100000 levels deep.
class PathResolutionTest : public ParamTreeTest {
  protected:
    // Top=1, A=7, N{Key=2, Inner{Leaf=3}}, Arr=[10, 11, 12, 13]
    void SetUp() override {
        ParamTreeTest::SetUp();
        AddInt(Root(), WTXT("Top"), 1);
        AddInt(Root(), WTXT("A"), 7);
        ParamNode* n = AddNode(Root(), WTXT("N"));
        AddInt(n, WTXT("Key"), 2);
        AddInt(AddNode(n, WTXT("Inner")), WTXT("Leaf"), 3);
        AddIntArray(Root(), WTXT("Arr"), 4);
    }

    // Errors pass straight through, so the same reader serves for values and inside RaisedBy. The
    // QxRef takes over the reference that GetValueAtPath hands out.
    std::string ValueAt(const WString& path) {
        QxRef<ParamValue> value;
        Helper().GetValueAtPath(path, value.Out());
        return Describe(value.Get());
    }
};

struct ResolvedCase {
    const WChar* path;
    const char* expected;
};

// In "N\Inner\Leaf" the container path is "N\Inner" and the key is "Leaf"; in "\Top" the container
// path is empty, which means the root. An index is read from its leading number: blanks, a tab or
// a plus sign may come first and trailing text is ignored, so "2x" reads element 2, which holds
// 12.
TEST_F(PathResolutionTest, ResolvesPathsToTheirValues) {
    const ResolvedCase cases[] = {
        {WTXT("\\Top"), "int:1"},          {WTXT("N\\Key"), "int:2"},
        {WTXT("N\\\\Key"), "int:2"},  // two backslashes before the key read as one
        {WTXT("N\\Inner\\Leaf"), "int:3"}, {WTXT("N\\Inner"), "node:1"},
        {WTXT("\\Arr"), "array:4"},        {WTXT("Arr\\2"), "int:12"},
        {WTXT("Arr\\ 2"), "int:12"},       {WTXT("Arr\\\t3"), "int:13"},
        {WTXT("Arr\\2x"), "int:12"},       {WTXT("Arr\\+1"), "int:11"},
        {WTXT("Arr\\x"), "int:10"},  // no digits read element 0
    };
    for (const ResolvedCase& c : cases) {
        SCOPED_TRACE(ToUtf8(c.path));
        EXPECT_EQ(ValueAt(c.path), c.expected);
    }
    EXPECT_TRUE(TakeLog().empty());
}

struct FailedCase {
    const WChar* path;
    RaisedError expected;
};

// The place of the error tells where the path stopped. 330: there is no backslash at all. 431: a
// node lacks the component, and the parameter is that component. 448: components are left below a
// value that is not a node, and the parameter is the rest, so "A\B\C\Key" gives "B\C". 483: the
// walk ended on a value that is neither node nor array, and the parameter is the whole container
// path.
TEST_F(PathResolutionTest, RefusesPathsWithTheHelpersErrors) {
    const FailedCase cases[] = {
        {WTXT("Top"), OurError(kErrBadPath, 330, "Top")},
        {WTXT(""), OurError(kErrBadPath, 330, "")},
        {WTXT("\\N\\Key"), OurError(kErrNoSuchMember, 431, "")},  // empty first component
        {WTXT("\\\\Top"), OurError(kErrNoSuchMember, 431, "")},
        {WTXT("Missing\\Key"), OurError(kErrNoSuchMember, 431, "Missing")},
        {WTXT("N\\Missing\\Key"), OurError(kErrNoSuchMember, 431, "Missing")},
        {WTXT("A\\B\\Key"), OurError(kErrNoSuchMember, 448, "B")},
        {WTXT("A\\B\\C\\Key"), OurError(kErrNoSuchMember, 448, "B\\C")},
        {WTXT("A\\Key"), OurError(kErrBadPath, 483, "A")},
        {WTXT("N\\Inner\\Leaf\\Key"), OurError(kErrBadPath, 483, "N\\Inner\\Leaf")},
        // An array cannot hold further components: refused like a leaf.
        {WTXT("Arr\\0\\Key"), OurError(kErrNoSuchMember, 448, "0")},
        {WTXT("Arr\\0\\1\\Key"), OurError(kErrNoSuchMember, 448, "0\\1")},
    };
    for (const FailedCase& c : cases) {
        SCOPED_TRACE(ToUtf8(c.path));
        ParamValue* value = nullptr;
        EXPECT_EQ(RaisedBy([&] { Helper().GetValueAtPath(c.path, &value); }), c.expected);
        // A failed call leaves the caller's pointer null, so there is no reference to release.
        EXPECT_EQ(value, nullptr);
    }
    EXPECT_TRUE(TakeLog().empty()) << "resolution reports nothing itself";
}

// Here the container is found and only the last step fails. Arr has elements 0 to 3, so index 4 is
// one past the end, and "-1" is read with its sign rather than as element 0.
TEST_F(PathResolutionTest, PassesOnTheLibrarysErrorsForMissingKeysAndIndices) {
    const struct {
        const WChar* path;
        int32_t code;
    } cases[] = {
        {WTXT("\\Absent"), kErrNameAbsent},
        {WTXT("N\\"), kErrNameAbsent},  // a trailing backslash is an empty key
        {WTXT("Arr\\4"), kErrBadIndex},
        {WTXT("Arr\\-1"), kErrBadIndex},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.path));
        ParamValue* value = nullptr;
        const auto raised = RaisedBy([&] { Helper().GetValueAtPath(c.path, &value); });
        // Stops here when nothing was raised, as the lines below read the optional's content.
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->code, c.code);
        EXPECT_NE(raised->file, "paramhelper");  // raised by the library itself
        EXPECT_EQ(value, nullptr);
    }
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(PathResolutionTest, LooksUpTheEmptyNameLikeAnyOther) {
    AddInt(AddNode(Root(), WTXT("")), WTXT("X"), 5);
    EXPECT_EQ(ValueAt(WTXT("\\\\X")), "int:5");  // container path "\": the empty name
    EXPECT_EQ(ValueAt(WTXT("\\")), "node:1");    // key "" in the own node
    // The walk through the empty name succeeds, so it is the key Y that is missing and the
    // library's own error comes out, not the helper's 431.
    EXPECT_EQ(RaisedBy([&] { ValueAt(WTXT("\\\\Y")); })->code, kErrNameAbsent);
}

TEST_F(PathResolutionTest, GetContainerClearsBothOutputsAndLendsTheContainer) {
    ParamNode* const dummyNode = Root();
    // Only compared, never followed: any pointer that is not null will do to show that
    // GetContainer clears the output it does not fill. Both pointers are set again before each
    // successful call.
    ParamArray* const dummyArray = reinterpret_cast<ParamArray*>(Root());
    ParamNode* node = dummyNode;
    ParamArray* array = dummyArray;

    // The result tells which output is filled: true for a node, false for an array. An empty path
    // answers the helper's own node.
    EXPECT_TRUE(Helper().GetContainer(WTXT(""), &node, &array));
    EXPECT_EQ(node, Root());
    EXPECT_EQ(array, nullptr);

    node = dummyNode;
    array = dummyArray;
    EXPECT_TRUE(Helper().GetContainer(WTXT("N\\Inner\\"), &node, &array));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(DescribeMember(node, WTXT("Leaf")), "int:3");
    EXPECT_EQ(array, nullptr);

    node = dummyNode;
    array = dummyArray;
    EXPECT_FALSE(Helper().GetContainer(WTXT("Arr"), &node, &array));
    EXPECT_EQ(node, nullptr);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->GetSize(), 4);

    EXPECT_EQ(RaisedBy([&] { Helper().GetContainer(WTXT("Top"), &node, &array); }),
              OurError(kErrBadPath, 483, "Top"));
}

TEST_F(PathResolutionTest, WalkPathLendsTheValueAtTheEndOfTheContainerPath) {
    // No component was walked, so there is no value to lend; the root is a node, not a value held
    // in one.
    EXPECT_EQ(Helper().WalkPath(WTXT("")), nullptr);
    ParamValue* leaf = Helper().WalkPath(WTXT("N\\Inner\\Leaf"));
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(Describe(leaf), "int:3");  // no kind check: any value ends a walk
    // A trailing backslash adds no component, so both calls lend the very same object.
    EXPECT_EQ(Helper().WalkPath(WTXT("N\\")), Helper().WalkPath(WTXT("N")));
    EXPECT_EQ(RaisedBy([&] { Helper().WalkPath(WTXT("N\\Nope")); }),
              OurError(kErrNoSuchMember, 431, "Nope"));
}

// Components either side of the 64 code units a component may take on the
// stack: each is looked up whole, never cut to a shorter name that is also
// present, and a long one does not leak into the next component.
TEST_F(PathResolutionTest, ComponentsAroundTheInlineSizeAreLookedUpWhole) {
    for (const size_t length : {size_t{63}, size_t{64}, size_t{65}, size_t{200}}) {
        SCOPED_TRACE(length);
        // One unit shorter than name and holding 1 where name holds 2, so a lookup that lost the
        // last unit would answer the wrong number instead of failing.
        const WString shorter(length - 1, WTXT('c'));
        const WString name(length, WTXT('c'));
        AddInt(AddNode(Root(), shorter), WTXT("v"), 1);
        ParamNode* whole = AddNode(Root(), name);
        AddInt(whole, WTXT("v"), 2);
        AddInt(AddNode(whole, WTXT("s")), WTXT("v"), 3);
        EXPECT_EQ(ValueAt(shorter + WTXT("\\v")), "int:1");
        EXPECT_EQ(ValueAt(name + WTXT("\\v")), "int:2");
        EXPECT_EQ(ValueAt(name + WTXT("\\s\\v")), "int:3");
        const WString missing = name + WTXT("d");
        EXPECT_EQ(RaisedBy([&] { ValueAt(missing + WTXT("\\v")); }),
                  OurError(kErrNoSuchMember, 431, ToUtf8(missing)));
        // Looks for the shorter name inside the long one, where only "s" and "v" exist. It must be
        // missing there, although the root has it.
        EXPECT_EQ(RaisedBy([&] { ValueAt(name + WTXT("\\") + shorter + WTXT("\\v")); }),
                  OurError(kErrNoSuchMember, 431, ToUtf8(shorter)));
        // The next round may reuse a name: the 63 units of the first round are the shorter name of
        // the second.
        Root()->Clear();
    }
}

class DeepPathTest : public ParamTreeTest {
  protected:
    // Deep enough that a walk which called itself for each component would need 100000 nested
    // calls.
    static constexpr int kDepth = 100000;

    // kDepth nested nodes named "d"; the deepest holds v=42.
    void SetUp() override {
        ParamTreeTest::SetUp();
        ParamNode* node = Root();
        for (int level = 0; level < kDepth; ++level) node = AddNode(node, WTXT("d"));
        AddInt(node, WTXT("v"), 42);
    }

    // Levels(2) gives "d\d\", two code units a level, so a key or a further component can be
    // appended directly.
    static WString Levels(int count) {
        WString path;
        path.reserve(static_cast<size_t>(count) * 2);
        for (int level = 0; level < count; ++level) path += WTXT("d\\");
        return path;
    }
};

TEST_F(DeepPathTest, ResolvesAPathAsDeepAsTheTree) {
    // The default of -1 differs from the stored 42, so falling back to it would fail the test.
    EXPECT_EQ(Helper().GetIntValue(Levels(kDepth) + WTXT("v"), -1), 42);
    EXPECT_TRUE(TakeLog().empty());
}

// The first path stops one level above the deepest node, which holds only "d", so "x" is the
// missing component. The second reaches the integer v with "w\k" still to walk, and that rest is
// the parameter.
TEST_F(DeepPathTest, FailsDeepDownWithTheComponentOrTheRest) {
    EXPECT_EQ(RaisedBy([&] {
                  ParamValue* value = nullptr;
                  Helper().GetValueAtPath(Levels(kDepth - 1) + WTXT("x\\v"), &value);
              }),
              OurError(kErrNoSuchMember, 431, "x"));
    EXPECT_EQ(RaisedBy([&] { Helper().WalkPath(Levels(kDepth) + WTXT("v\\w\\k")); }),
              OurError(kErrNoSuchMember, 448, "w\\k"));
}

}  // namespace
