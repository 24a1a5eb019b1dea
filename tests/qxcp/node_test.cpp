// Members of a node: order, replacement, lookup, and the errors raised.
#include <functional>
#include <string>
#include <vector>

#include "params/error_codes.h"
#include "qxcp/qxcp_host.h"
#include "tests/qxcp/qxcp_test.h"

namespace {

using NodeTest = QxcpTest;

TEST_F(NodeTest, KeepsInsertionOrderAndReplaceKeepsThePosition) {
    QxRef<ParamNode> node = NewNode();
    node->AddValue(WTXT("zeta"), NewString(WTXT("1")).Get());
    node->AddValue(WTXT("alpha"), NewString(WTXT("2")).Get());
    node->AddValue(WTXT("mid"), NewString(WTXT("3")).Get());
    node->ReplaceValue(WTXT("alpha"), NewString(WTXT("replaced")).Get());
    // A present name keeps its place, while an absent one is added at the end. The names are not
    // in alphabetical order, so a sorted store would give alpha,mid,new,zeta instead.
    node->ReplaceValue(WTXT("new"), NewString(WTXT("4")).Get());
    EXPECT_EQ(Names(node.Get()), "zeta,alpha,mid,new");
    EXPECT_EQ(MemberText(node.Get(), WTXT("alpha")), "replaced");
    EXPECT_EQ(MemberText(node.Get(), WTXT("new")), "4");
}

TEST_F(NodeTest, GetNamesReplacesTheListContent) {
    QxRef<ParamNode> node = NewNode();
    node->AddValue(WTXT("a"), NewInt(1).Get());
    std::vector<WString> names = {WTXT("stale"), WTXT("entries")};
    node->GetNames(names);
    EXPECT_EQ(names, std::vector<WString>{WTXT("a")});
    // An empty node must still empty the list, which holds "a" from the call before.
    node->Clear();
    node->GetNames(names);
    EXPECT_TRUE(names.empty());
}

TEST_F(NodeTest, NamesAreExactAndCaseSensitive) {
    QxRef<ParamNode> node = NewNode();
    const WChar beyondBmp[] = {'k', 0xD83D, 0xDE00, 0};
    node->AddValue(WTXT("Key"), NewString(WTXT("upper")).Get());
    node->AddValue(WTXT("key"), NewString(WTXT("lower")).Get());
    node->AddValue(beyondBmp, NewString(WTXT("emoji")).Get());
    EXPECT_EQ(MemberText(node.Get(), WTXT("Key")), "upper");
    EXPECT_EQ(MemberText(node.Get(), WTXT("key")), "lower");
    EXPECT_EQ(MemberText(node.Get(), beyondBmp), "emoji");
    ParamValue* absent = nullptr;
    // KEY differs from two stored names by case alone, and k is only the beginning of two of them;
    // neither may match.
    EXPECT_FALSE(node->TryGetValue(WTXT("KEY"), &absent));
    EXPECT_FALSE(node->TryGetValue(WTXT("k"), &absent));
}

TEST_F(NodeTest, AddingAPresentNameRaises1043AndKeepsTheMember) {
    QxRef<ParamNode> node = NewNode();
    node->AddValue(WTXT("Mask"), NewString(WTXT("first")).Get());
    EXPECT_QXERROR(node->AddValue(WTXT("Mask"), NewString(WTXT("second")).Get()), kErrNamePresent,
                   "Mask");
    EXPECT_EQ(MemberText(node.Get(), WTXT("Mask")), "first");
    EXPECT_EQ(Names(node.Get()), "Mask");
}

TEST_F(NodeTest, GettingAnAbsentNameRaises1047AndLeavesTheOutNull) {
    QxRef<ParamNode> node = NewNode();
    QxRef<IntValue> present = NewInt(1);
    node->AddValue(WTXT("present"), present.Get());
    // This pointer owns nothing: present keeps its own reference, so overwriting the pointer leaks
    // none.
    ParamValue* value = present.Get();  // the call must overwrite it
    EXPECT_QXERROR(node->GetValue(WTXT("absent"), &value), kErrNameAbsent, "absent");
    EXPECT_EQ(value, nullptr);
}

TEST_F(NodeTest, TryGetValueAnswersWhetherTheMemberIsThere) {
    QxRef<ParamNode> node = NewNode();
    QxRef<IntValue> member = NewInt(5);
    node->AddValue(WTXT("n"), member.Get());

    QxRef<ParamValue> found;
    // The call adds a reference for the caller, which the holder later releases. A miss, as below,
    // gives null and so nothing to release.
    EXPECT_TRUE(node->TryGetValue(WTXT("n"), found.Out()));
    EXPECT_EQ(found.Get(), member.Get());

    ParamValue* missing = member.Get();
    EXPECT_FALSE(node->TryGetValue(WTXT("m"), &missing));
    EXPECT_EQ(missing, nullptr);
}

TEST_F(NodeTest, ClearEmptiesTheNodeAndItCanBeFilledAgain) {
    QxRef<ParamNode> node = NewNode();
    node->AddValue(WTXT("a"), NewInt(1).Get());
    node->AddValue(WTXT("b"), NewInt(2).Get());
    node->Clear();
    EXPECT_EQ(Names(node.Get()), "");
    ParamValue* value = nullptr;
    EXPECT_FALSE(node->TryGetValue(WTXT("a"), &value));
    // If Clear had left b behind, adding it a second time would raise kErrNamePresent.
    node->AddValue(WTXT("b"), NewString(WTXT("again")).Get());
    EXPECT_EQ(MemberText(node.Get(), WTXT("b")), "again");
}

// A node of another library, which the host functions cannot add to.
class ForeignNode final : public ParamNode {
  public:
    // The object lives on the test's stack, so no count is kept and Release deletes nothing. The
    // fixed answers look like an object that someone else still holds.
    int32_t AddRef() override { return 2; }
    int32_t Release() override { return 1; }
    // The empty bodies raise nothing, so a host function that went on to use this node would end
    // without the expected error and fail its case.
    void AddValue(const WChar*, ParamValue*) override {}
    void ReplaceValue(const WChar*, ParamValue*) override {}
    void GetValue(const WChar*, ParamValue**) override {}
    bool TryGetValue(const WChar*, ParamValue**) override { return false; }
    void GetNames(std::vector<WString>&) override {}
    void Clear() override {}
    void CopyFrom(ParamNode*) override {}
};

TEST_F(NodeTest, NullArgumentsAndForeignNodesRaise1049) {
    QxRef<ParamNode> node = NewNode();
    ForeignNode foreign;
    QxRef<IntValue> value = NewInt(1);
    // x is present so that the cases naming it have a valid name and fail on their other argument
    // alone.
    node->AddValue(WTXT("x"), value.Get());
    ParamValue* out = nullptr;
    // A case gives a label for the trace, the call, and the argument name the error must carry as
    // its parameter. It spoils one argument and leaves the others usable. A null text is refused
    // even with length 0; an empty text needs a pointer that is not null.
    const struct {
        const char* what;
        std::function<void()> call;
        const char* param;
    } cases[] = {
        {"AddValue name", [&] { node->AddValue(nullptr, value.Get()); }, "name"},
        {"AddValue value", [&] { node->AddValue(WTXT("y"), nullptr); }, "value"},
        {"ReplaceValue name", [&] { node->ReplaceValue(nullptr, value.Get()); }, "name"},
        {"ReplaceValue value", [&] { node->ReplaceValue(WTXT("x"), nullptr); }, "value"},
        {"GetValue name", [&] { node->GetValue(nullptr, &out); }, "name"},
        {"GetValue out", [&] { node->GetValue(WTXT("x"), nullptr); }, "value"},
        {"TryGetValue name", [&] { node->TryGetValue(nullptr, &out); }, "name"},
        {"TryGetValue out", [&] { node->TryGetValue(WTXT("x"), nullptr); }, "value"},
        {"CopyFrom", [&] { node->CopyFrom(nullptr); }, "source"},
        {"AddValueIfAbsent node", [&] { QXCP_AddValueIfAbsent(nullptr, WTXT("y"), value.Get()); },
         "node"},
        {"AddValueIfAbsent name", [&] { QXCP_AddValueIfAbsent(node.Get(), nullptr, value.Get()); },
         "name"},
        {"AddValueIfAbsent value", [&] { QXCP_AddValueIfAbsent(node.Get(), WTXT("y"), nullptr); },
         "value"},
        {"AddStringIfAbsent node",
         [&] { QXCP_AddStringIfAbsent(nullptr, WTXT("y"), WTXT("t"), 1); }, "node"},
        {"AddValueIfAbsent foreign node",
         [&] { QXCP_AddValueIfAbsent(&foreign, WTXT("y"), value.Get()); }, "node"},
        {"AddStringIfAbsent foreign node",
         [&] { QXCP_AddStringIfAbsent(&foreign, WTXT("y"), WTXT("t"), 1); }, "node"},
        {"PrefetchMember node", [&] { QXCP_PrefetchMember(nullptr, WTXT("y")); }, "node"},
        {"PrefetchMember foreign node", [&] { QXCP_PrefetchMember(&foreign, WTXT("y")); }, "node"},
        {"PrefetchMember name", [&] { QXCP_PrefetchMember(node.Get(), nullptr); }, "name"},
        {"AddStringIfAbsent name",
         [&] { QXCP_AddStringIfAbsent(node.Get(), nullptr, WTXT("t"), 1); }, "name"},
        {"AddStringIfAbsent text",
         [&] { QXCP_AddStringIfAbsent(node.Get(), WTXT("y"), nullptr, 0); }, "text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_QXERROR(c.call(), kErrBadArgument, c.param);
    }
    // The refused calls may leave no trace: y was not added, x is still there, and out is still
    // null.
    EXPECT_EQ(Names(node.Get()), "x");
    EXPECT_EQ(out, nullptr);
}

TEST_F(NodeTest, AHundredThousandMembersAreAllFoundByName) {
    constexpr int kMembers = 100000;
    QxRef<ParamNode> node = NewNode();
    auto nameOf = [](int i) {
        const std::string text = "member" + std::to_string(i);
        return WString(text.begin(), text.end());
    };
    // The name's buffer and the holder's reference both end with this statement, so the node has
    // to keep a copy of the name and a reference of its own.
    for (int i = 0; i < kMembers; ++i) node->AddValue(nameOf(i).c_str(), NewInt(i).Get());

    std::vector<WString> names;
    node->GetNames(names);
    ASSERT_EQ(names.size(), static_cast<size_t>(kMembers));
    for (int i = 0; i < kMembers; ++i) {
        // ASSERT stops at the first mismatch, where EXPECT could print a failure for each of the
        // 100000 members.
        ASSERT_EQ(names[i], nameOf(i));
        QxRef<ParamValue> value;
        node->GetValue(nameOf(i).c_str(), value.Out());
        ASSERT_EQ(value->GetKind(), VK_INT);
        ASSERT_EQ(static_cast<IntValue*>(value.Get())->GetValue(), i);
    }
    EXPECT_QXERROR(node->AddValue(nameOf(kMembers / 2).c_str(), NewInt(0).Get()), kErrNamePresent,
                   "member50000");
    // Out of member order, so that no lookup is found next to the one before.
    for (int i = kMembers - 1; i >= 0; i -= 7919) {
        QxRef<ParamValue> value;
        node->GetValue(nameOf(i).c_str(), value.Out());
        ASSERT_EQ(static_cast<IntValue*>(value.Get())->GetValue(), i);
    }
}

// The string is made only for an absent name, of exactly the units given
// (the text need not end there), and the node holds its one reference.
TEST_F(NodeTest, AddStringIfAbsentMakesTheValueOnlyForAnAbsentName) {
    const int64_t before = QXCP_LiveObjects();
    QxRef<ParamNode> node = NewNode();
    const WString longText(300, WTXT('z'));  // beyond the pooled text sizes
    // A null stored stands for longText, which is converted at the check. The first case cuts
    // abcdef to its first 3 units, and length 0 stores an empty text whatever the pointer shows.
    const struct {
        const WChar* name;
        const WChar* text;
        size_t length;
        const char* stored;
    } cases[] = {
        {WTXT("cut"), WTXT("abcdef"), 3, "abc"},
        {WTXT("empty"), WTXT("ignored"), 0, ""},
        {WTXT("whole"), WTXT("*.exe"), 5, "*.exe"},
        {WTXT("long"), longText.c_str(), longText.size(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        ASSERT_TRUE(QXCP_AddStringIfAbsent(node.Get(), c.name, c.text, c.length));
        const std::string text = MemberText(node.Get(), c.name);
        EXPECT_EQ(text, c.stored ? c.stored : ToUtf8(longText));
    }
    // Five are the node and one string value for each of the four cases.
    EXPECT_EQ(QXCP_LiveObjects(), before + 5);
    EXPECT_FALSE(QXCP_AddStringIfAbsent(node.Get(), WTXT("cut"), WTXT("other"), 5));
    EXPECT_EQ(QXCP_LiveObjects(), before + 5);  // no value made for a present name
    EXPECT_EQ(MemberText(node.Get(), WTXT("cut")), "abc");
    EXPECT_EQ(Names(node.Get()), "cut,empty,whole,long");

    QxRef<ParamValue> held;
    ASSERT_TRUE(node->TryGetValue(WTXT("whole"), held.Out()));
    EXPECT_EQ(held->AddRef(), 3);  // the node's, ours and this one
    held->Release();
    // Our reference goes first, as it would keep the value alive, and counted, after the node is
    // gone.
    held.Reset();
    node.Reset();
    EXPECT_EQ(QXCP_LiveObjects(), before);
}

// Below and above the size where lookups go through the index, and across
// the growth of the index: a present name is refused without a change, an
// absent one is added and found.
TEST_F(NodeTest, AddValueIfAbsentAddsOnlyAbsentNames) {
    for (const int count : {5, 40, 70000}) {
        SCOPED_TRACE(count);
        QxRef<ParamNode> node = NewNode();
        auto nameOf = [](int i) {
            const std::string text = "m" + std::to_string(i);
            return WString(text.begin(), text.end());
        };
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(QXCP_AddValueIfAbsent(node.Get(), nameOf(i).c_str(), NewInt(i).Get()));
            // Member i / 2 is present by now: at i = 0 it is the one just added, at i = 5 it is
            // m2. The refused value is -1, so a member overwritten by mistake would fail the value
            // check below.
            ASSERT_FALSE(
                QXCP_AddValueIfAbsent(node.Get(), nameOf(i / 2).c_str(), NewInt(-1).Get()));
        }
        std::vector<WString> names;
        node->GetNames(names);
        ASSERT_EQ(names.size(), static_cast<size_t>(count));
        // The condition compares before it decrements, so the body runs from count - 1 down to 0,
        // against the order of adding.
        for (int i = count; i-- > 0;) {
            ASSERT_EQ(names[i], nameOf(i));
            QxRef<ParamValue> value;
            ASSERT_TRUE(node->TryGetValue(nameOf(i).c_str(), value.Out())) << i;
            ASSERT_EQ(static_cast<IntValue*>(value.Get())->GetValue(), i);
        }
    }
}

// Names stored one byte per unit and two, beside each other: names that
// differ only in the high byte of a unit, an empty name, and a name that
// extends another, in nodes below and above the size where lookups go
// through the index, filled again after Clear.
TEST_F(NodeTest, NarrowAndWideNamesAreKeptApart) {
    // U+00FF and U+0100: the last unit a byte holds and the first it does not.
    const std::vector<WString> tricky = {
        WTXT("A"),      WTXT("\u0141"), WTXT(""),         WTXT("\u00ff"),  WTXT("\u0100"),
        WTXT("\u01ff"), WTXT("AB"),     {0xD83D, 0xDE00}, WTXT("\u0141B"), WTXT("Ab")};
    // With 6, only the first six names are used, up to U+01FF. With 40, all ten are, and pad0 to
    // pad29 fill the rest.
    for (const size_t count : {6, 40}) {
        SCOPED_TRACE(count);
        QxRef<ParamNode> node = NewNode();
        // The second round adds the same names again, which would raise kErrNamePresent if Clear
        // had left any behind.
        for (int round = 0; round < 2; ++round) {
            // U+0141 has the low byte 0x41 of A, and U+01FF that of U+00FF, so comparing low bytes
            // alone would mix them up.
            std::vector<WString> names = tricky;
            for (size_t i = 0; names.size() < count; ++i) {
                const std::string text = "pad" + std::to_string(i);
                names.emplace_back(text.begin(), text.end());
            }
            names.resize(count);
            // Each member's value is its position, so a lookup that finds the wrong member gives a
            // wrong number.
            for (size_t i = 0; i < names.size(); ++i)
                node->AddValue(names[i].c_str(), NewInt(static_cast<int32_t>(i)).Get());
            std::vector<WString> listed;
            node->GetNames(listed);
            EXPECT_EQ(listed, names);
            for (size_t i = names.size(); i-- > 0;) {
                QxRef<ParamValue> value;
                ASSERT_TRUE(node->TryGetValue(names[i].c_str(), value.Out())) << i;
                EXPECT_EQ(static_cast<IntValue*>(value.Get())->GetValue(), static_cast<int32_t>(i));
            }
            QxRef<ParamValue> absent;
            // U+0142 shares its high byte with the stored U+0141, and its low byte 0x42 is B. ABC
            // goes one unit beyond AB, which is stored when count is 40.
            EXPECT_FALSE(node->TryGetValue(WTXT("\u0142"), absent.Out()));
            EXPECT_FALSE(node->TryGetValue(WTXT("ABC"), absent.Out()));
            node->Clear();
        }
    }
}

// A member's integer, or -1 when the node has no member of that name.
int32_t IntOf(ParamNode* node, const WChar* name) {
    // The holder takes the reference from the lookup and drops it on return; the integer has been
    // copied out by then.
    QxRef<ParamValue> value;
    // -1 can stand for absence only while members hold other values, as they do in the test below
    // (0 to 3, then 10 and 11).
    if (!node->TryGetValue(name, value.Out())) return -1;
    // The kind is not checked here, so the named member must be an IntValue.
    return static_cast<IntValue*>(value.Get())->GetValue();
}

// Lookups out of member order, of absent names (one that extends the next
// member's name among them), of each name twice, and after the node was
// emptied and filled with other names in another order.
TEST_F(NodeTest, LookupsInAnyOrderFindTheirOwnMember) {
    QxRef<ParamNode> node = NewNode();
    const WChar* const names[] = {WTXT("a"), WTXT("b"), WTXT("c"), WTXT("d")};
    for (int32_t i = 0; i < 4; ++i) node->AddValue(names[i], NewInt(i).Get());
    // In the first list, bx comes right after a, whose next member is b: bx starts with that name
    // and must still miss, while the b that follows must hit, twice.
    const struct {
        const WChar* name;
        int32_t value;
    } first[] = {{WTXT("d"), 3},  {WTXT("a"), 0}, {WTXT("bx"), -1}, {WTXT("b"), 1}, {WTXT("b"), 1},
                 {WTXT("x"), -1}, {WTXT("c"), 2}, {WTXT("d"), 3},   {WTXT("e"), -1}},
      after[] = {{WTXT("a"), -1}, {WTXT("d"), 10}, {WTXT("c"), 11},
                 {WTXT("d"), 10}, {WTXT("b"), -1}, {WTXT("c"), 11}};
    for (const auto& lookup : first) EXPECT_EQ(IntOf(node.Get(), lookup.name), lookup.value);

    node->Clear();
    // d moves from position 3 to 0 and c from 2 to 1, so a position remembered from before the
    // Clear would lie past the two members now present.
    node->AddValue(WTXT("d"), NewInt(10).Get());
    node->AddValue(WTXT("c"), NewInt(11).Get());
    for (const auto& lookup : after) EXPECT_EQ(IntOf(node.Get(), lookup.name), lookup.value);
}

}  // namespace
