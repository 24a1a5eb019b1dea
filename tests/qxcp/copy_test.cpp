// Deep copies between nodes, and trees far deeper than any stack.
#include <cstdint>

#include "tests/qxcp/qxcp_test.h"

namespace {

// Copying or releasing with one nested call per level would go 100,000 calls deep, so both have to
// work without recursion for the chain tests to pass.
constexpr int kDeep = 100000;

class CopyTest : public QxcpTest {
  protected:
    // source: { text: "t", flag: true, int: -5, int64: 2^40, kind5: 4e9, none: empty,
    //           sub: { leaf: "deep" }, list: [ "x", { inner: 9 }, empty ] }
    QxRef<ParamNode> MixedTree() {
        // ExpectMixedTree checks these members by name, order and value, so a change here needs
        // the same change there.
        QxRef<ParamNode> root = NewNode();
        root->AddValue(WTXT("text"), NewString(WTXT("t")).Get());
        QxRef<BoolValue> flag;
        factory_->CreateBoolValue(flag.Out());
        flag->SetValue(true);
        root->AddValue(WTXT("flag"), flag.Get());
        root->AddValue(WTXT("int"), NewInt(-5).Get());
        QxRef<Int64Value> big;
        factory_->CreateInt64Value(big.Out());
        // Too large for 32 bits: a copy that went through an int32_t would lose the only bit set
        // and give 0.
        big->SetValue(int64_t{1} << 40);
        root->AddValue(WTXT("int64"), big.Get());
        QxRef<Kind5Value> kind5;
        factory_->CreateKind5Value(kind5.Out());
        // Above the largest int32_t, 2147483647: a copy through a signed 32-bit value would show
        // up as -294967296.
        kind5->SetValue(4000000000u);
        root->AddValue(WTXT("kind5"), kind5.Get());
        QxRef<ParamValue> none;
        factory_->CreateEmptyValue(none.Out());
        root->AddValue(WTXT("none"), none.Get());

        QxRef<NodeValue> sub = NewNodeValue();
        // GetValue gives the node inside the NodeValue, so members can be added before or after
        // the value is put into its parent.
        sub->GetValue()->AddValue(WTXT("leaf"), NewString(WTXT("deep")).Get());
        root->AddValue(WTXT("sub"), sub.Get());

        // Only elements 0 and 1 are set below; the third stays empty and has to be copied as such.
        QxRef<ParamArray> list = NewArray(3);
        list->SetAt(0, NewString(WTXT("x")).Get());
        QxRef<NodeValue> inner = NewNodeValue();
        inner->GetValue()->AddValue(WTXT("inner"), NewInt(9).Get());
        list->SetAt(1, inner.Get());
        root->AddValue(WTXT("list"), list.Get());
        return root;
    }

    // The cast is not checked, so T has to match the kind the member really has. Detach passes the
    // reference on to the returned QxRef, which then keeps the value alive for the caller.
    template <class T>
    static QxRef<T> Member(ParamNode* node, const WChar* name) {
        QxRef<ParamValue> value;
        node->GetValue(name, value.Out());
        return QxRef<T>(static_cast<T*>(value.Detach()));
    }
    // The same for array elements, with the same condition on T.
    template <class T>
    static QxRef<T> Element(ParamArray* array, int32_t index) {
        QxRef<ParamValue> value;
        array->GetAt(index, value.Out());
        return QxRef<T>(static_cast<T*>(value.Detach()));
    }

