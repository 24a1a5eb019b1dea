// Reference counts and the count of live objects.
#include <atomic>
#include <thread>
#include <vector>

#include "qxcp/qxcp_host.h"
#include "tests/qxcp/qxcp_test.h"

namespace {

using LifetimeTest = QxcpTest;

TEST_F(LifetimeTest, CountsGoUpAndDownAndTheObjectGoesWithItsLastRelease) {
    const int64_t before = QXCP_LiveObjects();
    StringValue* value = nullptr;
    factory_->CreateStringValue(&value);
    EXPECT_EQ(QXCP_LiveObjects(), before + 1);
    EXPECT_EQ(value->AddRef(), 2);
    EXPECT_EQ(value->AddRef(), 3);
    EXPECT_EQ(value->Release(), 2);
    EXPECT_EQ(value->Release(), 1);
    EXPECT_EQ(QXCP_LiveObjects(), before + 1);
    EXPECT_EQ(value->Release(), 0);
    EXPECT_EQ(QXCP_LiveObjects(), before);
}

TEST_F(LifetimeTest, EveryKindOfObjectIsCounted) {
    const int64_t before = QXCP_LiveObjects();
    {
        QxRef<QXPAR::ValuesFactory> factory;
        QXPAR_CreateValuesFactory(factory.Out());
        QxRef<QXERR::Error> error;
        QXERR_CreateError(error.Out(), "QXSTD", 1182, "global", 1, nullptr);
        QxRef<ParamValue> empty;
        factory->CreateEmptyValue(empty.Out());
        QxRef<ParamArray> array;
        factory->CreateArrayValue(array.Out());
        // A node value holds a node of its own: two objects.
        QxRef<NodeValue> nodeValue;
        factory->CreateNodeValue(nodeValue.Out());
        EXPECT_EQ(QXCP_LiveObjects(), before + 6);
    }
    EXPECT_EQ(QXCP_LiveObjects(), before);
}

TEST_F(LifetimeTest, ContainersHoldReferencesOfTheirOwn) {
    const int64_t before = QXCP_LiveObjects();
    QxRef<ParamNode> node = NewNode();
    StringValue* member = NewString(WTXT("kept")).Detach();
    node->AddValue(WTXT("a"), member);
    EXPECT_EQ(member->Release(), 1);  // the node's reference is left
    EXPECT_EQ(MemberText(node.Get(), WTXT("a")), "kept");

    QxRef<ParamArray> array = NewArray(1);
    QxRef<IntValue> element = NewInt(7);
    array->SetAt(0, element.Get());
    EXPECT_EQ(element->AddRef(), 3);  // ours, the array's, and this one
    element->Release();

    // A node value lends its node without adding a reference.
    QxRef<NodeValue> nodeValue = NewNodeValue();
    nodeValue->SetValue(node.Get());
    EXPECT_EQ(nodeValue->GetValue(), node.Get());
    EXPECT_EQ(node->AddRef(), 3);
    node->Release();

    node.Reset();
    array.Reset();
    element.Reset();
    EXPECT_EQ(QXCP_LiveObjects(), before + 3);  // the node value, its node and the member
    nodeValue.Reset();
    EXPECT_EQ(QXCP_LiveObjects(), before);
}

// A node value handed the node it holds, with the only reference to it, keeps
// it: the new reference is taken before the old one is dropped.
TEST_F(LifetimeTest, NodeValueSetToItsOwnNodeKeepsIt) {
    const int64_t before = QXCP_LiveObjects();
    QxRef<NodeValue> nodeValue = NewNodeValue();
    ParamNode* const own = nodeValue->GetValue();
    own->AddValue(WTXT("a"), NewString(WTXT("kept")).Get());
    nodeValue->SetValue(own);
    EXPECT_EQ(nodeValue->GetValue(), own);
    EXPECT_EQ(MemberText(own, WTXT("a")), "kept");
    EXPECT_EQ(own->AddRef(), 2);  // still the node value's alone, and this one
    own->Release();
    EXPECT_EQ(QXCP_LiveObjects(), before + 3);
    nodeValue.Reset();
    EXPECT_EQ(QXCP_LiveObjects(), before);
}

// The holder: Retain adds a reference to a lent pointer, a move between
// interfaces passes the one reference on.
TEST_F(LifetimeTest, HolderRetainsLentPointersAndMovesAcrossInterfaces) {
    QxRef<StringValue> text = NewString(WTXT("kept"));
    {
        const QxRef<StringValue> retained = QxRef<StringValue>::Retain(text.Get());
        EXPECT_EQ(retained.Get(), text.Get());
        EXPECT_EQ(text->AddRef(), 3);  // ours, the retained one and this one
        text->Release();
    }
    EXPECT_EQ(text->AddRef(), 2);
    text->Release();
    EXPECT_FALSE(QxRef<StringValue>::Retain(nullptr));

    StringValue* const raw = text.Get();
    QxRef<ParamValue> general(std::move(text));
    EXPECT_FALSE(text);
    EXPECT_EQ(general.Get(), raw);
    EXPECT_EQ(general->AddRef(), 2);
    general->Release();
    QxRef<ParamValue> assigned;
    assigned = NewInt(4);
    EXPECT_EQ(assigned->GetKind(), VK_INT);
    EXPECT_EQ(assigned->AddRef(), 2);
    assigned->Release();
}

TEST_F(LifetimeTest, ReplacedAndClearedMembersAreReleased) {
    const int64_t before = QXCP_LiveObjects();
    QxRef<ParamNode> node = NewNode();
    node->AddValue(WTXT("a"), NewString(WTXT("old")).Get());
    node->ReplaceValue(WTXT("a"), NewString(WTXT("new")).Get());
    node->AddValue(WTXT("b"), NewInt(1).Get());
    EXPECT_EQ(QXCP_LiveObjects(), before + 3);
    node->Clear();
    EXPECT_EQ(QXCP_LiveObjects(), before + 1);
}

// The pools of values and texts and the count of live objects are shared by
// every thread: threads that make, add and release string values at once
// get back exactly their own texts, and leave the count as it was.
TEST_F(LifetimeTest, ThreadsMakingAndReleasingStringsAtOnceKeepTextsAndCount) {
    const int64_t before = QXCP_LiveObjects();
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::atomic<int> wrong{0};
    auto work = [&](int thread) {
        QxRef<ParamNode> node = NewNode();
        for (int i = 0; i < kRounds; ++i) {
            // Texts of several lengths, so that several text pools are shared.
            const std::string utf8 =
                std::to_string(thread) + "-" + std::string(i % 40, 'x') + std::to_string(i);
            const WString text(utf8.begin(), utf8.end());
            QXCP_AddStringIfAbsent(node.Get(), text.c_str(), text.c_str(), text.size());
            QxRef<StringValue> alone = NewString(text.c_str());
            if (alone->GetValue() != text) ++wrong;
            if (i % 1000 == 999) {
                for (int k = i - 999; k <= i; k += 97) {
                    const std::string name =
                        std::to_string(thread) + "-" + std::string(k % 40, 'x') + std::to_string(k);
                    const WString wide(name.begin(), name.end());
                    if (MemberText(node.Get(), wide.c_str()) != name) ++wrong;
                }
                node->Clear();
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(QXCP_LiveObjects(), before);
}

}  // namespace
