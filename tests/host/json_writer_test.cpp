// The streaming JSON writer against nlohmann's serializer, the tool's former
// output: the same bytes for every string and every layout.
#include "host/settings/json_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "host/settings/file_io.h"

namespace {

using Json = nlohmann::ordered_json;

// The reference text for every comparison here. An indent of -1 gives one line without spaces, and
// false leaves characters beyond ASCII as their UTF-8 bytes. The replace handler puts U+FFFD for
// invalid bytes; with the default handler, dump would throw on the broken strings tried below.
std::string Dumped(const Json& value, int indent = -1) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// Replays a value as calls on the writer, calling itself for each member and element. ordered_json
// walks an object in insertion order, as dump does, so the two texts can be compared byte for
// byte.
void Write(const Json& value, JsonWriter& out) {
    switch (value.type()) {
        case Json::value_t::object:
            out.BeginObject();
            for (const auto& member : value.items()) {
                out.Key(member.key());
                Write(member.value(), out);
            }
            out.EndObject();
            return;
        case Json::value_t::array:
            out.BeginArray();
            for (const Json& element : value) Write(element, out);
            out.EndArray();
            return;
        case Json::value_t::string:
            out.String(value.get_ref<const std::string&>());
            return;
        case Json::value_t::boolean:
            out.Bool(value.get<bool>());
            return;
        // The parser stores 1 as unsigned while the generator makes signed values, so both kinds
        // go through the same signed 64-bit call.
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            out.Int(value.get<int64_t>());
            return;
        // Null ends here. A floating-point number would too and come out as null, so values passed
        // in must hold none.
        default:
            out.Null();
    }
}

std::string Written(const Json& value, JsonWriter::Layout layout) {
    std::string text;
    JsonWriter out(text, layout);
    Write(value, out);
    return text;
}

// Makes broken strings legible in a failure message. Without the cast to unsigned char, a negative
// char such as C3 would widen to FFFFFFC3; with it the text is "C3 ", which with its ending NUL
// just fills the four bytes.
std::string Hex(const std::string& bytes) {
    std::string hex;
    for (const char byte : bytes) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X ", static_cast<unsigned char>(byte));
        hex += two;
    }
    return hex;
}

std::string StringWritten(const std::string& text) {
    return Written(Json(text), JsonWriter::Layout::kCompact);
}

// Every string of one or two bytes, and random longer ones over bytes that
// start, continue and break sequences: escapes, valid characters and each
// maximal invalid part as U+FFFD exactly where nlohmann puts them.
TEST(JsonWriter, StringsAreEscapedAsNlohmannEscapesThem) {
    // 256 texts of one byte and 65536 of two. C3 alone is a sequence cut off by the end, C3 41 one
    // broken by the letter A, and C3 A9 a valid character.
    for (int first = 0; first < 256; ++first) {
        const std::string one(1, static_cast<char>(first));
        ASSERT_EQ(StringWritten(one), Dumped(Json(one))) << first;
        for (int second = 0; second < 256; ++second) {
            const std::string two = one + static_cast<char>(second);
            ASSERT_EQ(StringWritten(two), Dumped(Json(two))) << first << " " << second;
        }
    }
    const unsigned char alphabet[] = {0x00, 0x09, 0x1F, 0x22, 0x41, 0x5C, 0x7F, 0x80, 0x8F,
                                      0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xE1,
                                      0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    std::mt19937 random(5);
    for (int round = 0; round < 200000; ++round) {
        std::string text;
        // Lengths run from 0 to 6, so the empty string is tried too, and a sequence of four bytes
        // can have others around it.
        for (size_t length = random() % 7; length > 0; --length)
            text += static_cast<char>(alphabet[random() % sizeof alphabet]);
        ASSERT_EQ(StringWritten(text), Dumped(Json(text))) << Hex(text);
    }
}

// Past depth 3 only the four plain kinds are drawn, which ends the recursion: containers nest at
// most four deep, each with up to three entries.
Json GenerateValue(std::mt19937& random, int depth) {
    const char* texts[] = {"", "a", "x\ty", "\"q\"", "\xC3\xA9", "\\"};
    switch (random() % (depth > 3 ? 4 : 6)) {
        case 0:
            return texts[random() % 6];
        case 1:
            // Takes 0, 2^31 or 2^32 from a 32-bit draw, giving values from -2^32 to 2^32 - 1: both
            // signs, and some that need more than 32 bits.
            return static_cast<int64_t>(random()) -
                   (int64_t{1} << 31) * static_cast<int64_t>(random() % 3);
        case 2:
            return random() % 2 == 0;
        case 3:
            return nullptr;
        case 4: {
            Json array = Json::array();
            for (size_t n = random() % 4; n > 0; --n)
                array.push_back(GenerateValue(random, depth + 1));
            return array;
        }
        default: {
            Json object = Json::object();
            // n counts down, so three members get the keys "q"3, x, tab, y2 and a1 in that order.
            // That is not sorted order, so a writer that sorted its keys would fail, and two of
            // the keys need escapes.
            for (size_t n = random() % 4; n > 0; --n)
                object[texts[n] + std::to_string(n)] = GenerateValue(random, depth + 1);
            return object;
        }
    }
}

// Compact, one text a line (an array at the top as one element a line), and
// indented as a settings file, on generated values of every kind and depth.
TEST(JsonWriter, LayoutsMatchNlohmannDumps) {
    std::mt19937 random(3);
    for (int round = 0; round < 2000; ++round) {
        const Json value = GenerateValue(random, 0);
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(Written(value, JsonWriter::Layout::kCompact), Dumped(value));
        // dump ends without a line feed, but the indented layout ends with one.
        EXPECT_EQ(Written(value, JsonWriter::Layout::kIndented), Dumped(value, 2) + "\n");
        std::string lines;
        if (value.is_array())
            for (const Json& element : value) lines += Dumped(element) + "\n";
        else
            lines = Dumped(value) + "\n";
        EXPECT_EQ(Written(value, JsonWriter::Layout::kLines), lines);
    }
}

// Value takes text that is already JSON, so [1,2] comes out without quotes, where String would add
// them. The writer still has to place the comma before the second key.
TEST(JsonWriter, AValueAlreadyWrittenGoesInAsItIs) {
    std::string text;
    JsonWriter out(text);
    EXPECT_TRUE(out.Empty());
    out.BeginObject().Key("a").Value("[1,2]").Key("b").Value("{}").EndObject();
    EXPECT_FALSE(out.Empty());
    EXPECT_EQ(text, R"({"a":[1,2],"b":{}})");
}

TEST(JsonWriter, AFileGetsWhatAStringGets) {
    const Json value = Json::parse(R"([{"a": [1, "x\ny", null]}, true, {}])");
    std::FILE* file = OpenScratchFile();
    ASSERT_NE(file, nullptr);
    {
        // The block ends the writer before the file is read back, so nothing it may still hold can
        // be missed.
        JsonWriter out(file, JsonWriter::Layout::kIndented);
        Write(value, out);
    }
    // A stream that was written to must be repositioned before it is read.
    std::rewind(file);
    std::string read;
    // c is an int so that a byte FF is not taken for EOF.
    for (int c; (c = std::fgetc(file)) != EOF;) read += static_cast<char>(c);
    std::fclose(file);
    EXPECT_EQ(read, Written(value, JsonWriter::Layout::kIndented));
}

}  // namespace