    // Checks that node holds what MixedTree builds.
    static void ExpectMixedTree(ParamNode* node) {
        EXPECT_EQ(Names(node), "text,flag,int,int64,kind5,none,sub,list");
        EXPECT_EQ(MemberText(node, WTXT("text")), "t");
        EXPECT_TRUE(Member<BoolValue>(node, WTXT("flag"))->GetValue());
        EXPECT_EQ(Member<IntValue>(node, WTXT("int"))->GetValue(), -5);
        EXPECT_EQ(Member<Int64Value>(node, WTXT("int64"))->GetValue(), int64_t{1} << 40);
        EXPECT_EQ(Member<Kind5Value>(node, WTXT("kind5"))->GetValue(), 4000000000u);
        EXPECT_EQ(Member<ParamValue>(node, WTXT("none"))->GetKind(), VK_EMPTY);
        // The QxRef from Member ends with this statement, but the plain pointer stays valid
        // because node still holds the NodeValue.
        ParamNode* sub = Member<NodeValue>(node, WTXT("sub"))->GetValue();
        EXPECT_EQ(MemberText(sub, WTXT("leaf")), "deep");
        QxRef<ParamArray> list = Member<ParamArray>(node, WTXT("list"));
        // The kind is checked before the array's own methods are called. A failed ASSERT leaves
        // only this helper; the calling test goes on.
        ASSERT_EQ(list->GetKind(), VK_ARRAY);
        ASSERT_EQ(list->GetSize(), 3);
        EXPECT_EQ(ToUtf8(Element<StringValue>(list.Get(), 0)->GetValue()), "x");
        QxRef<NodeValue> inner = Element<NodeValue>(list.Get(), 1);
        ASSERT_EQ(inner->GetKind(), VK_NODE);
        EXPECT_EQ(Member<IntValue>(inner->GetValue(), WTXT("inner"))->GetValue(), 9);
        EXPECT_EQ(Element<ParamValue>(list.Get(), 2)->GetKind(), VK_EMPTY);
    }
};

TEST_F(CopyTest, CopiesEveryKindDownToTheLeaves) {
    QxRef<ParamNode> source = MixedTree();
    QxRef<ParamNode> target = NewNode();
    target->CopyFrom(source.Get());
    ExpectMixedTree(target.Get());
    // The source is checked as well: copying must neither move values out of it nor change them.
    ExpectMixedTree(source.Get());
}

TEST_F(CopyTest, TheCopyDoesNotChangeWhenTheSourceChangesOrGoes) {
    QxRef<ParamNode> source = MixedTree();
    QxRef<ParamNode> target = NewNode();
    target->CopyFrom(source.Get());

    // The changes reach each level: a value set in place, a member replaced and one added in the
    // nested node, a value inside the array's node, and the array cut short. Anything shared
    // between the two trees would show in the target.
    Member<StringValue>(source.Get(), WTXT("text"))->SetValue(WTXT("changed"));
    ParamNode* sub = Member<NodeValue>(source.Get(), WTXT("sub"))->GetValue();
    sub->ReplaceValue(WTXT("leaf"), NewString(WTXT("changed")).Get());
    sub->AddValue(WTXT("extra"), NewInt(1).Get());
    QxRef<ParamArray> list = Member<ParamArray>(source.Get(), WTXT("list"));
    Member<IntValue>(Element<NodeValue>(list.Get(), 1)->GetValue(), WTXT("inner"))->SetValue(0);
    list->SetSize(1);
    // Drops the test's own hold on the array, so that resetting source below lets go of the array
    // too.
    list.Reset();
    ExpectMixedTree(target.Get());

    source.Reset();
    ExpectMixedTree(target.Get());
}

TEST_F(CopyTest, MergesInSourceOrderAndReplacesMembersOfTheSameName) {
    QxRef<ParamNode> target = NewNode();
    target->AddValue(WTXT("a"), NewString(WTXT("target a")).Get());
    target->AddValue(WTXT("b"), NewString(WTXT("target b")).Get());
    QxRef<ParamNode> source = NewNode();
    source->AddValue(WTXT("c"), NewString(WTXT("source c")).Get());
    source->AddValue(WTXT("a"), NewString(WTXT("source a")).Get());
    source->AddValue(WTXT("d"), NewString(WTXT("source d")).Get());
    target->CopyFrom(source.Get());
    // "a" takes the source's value but keeps its place, "b" has no counterpart and stays, and "c"
    // and "d" are appended in the order the source has them.
    EXPECT_EQ(Names(target.Get()), "a,b,c,d");
    EXPECT_EQ(MemberText(target.Get(), WTXT("a")), "source a");
    EXPECT_EQ(MemberText(target.Get(), WTXT("b")), "target b");
}

TEST_F(CopyTest, CopyingANodeIntoItselfChangesNothing) {
    QxRef<ParamNode> node = MixedTree();
    // Holding the old value keeps its address from being used again, so equal pointers below
    // really mean the same object.
    QxRef<ParamValue> before;
    node->GetValue(WTXT("sub"), before.Out());
    const int64_t live = QXCP_LiveObjects();
    node->CopyFrom(node.Get());
    EXPECT_EQ(QXCP_LiveObjects(), live);
    QxRef<ParamValue> after;
    node->GetValue(WTXT("sub"), after.Out());
    EXPECT_EQ(after.Get(), before.Get());
    ExpectMixedTree(node.Get());
}

// The target lies inside the source: the source is copied as it was when
// the call began, and the copy ends.
TEST_F(CopyTest, CopyingASourceThatHoldsTheTargetTakesTheSourceAsItWas) {
    QxRef<ParamNode> source = NewNode();
    QxRef<NodeValue> holder = NewNodeValue();
    source->AddValue(WTXT("name"), NewString(WTXT("outer")).Get());
    source->AddValue(WTXT("child"), holder.Get());
    // A plain pointer, valid as long as holder lives. The target is still empty at this point,
    // which decides what its copy looks like.
    ParamNode* target = holder->GetValue();

    target->CopyFrom(source.Get());
    EXPECT_EQ(Names(target), "name,child");
    ParamNode* copiedChild = Member<NodeValue>(target, WTXT("child"))->GetValue();
    // The copied child is a new node, empty as the target was when the call began. Were it the
    // target itself, the node would hold itself, and with counted references such a ring is never
    // released.
    EXPECT_NE(copiedChild, target);
    EXPECT_EQ(Names(copiedChild), "");
}

TEST_F(CopyTest, ANodeChainAHundredThousandDeepIsCopiedAndReleased) {
    QxRef<ParamNode> source = NewNode();
    // level only borrows: each new node is owned by the one above it once added, so next may end
    // with each round of the loop.
    ParamNode* level = source.Get();
    for (int i = 0; i < kDeep; ++i) {
        QxRef<NodeValue> next = NewNodeValue();
        level->AddValue(WTXT("next"), next.Get());
        level = next->GetValue();
    }
    level->AddValue(WTXT("bottom"), NewString(WTXT("original")).Get());

    QxRef<ParamNode> copy = NewNode();
    copy->CopyFrom(source.Get());
    // Has to come before source.Reset(), because level points into the source and is not valid
    // after it.
    level->ReplaceValue(WTXT("bottom"), NewString(WTXT("changed")).Get());
    source.Reset();

    ParamNode* walk = copy.Get();
    int depth = 0;
    // next is filled again while walk points into the value it held; walk stays valid because copy
    // owns the whole chain. The loop ends at the node that has "bottom" but no "next", after one
    // step for each level.
    for (QxRef<ParamValue> next; walk->TryGetValue(WTXT("next"), next.Out()); ++depth) {
        ASSERT_EQ(next->GetKind(), VK_NODE);
        walk = static_cast<NodeValue*>(next.Get())->GetValue();
    }
    EXPECT_EQ(depth, kDeep);
    EXPECT_EQ(MemberText(walk, WTXT("bottom")), "original");
}

TEST_F(CopyTest, AnArrayChainAHundredThousandDeepIsCopiedAndReleased) {
    QxRef<ParamArray> top = NewArray(1);
    ParamArray* level = top.Get();
    for (int i = 0; i < kDeep; ++i) {
        QxRef<ParamArray> next = NewArray(1);
        level->SetAt(0, next.Get());
        level = next.Get();
    }
    QxRef<ParamNode> source = NewNode();
    source->AddValue(WTXT("top"), top.Get());
    // From here source holds the only reference to the chain, so its Reset below releases all the
    // levels at once.
    top.Reset();

    QxRef<ParamNode> copy = NewNode();
    copy->CopyFrom(source.Get());
    source.Reset();

    QxRef<ParamValue> walk;
    copy->GetValue(WTXT("top"), walk.Out());
    int depth = 0;
    while (walk->GetKind() == VK_ARRAY) {
        // A separate reference takes the element before walk lets go of the array it was read
        // from.
        QxRef<ParamValue> next;
        static_cast<ParamArray*>(walk.Get())->GetAt(0, next.Out());
        walk = std::move(next);
        ++depth;
    }
    // One more than in the node chain, because the walk starts on the top array and counts it too:
    // top and the kDeep arrays below it. The innermost one was never filled, so the walk ends on
    // its empty element.
    EXPECT_EQ(depth, kDeep + 1);
    EXPECT_EQ(walk->GetKind(), VK_EMPTY);
}

}  // namespace
