// 8-bit text to UTF-16.
#include <cstring>

#include "params/error_codes.h"
#include "tests/qxcp/qxcp_test.h"

namespace {

using A2WTest = QxcpTest;

// The length query, then the conversion into a buffer of exactly that size.
WString Convert(const char* source) {
    // With a null buffer the call only answers the length, without the terminator.
    const int32_t length = QXSTD_A2WHelper(nullptr, source, 0);
    EXPECT_GE(length, 0);
    // One unit more than the length, for the terminator. The '#' filling shows whether it was
    // really written.
    WString buffer(static_cast<size_t>(length) + 1, WChar('#'));
    EXPECT_EQ(QXSTD_A2WHelper(&buffer[0], source, length), length);
    EXPECT_EQ(buffer[length], 0);
    buffer.resize(length);
    return buffer;
}

TEST_F(A2WTest, ConvertsWithTheLengthItAnswers) {
    EXPECT_EQ(Convert("UseAVFilter"), WString(WTXT("UseAVFilter")));
    EXPECT_EQ(Convert(""), WString());
}

TEST_F(A2WTest, NullSourceAnswersZero) {
    EXPECT_EQ(QXSTD_A2WHelper(nullptr, nullptr, 0), 0);
    WChar buffer[2] = {'#', '#'};
    // Given a buffer, a null source still leaves a terminated, empty text in it.
    EXPECT_EQ(QXSTD_A2WHelper(buffer, nullptr, 1), 0);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(A2WTest, ShortCountWritesThatManyAndTheTerminator) {
    WChar buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), WChar('#'));
    // The count leaves out the terminator, so a buffer needs one unit more than the count: here
    // units 0 to 2 hold the text, unit 3 the zero, and unit 4 stays untouched.
    EXPECT_EQ(QXSTD_A2WHelper(buffer, "abcdef", 3), 3);
    EXPECT_EQ(WString(buffer), WString(WTXT("abc")));
    EXPECT_EQ(buffer[4], WChar('#'));
    EXPECT_EQ(QXSTD_A2WHelper(buffer, "abcdef", 0), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_QXERROR(QXSTD_A2WHelper(buffer, "abc", -1), kErrBadArgument, "-1");
}

#ifndef _WIN32
TEST_F(A2WTest, Utf8BecomesUtf16WithReplacementsForBadBytes) {
    EXPECT_EQ(Convert("\xC3\xA9t\xC3\xA9"), (WString{0xE9, 't', 0xE9}));
    EXPECT_EQ(Convert("x\xF0\x9F\x98\x80"), (WString{'x', 0xD83D, 0xDE00}));
    // 0xFF can start no sequence, and 0xC3 at the end lacks its second byte; each gives one
    // replacement.
    EXPECT_EQ(Convert("a\xFF"
                      "b\xC3"),
              (WString{'a', 0xFFFD, 'b', 0xFFFD}));
}

TEST_F(A2WTest, ShortCountNeverSplitsASurrogatePair) {
    WChar buffer[4];
    // The text is three units long, and a count of 2 would cut between 0xD83D and 0xDE00. The
    // whole pair is left out, so the answer is 1, below the count.
    EXPECT_EQ(QXSTD_A2WHelper(buffer, "x\xF0\x9F\x98\x80", 2), 1);
    EXPECT_EQ(WString(buffer), WString(WTXT("x")));
    EXPECT_EQ(QXSTD_A2WHelper(buffer, "x\xF0\x9F\x98\x80", 3), 3);
    EXPECT_EQ(WString(buffer), (WString{'x', 0xD83D, 0xDE00}));
}
#endif

}  // namespace
