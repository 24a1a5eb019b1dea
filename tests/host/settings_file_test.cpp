// The settings-file loader: kinds and order of what it builds, and where and
// why it refuses a file, with nothing left behind.
#include "host/settings/settings_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.h"
#include "tests/module/allocation_failure.h"
#include "tests/qxcp/qxcp_test.h"
#include "tests/support/tree_text.h"

namespace {

// The library fixture fails a test that leaves a library object alive.
class SettingsFileTest : public QxcpTest {
  protected:
    // The tree built from text, described; empty when refused.
    std::string Load(const std::string& text) {
        QxRef<ParamNode> tree;
        if (!ParseSettings(text, "test.json", factory_.Get(), tree, error_)) {
            EXPECT_FALSE(tree);
            return std::string();
        }
        return DescribeNode(tree.Get());
    }

    SettingsError error_;
};

struct KindCase {
    const char* json;
    const char* built;
};

TEST_F(SettingsFileTest, KindsFollowTheJsonTypes) {
    const KindCase cases[] = {
        {R"({"v": "text"})", R"({v:"text"})"},
        {R"({"v": "\ud834\udd1e \u00e9"})", "{v:\"\xF0\x9D\x84\x9E \xC3\xA9\"}"},
        {R"({"v": true, "w": false})", "{v:true,w:false}"},
        {R"({"v": 0, "w": -0})", "{v:i32:0,w:i32:0}"},
        {R"({"v": 2147483647, "w": -2147483648})", "{v:i32:2147483647,w:i32:-2147483648}"},
        {R"({"v": 2147483648, "w": -2147483649})", "{v:i64:2147483648,w:i64:-2147483649}"},
        {R"({"v": 9223372036854775807, "w": -9223372036854775808})",
         "{v:i64:9223372036854775807,w:i64:-9223372036854775808}"},
        {R"({"v": {"$int64": 7}, "w": {"$int64": -9223372036854775808}})",
         "{v:i64:7,w:i64:-9223372036854775808}"},
        {R"({"v": {"$kind5": 0}, "w": {"$kind5": 4294967295}})", "{v:k5:0,w:k5:4294967295}"},
        {R"({"v": null})", "{v:null}"},
        {R"({"v": {}, "w": []})", "{v:{},w:[]}"},
        {R"({"v": [1, "a", null, [true], {"k": 2}, {"$kind5": 3}, {"$int64": 4}]})",
         R"({v:[i32:1,"a",null,[true],{k:i32:2},k5:3,i64:4]})"},
        {R"({"z": 1, "a": {"y": 2, "b": 3}, "m": 4})", "{z:i32:1,a:{y:i32:2,b:i32:3},m:i32:4}"},
        {"\xEF\xBB\xBF{\"v\": 1}", "{v:i32:1}"},  // a byte order mark
        {R"({"": "", "a b": " "})", R"({:"",a b:" "})"},
        {R"({"$v": 1, "w": {"$x": 2}})", "{$v:i32:1,w:{$x:i32:2}}"},  // names, not tags
        {"{}", "{}"},
        {"{\"v\": 1} \r\n\t\n", "{v:i32:1}"},  // white space after the top object
    };
    for (const KindCase& c : cases) {
        EXPECT_EQ(Load(c.json), c.built) << c.json << "\n" << error_.Describe();
    }
}

TEST_F(SettingsFileTest, NestingUpToTheLimit) {
    // The top object is level 1.
    const size_t inner = kMaxSettingsDepth - 1;
    const std::string deepest = "{\"a\":" + std::string(inner, '[') + std::string(inner, ']') + "}";
    EXPECT_NE(Load(deepest), "") << error_.Describe();

    const std::string tooDeep =
        "{\"a\":" + std::string(inner + 1, '[') + std::string(inner + 1, ']') + "}";
    EXPECT_EQ(Load(tooDeep), "");
    EXPECT_EQ(error_.line, 1u);
    EXPECT_EQ(error_.column, 6 + inner);  // the first bracket too many
}

struct ErrorCase {
    std::string json;
    size_t line;
    size_t column;
    const char* message;  // a part of the message
};

TEST_F(SettingsFileTest, RefusedWithLineAndColumn) {
    const ErrorCase cases[] = {
        // Numbers.
        {R"({"a": 1.5})", 1, 7, "number 1.5 has a fraction or an exponent"},
        {R"({"a": 1e3})", 1, 7, "number 1e3 has a fraction or an exponent"},
        {R"({"a": -2.5E-3})", 1, 7, "fraction or an exponent"},
        {R"({"a": 1e400})", 1, 7, "fraction or an exponent"},
        {R"({"a": 9223372036854775808})", 1, 7, "does not fit a signed 64-bit integer"},
        {R"({"a": 18446744073709551616})", 1, 7, "needs more than 64 bits"},
        {R"({"a": -9223372036854775809})", 1, 7, "needs more than 64 bits"},
        {"{\"a\": 1" + std::string(400, '0') + "}", 1, 7, "needs more than 64 bits"},
        // Tagged forms.
        {R"({"a": {"$int64": 9223372036854775808}})", 1, 18, "does not fit a signed 64-bit"},
        {R"({"a": {"$int64": "7"}})", 1, 18, "\"$int64\" takes an integer"},
        {R"({"a": {"$int64": 1.0}})", 1, 18, "fraction or an exponent"},
        {R"({"a": {"$int64": [1]}})", 1, 18, "\"$int64\" takes an integer"},
        {R"({"a": {"$int64": {}}})", 1, 18, "\"$int64\" takes an integer"},
        {R"({"a": {"$int64": 1, "b": 2}})", 1, 21, "\"$int64\" takes an integer"},
        {R"({"a": {"b": 2, "$int64": 1}})", 1, 16, "\"$int64\" must be the only member"},
        {R"({"a": {"$int64": 1, "$int64": 1}})", 1, 21, "\"$int64\" takes an integer"},
        {R"({"a": {"$kind5": -1}})", 1, 18, "\"$kind5\" takes an integer from 0 to 4294967295"},
        {R"({"a": {"$kind5": 4294967296}})", 1, 18, "from 0 to 4294967295, not 4294967296"},
        {R"({"a": {"$kind5": null}})", 1, 18, "\"$kind5\" takes an integer"},
        {R"({"a": {"$kind5": }})", 1, 18, "syntax error"},
        {R"({"$int64": 1})", 1, 2, "the top of a settings file is a node"},
        // Names.
        {"{\n  \"a\": 1,\n  \"a\": 2\n}", 3, 3, "duplicate name \"a\""},
        {R"({"n": {"x": 1, "y": {}, "x": 2}})", 1, 25, "duplicate name \"x\""},
        {R"({"a\u0000": 1})", 1, 2, "U+0000"},
        {R"({"a": "x\u0000y"})", 1, 7, "U+0000"},
        // Text.
        {"{\"a\": \"x\xC3\x28\"}", 1, 9, "not valid UTF-8"},
        {"{\"a\": \"\xC0\xAF\"}", 1, 8, "not valid UTF-8"},            // an overlong form
        {"{\"a\": \"\xED\xA0\x80\"}", 1, 8, "not valid UTF-8"},        // a surrogate
        {"{\"\xC3\xA9\": 1, \"b\": \xFF}", 1, 15, "not valid UTF-8"},  // columns count characters
        {R"({"a": "\ud800"})", 1, 14, "surrogate"},  // where the pair should go on
        // Structure.
        {"{\n  \"a\": [1, 2,\n  }\n", 3, 3, "syntax error"},
        {"{\r\n\"a\": 1.5}", 2, 6, "fraction"},
        // A byte order mark takes no column, on the first line only.
        {"\xEF\xBB\xBF{\"a\": 1.5}", 1, 7, "fraction"},
        {"\xEF\xBB\xBF{\n\"a\": 1.5}", 2, 6, "fraction"},
        {R"({"a" 1,})", 1, 6, "syntax error"},  // no comma at fault
        {R"({"a": 1} x)", 1, 10, "syntax error"},
        {R"({"a" 1})", 1, 6, "syntax error"},
        {"", 1, 1, "syntax error"},
        {"[]", 1, 1, "a settings file holds one JSON object"},
        {"\"text\"", 1, 1, "a settings file holds one JSON object"},
        {"{\"a\": 1", 1, 8, "syntax error"},
        // Only white space after the top object; the parser alone would end
        // the input at a NUL byte.
        {std::string("{\"n\":1}\0garbage", 16), 1, 8, "U+0000 after the top object"},
        {std::string("{\"n\":1}\n \0", 11), 2, 2, "U+0000 after the top object"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.json.substr(0, 60));
        EXPECT_EQ(Load(c.json), "");
        EXPECT_EQ(error_.source, "test.json");
        EXPECT_EQ(error_.line, c.line) << error_.Describe();
        EXPECT_EQ(error_.column, c.column) << error_.Describe();
        EXPECT_NE(error_.message.find(c.message), std::string::npos) << error_.Describe();
    }
    // Every refused file above has released all it built: the fixture checks
    // that no library object is left alive.
}

// The mistakes of JSON written by hand, named at the character at fault;
// near misses keep the parser's words.
TEST_F(SettingsFileTest, HandWrittenMistakesInPlainWords) {
    const char* const objectComma = "a comma before '}': JSON allows none after the last member";
    const char* const arrayComma = "a comma before ']': JSON allows none after the last element";
    const char* const comment = "a comment: comments are not part of JSON";
    const char* const backslash =
        "a backslash that starts no escape: write \\\\ for a backslash (\"C:\\\\Temp\")";
    const char* const utf16Mark =
        "the file looks like UTF-16 (by its byte order mark): save it as UTF-8";
    const char* const utf16Nul = "the file looks like UTF-16 (by its NUL bytes): save it as UTF-8";
    const ErrorCase cases[] = {
        {"{\n  \"a\": 1,\n}\n", 2, 9, objectComma},
        {R"({"a": {"b": true} , })", 1, 19, objectComma},
        {"{\"a\": [1, 2,\n  ]}", 1, 12, arrayComma},
        {R"({"a": [[1],]})", 1, 11, arrayComma},
        {"{\n  \"a\": [1, 2,\n  }\n", 3, 3, "syntax error"},  // the bracket is wrong
        {"{\"a\": [,]}", 1, 8, "syntax error"},               // no element at all
        {"{\n  // the lists\n  \"a\": 1\n}", 2, 3, comment},
        {R"({"a": /* one */ 1})", 1, 7, comment},
        {R"({"a": 1, // two)", 1, 10, comment},
        {"{\"a\": 1}\n// after", 2, 1, comment},
        {R"({"a": /1})", 1, 7, "syntax error"},
        {R"({"p": "C:\Temp"})", 1, 10, backslash},
        {R"({"p": "D:\\x\users"})", 1, 13, backslash},
        {R"({"p": "\u12G4"})", 1, 8, backslash},
        {R"({"p": "C:\\Temp\q"})", 1, 16, backslash},
        {std::string("\xFF\xFE{\0}\0", 6), 1, 1, utf16Mark},
        {std::string("\xFE\xFF\0{\0}", 6), 1, 1, utf16Mark},
        {std::string("{\0\"\0a\0\"\0", 8), 1, 2, utf16Nul},
        {std::string("\0{\0}", 4), 1, 1, utf16Nul},
        {"\xFF\xFE", 1, 1, utf16Mark},
        {"{", 1, 2, "syntax error"},
        {"\xFF{}", 1, 1, "text is not valid UTF-8"},
        {"{\xFE}", 1, 2, "text is not valid UTF-8"},
        {"\xFE{}", 1, 1, "text is not valid UTF-8"},
        {"{\xFF}", 1, 2, "text is not valid UTF-8"},
        // Invalid text is the one problem named, wherever the parse stopped
        // and whatever it found before.
        {"{\"a\": 1,, \"b\": \"\xFF\"}", 1, 17, "text is not valid UTF-8"},
        {"{\"a\": 1, \"a\": 2, \"b\": \"\xC3\"}", 1, 24, "text is not valid UTF-8"},
        {"{\"a\": 1} \xFF", 1, 10, "text is not valid UTF-8"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(Load(c.json), "");
        EXPECT_EQ(error_.line, c.line) << error_.Describe();
        EXPECT_EQ(error_.column, c.column) << error_.Describe();
        if (std::string(c.message) == "syntax error")
            EXPECT_EQ(error_.message.rfind(c.message, 0), 0u) << error_.Describe();
        else
            EXPECT_EQ(error_.message, c.message);
        EXPECT_TRUE(error_.further.empty()) << error_.Describe();
    }
    EXPECT_NE(Load(R"({"p": "C:\\Temp\t"})"), "");  // escapes as JSON has them
}

// Every duplicate name is an error with its line and column, up to a limit
// past which they are counted; an error after them ends the list. Nothing of
// the file is loaded.
TEST_F(SettingsFileTest, EveryDuplicateNameIsListed) {
    EXPECT_EQ(Load("{\n  \"a\": 1,\n  \"a\": {\"x\": 1, \"x\": 2},\n  \"b\": [],\n  \"b\": 3,\n"
                   "  \"a\": 4\n}"),
              "");
    EXPECT_EQ(error_.Describe(),
              "test.json:3:3: duplicate name \"a\" in one object\n"
              "test.json:3:17: duplicate name \"x\" in one object\n"
              "test.json:5:3: duplicate name \"b\" in one object\n"
              "test.json:6:3: duplicate name \"a\" in one object");

    EXPECT_EQ(Load("{\"a\": 1, \"a\": 2, \"b\": 1.5}"), "");
    EXPECT_EQ(error_.Describe(),
              "test.json:1:10: duplicate name \"a\" in one object\n"
              "test.json:1:23: number 1.5 has a fraction or an exponent: settings hold integers "
              "only");

    EXPECT_EQ(Load("{\"\u00e9t\u00e9\": 1, \"\u00e9t\u00e9\": 2}"), "");
    EXPECT_EQ(error_.Describe(), "test.json:1:12: duplicate name \"\u00e9t\u00e9\" in one object");

    // Twenty are listed, as the README says, and the rest counted.
    for (const auto& [count, unlisted] :
         {std::pair<size_t, const char*>{21, "1 more duplicate name, not listed"},
          {23, "3 more duplicate names, not listed"}}) {
        SCOPED_TRACE(count);
        std::string many = "{\"d\": 0";
        for (size_t i = 0; i < count; ++i) many += ",\n\"d\": 0";
        EXPECT_EQ(Load(many + "}"), "");
        EXPECT_EQ(error_.line, 2u);
        ASSERT_EQ(error_.further.size(), 20u);
        for (size_t i = 0; i < 19; ++i) EXPECT_EQ(error_.further[i].line, i + 3) << i;
        EXPECT_EQ(error_.further.back().line, 0u);
        EXPECT_EQ(error_.further.back().message, unlisted);
    }
    // In the order of the file: a name before an object or an array (with
    // blanks before its colon) is a duplicate before those inside it are.
    for (const auto& [open, close] :
         {std::pair<const char*, const char*>{"{", "}"}, {"[{", "}]"}}) {
        SCOPED_TRACE(open);
        std::string nested = std::string("{\"n\": 1,\n\"n\" \t: ") + open + "\"d\": 0";
        for (int i = 0; i < 20; ++i) nested += ",\n\"d\": 0";
        EXPECT_EQ(Load(nested + close + "}"), "");
        EXPECT_EQ(error_.line, 2u);
        EXPECT_EQ(error_.message, "duplicate name \"n\" in one object");
        ASSERT_EQ(error_.further.size(), 20u);
        EXPECT_EQ(error_.further[0].line, 3u);
        EXPECT_EQ(error_.further.back().message, "1 more duplicate name, not listed");
    }
    // The fixture checks that no library object is left alive.
}

// The text given is read to its end and no further, whatever the buffer
// holds after it.
TEST_F(SettingsFileTest, TextEndsWhereItsViewEnds) {
    const struct {
        std::string buffer;
        size_t length;
        const char* message;  // the start of it; null when the text loads
    } cases[] = {
        {"{\"a\": 1} x", 8, nullptr},
        {"{\"a\": 1}\n//", 10, "syntax error"},  // a lone "/", no comment
        {"{\"a\": 1,}", 8, "syntax error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buffer);
        QxRef<ParamNode> tree;
        const bool loaded = ParseSettings(std::string_view(c.buffer.data(), c.length), "test.json",
                                          factory_.Get(), tree, error_);
        EXPECT_EQ(loaded, c.message == nullptr) << error_.Describe();
        if (c.message) {
            EXPECT_EQ(error_.message.rfind(c.message, 0), 0u) << error_.Describe();
        }
    }
}

TEST_F(SettingsFileTest, MessagesQuoteWholeCharacters) {
    // The parser stops at the first byte of a character of two or three
    // bytes; the quote shows the whole character.
    const ErrorCase cases[] = {
        {"{\"n\":\xC3\xA9}", 1, 6, "last read: '\"n\":\xC3\xA9'"},
        {"{\"n\":\"\xE6\xB5\x8B\"\xE6\xB5\x8B}", 1, 9, "'\"\xE6\xB5\x8B\"\xE6\xB5\x8B'"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(Load(c.json), "");
        EXPECT_EQ(error_.line, c.line);
        EXPECT_EQ(error_.column, c.column);
        EXPECT_NE(error_.message.find(c.message), std::string::npos) << error_.message;
        WString unused;
        EXPECT_TRUE(FromUtf8(error_.message, unused)) << error_.message;
    }
}

TEST_F(SettingsFileTest, LocationsOfMembersAndElements) {
    const std::string json =
        "\xEF\xBB\xBF{\"a\": 1,\n"
        "  \"\xC3\xA9\": {\"b\": [10,\n"
        "     {\"c\": \"x\"}]},\n"
        "  \"t\": {\"$int64\": 5}}\n";
    QxRef<ParamNode> tree;
    SettingsLocations locations;
    ASSERT_TRUE(ParseSettings(json, "test.json", factory_.Get(), tree, error_, &locations))
        << error_.Describe();
    struct Where {
        const char* path;
        size_t line;
        size_t column;
    };
    const Where expected[] = {
        {"a", 1, 2},
        {"\xC3\xA9", 2, 3},
        {"\xC3\xA9\\b", 2, 9},
        {"\xC3\xA9\\b\\0", 2, 15},
        {"\xC3\xA9\\b\\1", 3, 6},
        {"\xC3\xA9\\b\\1\\c", 3, 7},
        {"t", 4, 3},
    };
    for (const Where& where : expected) {
        SCOPED_TRACE(where.path);
        WString path;
        ASSERT_TRUE(FromUtf8(where.path, path));
        const SettingsLocation* found = locations.Find(path);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->line, where.line);
        EXPECT_EQ(found->column, where.column);
    }
    EXPECT_EQ(locations.Find(WTXT("t\\$int64")), nullptr);  // the tag is no member
    EXPECT_EQ(locations.Find(WTXT("b")), nullptr);

    // A filter keeps only the members it wants: here the top node's, and
    // elements by their index.
    tree.Reset();
    SettingsLocations some([](const WString&, const WString& name, size_t depth) {
        return depth == 1 || name == WTXT("1");
    });
    ASSERT_TRUE(ParseSettings(json, "test.json", factory_.Get(), tree, error_, &some));
    EXPECT_NE(some.Find(WTXT("a")), nullptr);
    EXPECT_NE(some.Find(WTXT("t")), nullptr);
    EXPECT_EQ(some.Find(WTXT("\xE9\\b")), nullptr);
    EXPECT_EQ(some.Find(WTXT("\xE9\\b\\0")), nullptr);
    ASSERT_NE(some.Find(WTXT("\xE9\\b\\1")), nullptr);
    EXPECT_EQ(some.Find(WTXT("\xE9\\b\\1"))->line, 3u);
}

#ifdef KORVEL_CAN_FAIL_ALLOCATIONS
TEST_F(SettingsFileTest, RunningOutOfMemoryAnywhereRefusesTheFileWithoutLeaks) {
    const std::string json = R"({"a": [1, "text", {"b": null}], "c": {"$kind5": 3}, "d": "é"})";
    const std::string whole = Load(json);
    ASSERT_NE(whole, "");
    bool reachedTheEnd = false;
    for (int nth = 1; !reachedTheEnd; ++nth) {
        SCOPED_TRACE(nth);
        QxRef<ParamNode> tree;
        SettingsLocations locations;
        FailAnyAllocation(nth);
        const bool read =
            ParseSettings(json, "test.json", factory_.Get(), tree, error_, &locations);
        reachedTheEnd = DisarmAnyAllocation();
        if (read) {
            EXPECT_TRUE(reachedTheEnd) << "a failed allocation went unnoticed";
            EXPECT_EQ(DescribeNode(tree.Get()), whole);
        } else {
            EXPECT_FALSE(tree);
            EXPECT_EQ(error_.Describe(), "test.json: not enough memory to read the settings file");
        }
    }
    // The fixture checks that no library object is left alive.
}
#endif

TEST_F(SettingsFileTest, RefusalLateInAFileLeavesNothingBehind) {
    std::string json = "{\"list\": [";
    for (int i = 0; i < 1000; ++i) json += "{\"n\": " + std::to_string(i) + ", \"s\": \"x\"},";
    json += "{\"n\": 1.5}]}";
    EXPECT_EQ(Load(json), "");
    EXPECT_NE(error_.message.find("fraction"), std::string::npos) << error_.Describe();
}

TEST_F(SettingsFileTest, DescribeNamesFileLineAndColumn) {
    EXPECT_EQ(Load("{\n \"a\": 1.5}"), "");
    EXPECT_EQ(
        error_.Describe(),
        "test.json:2:7: number 1.5 has a fraction or an exponent: settings hold integers only");

    QxRef<ParamNode> tree;
    EXPECT_FALSE(LoadSettingsFile("no/such/file.json", factory_.Get(), tree, error_));
    EXPECT_EQ(error_.line, 0u);
    EXPECT_EQ(error_.Describe().rfind("no/such/file.json: cannot read the settings file: ", 0), 0u)
        << error_.Describe();
}

}  // namespace
