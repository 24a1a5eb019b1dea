// The settings file reader of the host tool on arbitrary bytes. A file is
// either read whole into a tree no deeper than the nesting bound, or refused
// with a position and a message and nothing left behind; and after each
// input every library object made for it is gone again. A refusal's message
// is UTF-8, nothing but white space follows a read tree, and every member
// of its top node has a position.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/settings/settings_file.h"
#include "params/qxcp.h"
#include "params/qxref.h"
#include "platform/utf8.h"
#include "qxcp/qxcp_host.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    ReportFinding("settings_file", what);
}

// The deepest level of nodes and arrays below top, which is level 1; walked
// without recursion.
size_t Depth(ParamNode* top) {
    std::vector<std::pair<QxRef<ParamValue>, size_t>> pending;
    auto visit = [&](QxRef<ParamValue> value, size_t level) {
        const ValueKind kind = value->GetKind();
        if (kind == VK_NODE || kind == VK_ARRAY) pending.emplace_back(std::move(value), level);
    };
    size_t deepest = 1;
    std::vector<WString> names;
    top->GetNames(names);
    for (const WString& name : names) {
        QxRef<ParamValue> value;
        top->GetValue(name.c_str(), value.Out());
        visit(std::move(value), 2);
    }
    while (!pending.empty()) {
        auto [value, level] = std::move(pending.back());
        pending.pop_back();
        if (level > deepest) deepest = level;
        if (value->GetKind() == VK_ARRAY) {
            auto* array = static_cast<ParamArray*>(value.Get());
            for (int32_t i = 0; i < array->GetSize(); ++i) {
                QxRef<ParamValue> element;
                array->GetAt(i, element.Out());
                visit(std::move(element), level + 1);
            }
            continue;
        }
        ParamNode* node = static_cast<NodeValue*>(value.Get())->GetValue();
        node->GetNames(names);
        for (const WString& name : names) {
            QxRef<ParamValue> member;
            node->GetValue(name.c_str(), member.Out());
            visit(std::move(member), level + 1);
        }
    }
    return deepest;
}

void ReadOne(const std::string& text) {
    QxRef<QXPAR::ValuesFactory> factory;
    QXPAR_CreateValuesFactory(factory.Out());
    QxRef<ParamNode> tree;
    SettingsError error;
    SettingsLocations locations;
    const bool read = ParseSettings(text, "fuzz.json", factory.Get(), tree, error, &locations);
    if (read != static_cast<bool>(tree)) Fail("the answer and the tree disagree");
    if (!read) {
        if (error.line == 0 || error.column == 0 || error.message.empty())
            Fail("a refusal without a position or a message");
        if (error.source != "fuzz.json") Fail("a refusal that names another file");
        if (!IsValidUtf8(error.message.data(), error.message.size()))
            Fail("a refusal whose message is not UTF-8");
        return;
    }
    // A tree is read from valid UTF-8 only: the parse checks it.
    if (!IsValidUtf8(text.data(), text.size())) Fail("a tree read from text that is not UTF-8");
    if (Depth(tree.Get()) > kMaxSettingsDepth) Fail("a tree deeper than the nesting bound");
    // Only white space may follow the top object, NUL bytes included.
    const size_t last = text.find_last_not_of(" \t\r\n");
    if (last == std::string::npos || text[last] != '}')
        Fail("a tree read from text after the object");
    // Every member of the top node has a position in the file.
    std::vector<WString> names;
    tree->GetNames(names);
    for (const WString& name : names) {
        const SettingsLocation* where = locations.Find(name);
        if (!where || where->line == 0 || where->column == 0) Fail("a member without a position");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QXCP_LogToNowhere();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    RunReleasingAll("settings_file", [&] { ReadOne(text); });
    return 0;
}
