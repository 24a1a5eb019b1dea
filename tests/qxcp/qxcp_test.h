// Fixture for the library's own tests: a factory, value makers, and a way
// to catch the error a call raises.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "params/qxcp.h"
#include "params/qxref.h"
#include "platform/utf8.h"
#include "tests/support/library_test.h"

class QxcpTest : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        QXPAR_CreateValuesFactory(factory_.Out());
    }
    void TearDown() override {
        factory_.Reset();
        LibraryTest::TearDown();
    }

    QxRef<ParamNode> NewNode() {
        QxRef<ParamNode> node;
        factory_->CreateNode(node.Out());
        return node;
    }
    QxRef<StringValue> NewString(const WChar* text) {
        QxRef<StringValue> value;
        factory_->CreateStringValue(value.Out());
        value->SetValue(text);
        return value;
    }
    QxRef<IntValue> NewInt(int32_t number) {
        QxRef<IntValue> value;
        factory_->CreateIntValue(value.Out());
        value->SetValue(number);
        return value;
    }
    QxRef<NodeValue> NewNodeValue() {
        QxRef<NodeValue> value;
        factory_->CreateNodeValue(value.Out());
        return value;
    }
    QxRef<ParamArray> NewArray(int32_t size) {
        QxRef<ParamArray> value;
        factory_->CreateArrayValue(value.Out());
        value->SetSize(size);
        return value;
    }

    QxRef<QXPAR::ValuesFactory> factory_;
};

// The text of a string member, or "<kind N>" for a member of another kind.
inline std::string MemberText(ParamNode* node, const WChar* name) {
    QxRef<ParamValue> value;
    node->GetValue(name, value.Out());
    if (value->GetKind() != VK_STRING) return "<kind " + std::to_string(value->GetKind()) + ">";
    return ToUtf8(static_cast<StringValue*>(value.Get())->GetValue());
}

inline std::string Names(ParamNode* node) {
    std::vector<WString> names;
    node->GetNames(names);
    std::string joined;
    for (const WString& name : names) joined += (joined.empty() ? "" : ",") + ToUtf8(name);
    return joined;
}

// Runs the call and answers the error it raised, or an empty holder.
template <class Call>
QxRef<QXERR::Error> CaughtError(Call&& call) {
    try {
        call();
    } catch (QXERR::Error* error) {
        return QxRef<QXERR::Error>(error);
    }
    return {};
}

// Expects the call to raise a library error with this code and param.
#define EXPECT_QXERROR(call, code, param)                          \
    do {                                                           \
        QxRef<QXERR::Error> caught = CaughtError([&] { call; });   \
        if (!caught) {                                             \
            ADD_FAILURE() << #call " raised nothing";              \
            break;                                                 \
        }                                                          \
        EXPECT_EQ(caught->GetId(), code);                          \
        EXPECT_STREQ(caught->GetModule(), "QXPAR");                \
        EXPECT_EQ(ToUtf8(caught->GetParam()), std::string(param)); \
    } while (0)
