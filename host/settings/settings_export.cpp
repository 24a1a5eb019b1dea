/*
 * Walks a parameter tree and writes it through a JsonWriter as it goes. ExportNode and ExportValue
 * call each other down the tree, while where holds the names and array indexes leading to the
 * current value, for use in error messages. What a settings file could not give back unchanged is
 * refused with ToolFailure. Output written before that point is not taken back.
 */
#include "host/settings/settings_export.h"

#include <string>
#include <vector>

#include "host/cli/tool_errors.h"
#include "host/settings/settings_file.h"
#include "params/qxref.h"
#include "platform/utf8.h"

namespace {

// The tree path of where, spelt as the tool spells tree paths: the names
// joined by backslashes, without a leading one (NAME\NAME and so on).
std::string PathOf(const std::vector<WString>& where) {
    std::string path;
    for (size_t i = 0; i < where.size(); ++i) path += (i == 0 ? "" : "\\") + ToUtf8(where[i]);
    return path;
}

// Text that reads back as the same code units.
std::string ExactUtf8(const WChar* text, const std::vector<WString>& where) {
    // The conversion alone does not report a lone surrogate, so the result is converted back and
    // compared with the original.
    const std::string utf8 = ToUtf8(text);
    WString back;
    if (!FromUtf8(utf8, back) || back != text) {
        const std::string path = PathOf(where);
        throw ToolFailure("export: " + (path.empty() ? std::string("the top node") : path) +
                          " holds a lone surrogate, which a settings file cannot hold");
    }
    return utf8;
}

// Declared ahead because ExportNode and ExportValue call each other.
void ExportValue(ParamValue* value, std::vector<WString>& where, JsonWriter& out);

// The members go out in the node's order as they are read: a node's names
// are unique, so none needs looking up among those written before.
void ExportNode(ParamNode* node, std::vector<WString>& where, JsonWriter& out) {
    std::vector<WString> names;
    node->GetNames(names);
    const std::string only = names.size() == 1 ? ToUtf8(names[0]) : std::string();
    // Tested before BeginObject, so nothing of the refused node is written. A tag name beside
    // other members is fine: with two or more names, only stays empty.
    if (only == kTagInt64 || only == kTagKind5) {
        where.push_back(names[0]);
        throw ToolFailure("export: " + PathOf(where) +
                          " is the only member of its node; a settings file reads such a node "
                          "as a tagged integer");
    }
    out.BeginObject();
    for (const WString& name : names) {
        where.push_back(name);
        QxRef<ParamValue> member;
        node->GetValue(name.c_str(), member.Out());
        // The name is on where by now, so a failure in the name itself is reported with the
        // member's full path.
        out.Key(ExactUtf8(name.c_str(), where));
        ExportValue(member.Get(), where, out);
        where.pop_back();
    }
    out.EndObject();
}

void ExportValue(ParamValue* value, std::vector<WString>& where, JsonWriter& out) {
    // The kind decides which class the value is cast to; the casts are not checked at run time, so
    // each case must match its class.
    switch (value->GetKind()) {
        case VK_STRING:
            out.String(ExactUtf8(static_cast<StringValue*>(value)->GetValue(), where));
            return;
        case VK_BOOL:
            out.Bool(static_cast<BoolValue*>(value)->GetValue());
            return;
        case VK_INT:
            out.Int(static_cast<IntValue*>(value)->GetValue());
            return;
        case VK_INT64:
            // A bare number is how VK_INT goes out, so this kind is wrapped in an object with the
            // tag as its only member. That is the shape ExportNode refuses for real nodes.
            out.BeginObject().Key(kTagInt64).Int(static_cast<Int64Value*>(value)->GetValue());
            out.EndObject();
            return;
        case VK_KIND5:
            out.BeginObject().Key(kTagKind5).Int(static_cast<Kind5Value*>(value)->GetValue());
            out.EndObject();
            return;
        case VK_NODE:
            ExportNode(static_cast<NodeValue*>(value)->GetValue(), where, out);
            return;
        case VK_ARRAY: {
            auto* array = static_cast<ParamArray*>(value);
            out.BeginArray();
            // Each element's index goes on the path like a name, so a failure in the third element
            // of NAME is reported at NAME\2.
            for (int32_t i = 0; i < array->GetSize(); ++i) {
                QxRef<ParamValue> element;
                array->GetAt(i, element.Out());
                where.push_back(FromUtf8Lossy(std::to_string(i)));
                ExportValue(element.Get(), where, out);
                where.pop_back();
            }
            out.EndArray();
            return;
        }
        default:  // kind 0, empty
            out.Null();
    }
}

}  // namespace

void ExportSettings(ParamNode* tree, JsonWriter& out) {
    std::vector<WString> where;
    ExportNode(tree, where, out);
}

void ExportSettingValue(ParamValue* value, const WString& path, JsonWriter& out) {
    // The given path becomes the first entry as it stands, so errors deeper in the value are
    // reported below it.
    std::vector<WString> where{path};
    ExportValue(value, where, out);
}
