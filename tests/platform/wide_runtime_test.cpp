#include "platform/wide_runtime.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "params/wide.h"

namespace {

// The mask lists upper-case names whole and masks unit by unit as they read
// them; both must give the same units.
TEST(WideUpper, OneUnitAtATimeAgreesWithTheWholeText) {
    WString text;
    for (uint32_t unit = 1; unit <= 0xFFFF; ++unit) text += static_cast<WChar>(unit);
    WString upper = text;
    ASSERT_EQ(WideUpper(upper), text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        ASSERT_EQ(static_cast<uint16_t>(WideUnitUpper(text[i])), static_cast<uint16_t>(upper[i]))
            << "unit " << static_cast<uint16_t>(text[i]);
    }
    EXPECT_EQ(upper.substr(0x60 - 1, 28), WTXT("`ABCDEFGHIJKLMNOPQRSTUVWXYZ{"));
}

TEST(WideUpper, StopsAtTheFirstZeroAndAnswersItsPlace) {
    WString text(WTXT("ab"));
    text += WChar(0);
    text += WTXT("cd");
    EXPECT_EQ(WideUpper(text), 2u);
    EXPECT_EQ(text.substr(0, 2), WTXT("AB"));
    EXPECT_EQ(text.substr(3), WTXT("cd"));
    WString empty;
    EXPECT_EQ(WideUpper(empty), 0u);
}

}  // namespace
