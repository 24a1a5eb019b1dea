// UTF-8 and UTF-16 conversions: valid text both ways, and what happens at
// every kind of malformed input.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, RoundTripsEveryPlane) {
    // A, e-acute, U+20AC, U+FFFD, U+1D11E (a surrogate pair in UTF-16).
    const std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD\xF0\x9D\x84\x9E";
    const WString utf16 = {u'A', 0xE9, 0x20AC, 0xFFFD, 0xD834, 0xDD1E};
    WString decoded;
    ASSERT_TRUE(FromUtf8(utf8, decoded));
    EXPECT_EQ(decoded, utf16);
    EXPECT_EQ(ToUtf8(utf16), utf8);
    EXPECT_EQ(FromUtf8Lossy(utf8), utf16);
}

// The last and first code points of each sequence length, the first after
// the surrogates, and the last of all.
TEST(Utf8, SequenceLengthBoundaries) {
    const std::pair<WString, std::string> cases[] = {
        {{0x007F}, "\x7F"},
        {{0x0080}, "\xC2\x80"},
        {{0x07FF}, "\xDF\xBF"},
        {{0x0800}, "\xE0\xA0\x80"},
        {{0xE000}, "\xEE\x80\x80"},  // just past the surrogates
        {{0xFFFF}, "\xEF\xBF\xBF"},
        {{0xD800, 0xDC00}, "\xF0\x90\x80\x80"},  // U+10000
        {{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},  // U+10FFFF
    };
    for (const auto& [utf16, utf8] : cases) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(ToUtf8(utf16), utf8);
        WString decoded;
        EXPECT_TRUE(FromUtf8(utf8, decoded));
        EXPECT_EQ(decoded, utf16);
    }
}

TEST(Utf8, LoneSurrogatesBecomeReplacementCharacters) {
    const WString text = {u'a', 0xD800, u'b', 0xDC00, 0xDBFF};
    EXPECT_EQ(ToUtf8(text),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, MalformedInputIsRefusedAtItsFirstBadByte) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t offset;  // where the strict decoder stops
        WString lossy;  // what the lenient one makes of it
    } cases[] = {
        {"stray continuation",
         "a\x80"
         "b",
         1,
         {u'a', 0xFFFD, u'b'}},
        {"overlong slash", "\xC0\xAF", 0, {0xFFFD, 0xFFFD}},
        {"encoded surrogate", "x\xED\xA0\x80", 1, {u'x', 0xFFFD, 0xFFFD, 0xFFFD}},
        {"last encoded surrogate", "\xED\xBF\xBF", 0, {0xFFFD, 0xFFFD, 0xFFFD}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"truncated sequence", "ab\xE2\x82", 2, {u'a', u'b', 0xFFFD, 0xFFFD}},
        {"invalid lead byte", "\xFF", 0, {0xFFFD}},
        {"lone continuation", "\x80", 0, {0xFFFD}},
        // Long plain runs are read eight bytes at a time: a bad byte right
        // after two such words, and one inside a word.
        {"after a long plain run", "0123456789abcdef\x80", 16, WTXT("0123456789abcdef\uFFFD")},
        {"inside a word", "abcdefg\xFFhijklmnop", 7, WTXT("abcdefg\uFFFDhijklmnop")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WString out = WTXT("untouched");
        size_t offset = 99;
        EXPECT_FALSE(FromUtf8(c.bytes, out, &offset));
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(out, WTXT("untouched"));  // nothing half converted
        EXPECT_EQ(FromUtf8Lossy(c.bytes), c.lossy);
        EXPECT_EQ(ValidUtf8(c.bytes), ToUtf8(c.lossy));
        // The check without a conversion stops at the same byte.
        size_t checked = 99;
        EXPECT_FALSE(IsValidUtf8(c.bytes.data(), c.bytes.size(), &checked));
        EXPECT_EQ(checked, c.offset);
    }
    EXPECT_TRUE(IsValidUtf8("A\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", 10));
    EXPECT_TRUE(IsValidUtf8("", 0));
    WString mixed;
    ASSERT_TRUE(FromUtf8("settings \xC3\xA9t\xC3\xA9 file names.exe", mixed));
    EXPECT_EQ(mixed, WTXT("settings \u00e9t\u00e9 file names.exe"));
}

