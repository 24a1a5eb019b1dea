// The diagnostic printout of a tree on standard output.
#include <cstdio>
#include <sstream>
#include <string>

#include "tests/params/param_tree_test.h"

namespace {

// A dump has two outlets: the wide stream passed in and the standard output of the process.
// StandardOutputOf runs a dump and separates the two, so that a test can check what went to each
// and that the other stayed empty.
class DumpTest : public ParamTreeTest {
  protected:
    // What the dump of the helper wrote to standard output, and in *streamed
    // what it wrote to the stream it was given.
    static std::string StandardOutputOf(ParamHelper& helper, std::wstring* streamed) {
        std::wostringstream stream;
        // Capturing has to begin before the dump and end right after it, since GoogleTest allows
        // one capture of standard output at a time.
        testing::internal::CaptureStdout();
        DumpParamHelper(stream, helper);
        const std::string written = testing::internal::GetCapturedStdout();
        *streamed = stream.str();
        return written;
    }
};

// A default-constructed helper has no node to print, so only the note appears, and it goes to the
// given stream where the members of a tree would go to standard output.
TEST_F(DumpTest, HelperWithoutNodeWritesTheNoteToTheStreamOnly) {
    ParamHelper withoutNode;
    std::wstring streamed;
    EXPECT_EQ(StandardOutputOf(withoutNode, &streamed), "");
    EXPECT_EQ(streamed, L"Not assign !\n");
}

TEST_F(DumpTest, EmptyNodeWritesNothing) {
    std::wstring streamed;
    EXPECT_EQ(StandardOutputOf(Helper(), &streamed), "");
    EXPECT_EQ(streamed, L"");
}

// The member of "n" follows the line of its node, one tab further in.
TEST_F(DumpTest, WritesOneLinePerMemberWithNestedNodesBelowTheirLine) {
    AddInt(Root(), WTXT("a"), 5);
    AddBool(Root(), WTXT("b"), true);
    AddString(AddNode(Root(), WTXT("n")), WTXT("s"), WTXT("x"));
    std::wstring streamed;
    EXPECT_EQ(StandardOutputOf(Helper(), &streamed),
              "int: name:a,value:5\n"
              "bool: name:b,value: true\n"
              "[n]\n"
              "\tstr: name:s,value:x\n");
    EXPECT_EQ(streamed, L"");
}

// "l" and "k" each write their one tab but no text and no line end, so the line of "t" starts with
// 1 + 1 + 1 = 3 tabs. The array shows its name alone, without its two elements, and an empty name
// or text leaves nothing after its colon.
TEST_F(DumpTest, WritesEachKindAndLeavesOnlyTheIndentationForKindsItSkips) {
    AddEmpty(Root(), WTXT("e"));
    AddBool(Root(), WTXT("f"), false);
    AddInt(Root(), WTXT("m"), -12);
    AddIntArray(Root(), WTXT("arr"), 2);
    ParamNode* deep = AddNode(Root(), WTXT("deep"));
    AddInt64(deep, WTXT("l"), 1);
    AddKind5(deep, WTXT("k"), 2);
    AddString(deep, WTXT("t"), WTXT(""));
    ParamNode* inner = AddNode(deep, WTXT("inner"));
    AddInt(inner, WTXT("x"), 1);
    AddNode(inner, WTXT("void"));
    AddString(Root(), WTXT(""), WTXT("v"));
    std::wstring streamed;
    EXPECT_EQ(StandardOutputOf(Helper(), &streamed),
              "empty\n"
              "bool: name:f,value: false\n"
              "int: name:m,value:-12\n"
              "<arr>\n"
              "[deep]\n"
              "\t\t\tstr: name:t,value:\n"  // the 64-bit and kind-5 members leave their tabs
              "\t[inner]\n"
              "\t\tint: name:x,value:1\n"
              "\t\t[void]\n"
              "str: name:,value:v\n");
}

TEST_F(DumpTest, DumpParamNodeIndentsByItsDepth) {
    AddInt(Root(), WTXT("z"), 0);
    testing::internal::CaptureStdout();
    // Depths count from 1 and the indentation is one tab less than the depth: 3 gives two tabs, 1
    // gives none.
    DumpParamNode(3, Root());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\t\tint: name:z,value:0\n");
}

TEST_F(DumpTest, NarrowOutputAfterTheDumpIsKept) {
    AddInt(Root(), WTXT("z"), 0);
    testing::internal::CaptureStdout();
    DumpParamNode(1, Root());
    // A C stream becomes wide or narrow with its first use, and narrow output to a wide one may
    // fail. The printf would be lost if the dump left standard output wide.
    std::printf("after\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "int: name:z,value:0\nafter\n");
}

#ifndef _WIN32
// Off Windows the text goes out as UTF-8.
TEST_F(DumpTest, WritesNamesAndTextsAsUtf8) {
    // The characters take 2, 3 and 4 bytes in UTF-8, so each of the longer encoded forms is
    // covered.
    AddString(Root(), WTXT("\u00e4"), WTXT("\u20ac\U0001F600"));
    std::wstring streamed;
    EXPECT_EQ(StandardOutputOf(Helper(), &streamed),
              "str: name:\xc3\xa4,value:\xe2\x82\xac\xf0\x9f\x98\x80\n");
}
#endif

}  // namespace
