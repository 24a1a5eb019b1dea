// A settings tree as one line of text, for comparing whole trees in tests:
// a node as {name:value,...} in the library's member order, a value as its
// kind and content: null "text" true i32:1 i64:1 k5:1 {..} [..]
#pragma once

#include <string>
#include <vector>

#include "params/qxcp.h"
#include "params/qxref.h"
#include "platform/utf8.h"

inline std::string Describe(ParamValue* value);

inline std::string DescribeNode(ParamNode* node) {
    std::vector<WString> names;
    node->GetNames(names);
    std::string text = "{";
    for (const WString& name : names) {
        QxRef<ParamValue> member;
        node->GetValue(name.c_str(), member.Out());
        text += (text.size() > 1 ? "," : "") + ToUtf8(name) + ":" + Describe(member.Get());
    }
    return text + "}";
}

inline std::string Describe(ParamValue* value) {
    switch (value->GetKind()) {
        case VK_EMPTY:
            return "null";
        case VK_STRING:
            return "\"" + ToUtf8(static_cast<StringValue*>(value)->GetValue()) + "\"";
        case VK_BOOL:
            return static_cast<BoolValue*>(value)->GetValue() ? "true" : "false";
        case VK_INT:
            return "i32:" + std::to_string(static_cast<IntValue*>(value)->GetValue());
        case VK_INT64:
            return "i64:" + std::to_string(static_cast<Int64Value*>(value)->GetValue());
        case VK_KIND5:
            return "k5:" + std::to_string(static_cast<Kind5Value*>(value)->GetValue());
        case VK_NODE:
            return DescribeNode(static_cast<NodeValue*>(value)->GetValue());
        case VK_ARRAY: {
            ParamArray* array = static_cast<ParamArray*>(value);
            std::string text = "[";
            for (int32_t i = 0; i < array->GetSize(); ++i) {
                QxRef<ParamValue> element;
                array->GetAt(i, element.Out());
                text += (i ? "," : "") + Describe(element.Get());
            }
            return text + "]";
        }
    }
    return "kind " + std::to_string(value->GetKind());
}