// One string converted into again and again, as a reader of many texts does:
// each time it holds exactly the new text, which may be the front of a
// larger buffer, and ends with its terminating zero.
TEST(Utf8, ConvertingIntoAStringReplacesWhatItHeld) {
    const std::string buffer = "abcdefgh\xC3\xA9XYZ";
    const struct {
        size_t from, length;
        WString text;
    } cases[] = {{0, 8, WTXT("abcdefgh")}, {2, 3, WTXT("cde")}, {7, 3, WTXT("h\u00e9")},
                 {10, 2, WTXT("XY")},      {0, 0, WTXT("")},    {0, 11, WTXT("abcdefgh\u00e9X")}};
    WString out = WTXT("previous text");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        ASSERT_TRUE(FromUtf8(buffer.data() + c.from, c.length, out));
        EXPECT_EQ(out, c.text);
        EXPECT_EQ(std::char_traits<WChar>::length(out.c_str()), c.text.size());
    }
}

// Texts of every length to beyond two words, converted whole and with a
// character of two bytes or an invalid byte at each place; a text of the
// same length as the one before is converted into the same string.
TEST(Utf8, EveryLengthWithEachPlaceAboveAscii) {
    WString out;
    for (size_t length = 0; length <= 40; ++length) {
        SCOPED_TRACE(length);
        std::string lower;
        std::string upper;
        WString lowerWide;
        WString upperWide;
        for (size_t i = 0; i < length; ++i) {
            lower += static_cast<char>('a' + i % 26);
            upper += static_cast<char>('A' + (i + 3) % 26);
            lowerWide += static_cast<WChar>('a' + i % 26);
            upperWide += static_cast<WChar>('A' + (i + 3) % 26);
        }
        ASSERT_TRUE(FromUtf8(lower, out));
        EXPECT_EQ(out, lowerWide);
        ASSERT_TRUE(FromUtf8(upper, out));
        EXPECT_EQ(out, upperWide);
        EXPECT_TRUE(IsValidUtf8(lower.data(), lower.size()));
        for (size_t at = 0; at < length; ++at) {
            SCOPED_TRACE(at);
            std::string accented = lower;
            accented.replace(at, 1, "\xC3\xA9");
            WString accentedWide = lowerWide;
            accentedWide[at] = 0xE9;
            ASSERT_TRUE(FromUtf8(accented, out));
            EXPECT_EQ(out, accentedWide);
            std::string invalid = lower;
            invalid[at] = '\xFF';
            size_t offset = 99;
            EXPECT_FALSE(FromUtf8(invalid, out, &offset));
            EXPECT_EQ(offset, at);
            EXPECT_EQ(out, accentedWide);  // left as it was
        }
    }
}

TEST(Utf8, SequenceLengthsByTheirFirstByte) {
    const std::pair<unsigned char, size_t> cases[] = {
        {0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC2, 2}, {0xDF, 2},
        {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 0}, {0xFF, 0},
    };
    for (const auto& [lead, length] : cases) EXPECT_EQ(Utf8SequenceLength(lead), length) << +lead;
}

TEST(Utf8, EscapesKeepATextOnOneLine) {
    struct Case {
        std::string text;
        std::string lineBreaks;  // Escapes::kLineBreaks
        std::string all;         // Escapes::kLineBreaksTabsAndBackslashes
    } cases[] = {
        {"a\nb\r\n", "a\\nb\\r\\n", "a\\nb\\r\\n"},
        {"C:\\dir\tx", "C:\\dir\tx", "C:\\\\dir\\tx"},
        {"\\n", "\\n", "\\\\n"},  // a backslash and an n is not a line break
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EscapeText(c.text, Escapes::kLineBreaks), c.lineBreaks);
        EXPECT_EQ(EscapeText(c.text, Escapes::kLineBreaksTabsAndBackslashes), c.all);
    }
}

}  // namespace
