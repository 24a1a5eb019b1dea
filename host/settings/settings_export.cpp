#include "host/settings/settings_export.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/cli/tool_errors.h"
#include "params/qxref.h"
#include "platform/utf8.h"

namespace {

// Text that reads back as the same code units.
std::string ExactUtf8(const WChar* text, const std::vector<WString>& where) {
    const std::string utf8 = ToUtf8(text);
    WString back;
    if (!FromUtf8(utf8, back) || back != text) {
        std::string path;
        for (const WString& name : where) path += "\\" + ToUtf8(name);
        throw ToolFailure("export: " + (path.empty() ? std::string("the top node") : path) +
                          " holds a lone surrogate, which a settings file cannot hold");
    }
    return utf8;
}

Json ExportValue(ParamValue* value, std::vector<WString>& where);

Json ExportNode(ParamNode* node, std::vector<WString>& where) {
    std::vector<WString> names;
    node->GetNames(names);
    if (names.size() == 1 && (names[0] == WTXT("$int64") || names[0] == WTXT("$kind5"))) {
        where.push_back(names[0]);
        std::string path;
        for (const WString& name : where) path += "\\" + ToUtf8(name);
        throw ToolFailure("export: " + path +
                          " is the only member of its node; a settings file reads such a node "
                          "as a tagged integer");
    }
    Json object = Json::object();
    for (const WString& name : names) {
        where.push_back(name);
        QxRef<ParamValue> member;
        node->GetValue(name.c_str(), member.Out());
        const std::string key = ExactUtf8(name.c_str(), where);
        object[key] = ExportValue(member.Get(), where);
        where.pop_back();
    }
    return object;
}

Json ExportValue(ParamValue* value, std::vector<WString>& where) {
    switch (value->GetKind()) {
        case VK_STRING:
            return ExactUtf8(static_cast<StringValue*>(value)->GetValue(), where);
        case VK_BOOL:
            return static_cast<BoolValue*>(value)->GetValue();
        case VK_INT:
            return static_cast<IntValue*>(value)->GetValue();
        case VK_INT64:
            return Json{{"$int64", static_cast<Int64Value*>(value)->GetValue()}};
        case VK_KIND5:
            return Json{{"$kind5", static_cast<Kind5Value*>(value)->GetValue()}};
        case VK_NODE:
            return ExportNode(static_cast<NodeValue*>(value)->GetValue(), where);
        case VK_ARRAY: {
            auto* array = static_cast<ParamArray*>(value);
            Json elements = Json::array();
            for (int32_t i = 0; i < array->GetSize(); ++i) {
                QxRef<ParamValue> element;
                array->GetAt(i, element.Out());
                where.push_back(FromUtf8Lossy(std::to_string(i)));
                elements.push_back(ExportValue(element.Get(), where));
                where.pop_back();
            }
            return elements;
        }
        default:  // kind 0, empty
            return nullptr;
    }
}

}  // namespace

Json ExportSettings(ParamNode* tree) {
    std::vector<WString> where;
    return ExportNode(tree, where);
}
