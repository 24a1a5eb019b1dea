// What the export refuses to write: a node that a settings file would read
// back as a tagged integer.
#include "host/settings/settings_export.h"

#include <gtest/gtest.h>

#include <string>

#include "host/cli/tool_errors.h"
#include "tests/qxcp/qxcp_test.h"

namespace {

class SettingsExport : public QxcpTest {
  protected:
    // The export of a tree whose member "m" is a node holding the given
    // names, each an integer: its text, or the failure's message.
    std::string ExportWithInner(std::initializer_list<const WChar*> names) {
        QxRef<NodeValue> inner = NewNodeValue();
        for (const WChar* name : names) inner->GetValue()->AddValue(name, NewInt(7).Get());
        QxRef<ParamNode> tree = NewNode();
        tree->AddValue(WTXT("m"), inner.Get());
        std::string text;
        JsonWriter out(text);
        try {
            ExportSettings(tree.Get(), out);
        } catch (const ToolFailure& failure) {
            return failure.what();
        }
        return text;
    }
};

TEST_F(SettingsExport, ANodeThatWouldReadAsATaggedIntegerIsRefused) {
    const std::string refused =
        " is the only member of its node; a settings file reads such a node as a tagged integer";
    EXPECT_EQ(ExportWithInner({WTXT("$int64")}), "export: m\\$int64" + refused);
    EXPECT_EQ(ExportWithInner({WTXT("$kind5")}), "export: m\\$kind5" + refused);
    // Beside another member, or spelt otherwise, the name is an ordinary one.
    EXPECT_EQ(ExportWithInner({WTXT("$int64"), WTXT("b")}), R"({"m":{"$int64":7,"b":7}})");
    EXPECT_EQ(ExportWithInner({WTXT("$int6")}), R"({"m":{"$int6":7}})");
}

}  // namespace
