// The value kinds: what the factory makes, and setting and reading values.
#include <cstdint>
#include <limits>

#include "params/error_codes.h"
#include "tests/qxcp/qxcp_test.h"

namespace {

using ValuesTest = QxcpTest;

// Value is named by the caller and the other types are deduced. T is deduced from both initial and
// samples, so the two must have exactly the same type, hence int32_t{0} rather than a plain 0 in
// the calls. The samples go into one object in turn, so each must replace the one before.
template <class Value, class Create, class T>
void ExpectRoundTrips(QXPAR::ValuesFactory* factory, Create create, ValueKind kind, T initial,
                      std::initializer_list<T> samples) {
    QxRef<Value> value;
    (factory->*create)(value.Out());
    // Ends only this helper when it fails; the calling test goes on with its next kind.
    ASSERT_TRUE(value);
    EXPECT_EQ(value->GetKind(), kind);
    EXPECT_EQ(value->GetValue(), initial);
    for (const T sample : samples) {
        value->SetValue(sample);
        EXPECT_EQ(value->GetValue(), sample);
    }
}

TEST_F(ValuesTest, ScalarKindsStartAtZeroAndKeepWhatIsSet) {
    using F = QXPAR::ValuesFactory;
    // false comes after true, as setting false on a new value would look the same as doing
    // nothing.
    ExpectRoundTrips<BoolValue>(factory_.Get(), &F::CreateBoolValue, VK_BOOL, false, {true, false});
    ExpectRoundTrips<IntValue>(
        factory_.Get(), &F::CreateIntValue, VK_INT, int32_t{0},
        {std::numeric_limits<int32_t>::min(), -1, std::numeric_limits<int32_t>::max()});
    // 1 << 40 has its low 32 bits all zero, so a value cut to 32 bits would read back as 0.
    ExpectRoundTrips<Int64Value>(factory_.Get(), &F::CreateInt64Value, VK_INT64, int64_t{0},
                                 {std::numeric_limits<int64_t>::min(), int64_t{1} << 40,
                                  std::numeric_limits<int64_t>::max()});
    ExpectRoundTrips<Kind5Value>(factory_.Get(), &F::CreateKind5Value, VK_KIND5, uint32_t{0},
                                 {uint32_t{1}, std::numeric_limits<uint32_t>::max()});
}

TEST_F(ValuesTest, ContainerAndEmptyKinds) {
    QxRef<ParamValue> empty;
    factory_->CreateEmptyValue(empty.Out());
    EXPECT_EQ(empty->GetKind(), VK_EMPTY);

    QxRef<ParamArray> array;
    factory_->CreateArrayValue(array.Out());
    EXPECT_EQ(array->GetKind(), VK_ARRAY);
    EXPECT_EQ(array->GetSize(), 0);

    QxRef<NodeValue> nodeValue = NewNodeValue();
    EXPECT_EQ(nodeValue->GetKind(), VK_NODE);
    // Asserted, not just expected, because Names calls through this pointer.
    ASSERT_NE(nodeValue->GetValue(), nullptr);
    EXPECT_EQ(Names(nodeValue->GetValue()), "");
}

TEST_F(ValuesTest, StringStartsEmptyAndKeepsItsOwnCopy) {
    QxRef<StringValue> value;
    factory_->CreateStringValue(value.Out());
    EXPECT_EQ(value->GetKind(), VK_STRING);
    ASSERT_NE(value->GetValue(), nullptr);
    EXPECT_EQ(value->GetValue()[0], 0);

    // 0xD83D and 0xDE00 are a surrogate pair, one character in two units, and must come back as
    // the same two units.
    WChar text[] = {'a', 0xD83D, 0xDE00, 'b', 0};
    value->SetValue(text);
    text[0] = 'z';
    EXPECT_EQ(WString(value->GetValue()), (WString{'a', 0xD83D, 0xDE00, 'b'}));
    value->SetValue(WTXT(""));
    EXPECT_EQ(WString(value->GetValue()), WString());
}

// Texts of every length keep their text, those around the length where
// texts stop coming from pools included, and so does a text given back from
// the value's own storage, whole or from its middle.
TEST_F(ValuesTest, StringKeepsTextsOfEveryLengthAndItsOwnText) {
    QxRef<StringValue> value;
    factory_->CreateStringValue(value.Out());
    // Grows by 36 units a turn and stops at 324, so substr can give the full 300.
    WString alphabet;
    while (alphabet.size() < 300) alphabet += WTXT("abcdefghijklmnopqrstuvwxyz0123456789");
    // The lengths also fall (30 to 11 to 0, 300 to 5), so a shorter text must leave nothing of a
    // longer one behind.
    for (const size_t length : {0, 1, 10, 11, 12, 13, 30, 11, 0, 127, 128, 129, 300, 5}) {
        SCOPED_TRACE(length);
        const WString text = alphabet.substr(0, length);
        value->SetValue(text.c_str());
        EXPECT_EQ(WString(value->GetValue()), text);
        // The argument points into the text being replaced, so it must be read before that storage
        // is freed or overwritten.
        value->SetValue(value->GetValue());
        EXPECT_EQ(WString(value->GetValue()), text);
        // The offset must stay inside the text: length 10 leaves the 8 units from 'c', while
        // length 1 would start past the terminator.
        if (length > 2) {
            value->SetValue(value->GetValue() + 2);
            EXPECT_EQ(WString(value->GetValue()), text.substr(2));
        }
    }
}

TEST_F(ValuesTest, NodeValueHoldsTheNodeItIsGiven) {
    QxRef<NodeValue> nodeValue = NewNodeValue();
    QxRef<ParamNode> node = NewNode();
    node->AddValue(WTXT("inside"), NewInt(3).Get());
    // Counted once the node and its member exist, so the only change SetValue can show is the loss
    // of the first node.
    const int64_t before = QXCP_LiveObjects();
    nodeValue->SetValue(node.Get());
    EXPECT_EQ(QXCP_LiveObjects(), before - 1);  // the node it held first is gone
    EXPECT_EQ(nodeValue->GetValue(), node.Get());
    nodeValue->SetValue(node.Get());  // the same node again
    // Leaves nodeValue as the node's only holder; had the repeated SetValue dropped a reference
    // too many, the node would be gone before the next line reads it.
    node.Reset();
    EXPECT_EQ(Names(nodeValue->GetValue()), "inside");
}

TEST_F(ValuesTest, NullArgumentsRaise1049) {
    QxRef<StringValue> text = NewString(WTXT("kept"));
    EXPECT_QXERROR(text->SetValue(nullptr), kErrBadArgument, "text");
    EXPECT_EQ(ToUtf8(text->GetValue()), "kept");

    QxRef<NodeValue> nodeValue = NewNodeValue();
    ParamNode* held = nodeValue->GetValue();
    EXPECT_QXERROR(nodeValue->SetValue(nullptr), kErrBadArgument, "node");
    // Comparing pointers shows that the failed call kept the same node, not an equal new one.
    EXPECT_EQ(nodeValue->GetValue(), held);

    EXPECT_QXERROR(factory_->CreateStringValue(nullptr), kErrBadArgument, "value");
    EXPECT_QXERROR(factory_->CreateNode(nullptr), kErrBadArgument, "node");
    EXPECT_QXERROR(QXPAR_CreateValuesFactory(nullptr), kErrBadArgument, "factory");
}

}  // namespace
