// A settings file nested far deeper than the reader's bound is refused where
// the bound is crossed, with nothing left behind.
#include <gtest/gtest.h>

#include <string>

#include "host/settings/settings_file.h"
#include "params/qxcp.h"
#include "params/qxref.h"
#include "tests/support/library_test.h"

namespace {

constexpr size_t kLevels = 100000;

std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

struct DeepFile {
    const char* name;
    std::string text;
    size_t column;  // of the first object or array too many
};

// The fixture fails the test when a refused file leaves a library object alive.
class SettingsFileLimitsTest : public LibraryTest {};

TEST_F(SettingsFileLimitsTest, AHundredThousandLevelsAreRefusedAtTheBound) {
    const DeepFile files[] = {
        // The top object is level 1; each {"a": opens one more.
        {"objects", Repeat("{\"a\":", kLevels) + "1" + Repeat("}", kLevels),
         5 * kMaxSettingsDepth + 1},
        {"arrays", "{\"a\":" + Repeat("[", kLevels - 1) + Repeat("]", kLevels - 1) + "}",
         6 + (kMaxSettingsDepth - 1)},
    };
    for (const DeepFile& file : files) {
        SCOPED_TRACE(file.name);
        QxRef<QXPAR::ValuesFactory> factory;
        QXPAR_CreateValuesFactory(factory.Out());
        QxRef<ParamNode> tree;
        SettingsError error;
        EXPECT_FALSE(ParseSettings(file.text, "deep.json", factory.Get(), tree, error));
        EXPECT_FALSE(tree);
        EXPECT_EQ(error.Describe(), "deep.json:1:" + std::to_string(file.column) +
                                        ": objects and arrays nest deeper than " +
                                        std::to_string(kMaxSettingsDepth) + " levels");
    }
}

}  // namespace
