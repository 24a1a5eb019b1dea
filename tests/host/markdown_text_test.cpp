// The README's Markdown as the tool shows it on a terminal.
#include "host/cli/markdown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One document covers inline marks, wrapping, tables, lists and code blocks, so their spacing
// against each other is pinned too.
TEST(MarkdownText, TerminalText) {
    // A span loses one space at each end only when both ends have one: ` d ` becomes 'd', while
    // `*.msi ` keeps its trailing space. A lone backtick inside double ones is text, and one that
    // nothing closes stays. The two runs of x differ by one character, which puts " y" just past
    // the width in the first and just within it in the second.
    const std::string markdown =
        "## The `* ?` language\n"
        "\n"
        "A name falls under a list when it matches `*.msi ` or\n"
        "**any** mask; ``a`b`` is one span, `` `c` `` and ` d ` others, and `open stays.\n"
        "\n"
        "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx y\n"
        "\n"
        "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx y\n"
        "\n"
        "| element | matches |\n"
        "|---|---|\n"
        "| `*` | any run of code units, the empty run included, and words enough to wrap "
        "the column |\n"
        "| `a\\|b` | `x|y` |\n"
        "\n"
        "- `one`\n"
        "  item\n"
        "- two\n"
        "\n"
        "```console\n"
        "$ korvel match a '*'\n"
        "\n"
        "1\n"
        "```\n"
        "\n"
        "    indented\n"
        "### Below\n";
    // Code spans get quotes in paragraphs and list items but stand bare in headings and table
    // cells. The wrapped cell continues under its column: "element" is 7 wide and the gap 2, hence
    // 9 spaces. Neither the escaped nor the bare pipe inside a span splits a cell.
    EXPECT_EQ(TerminalText(markdown),
              "The * ? language\n"
              "================\n"
              "\n"
              "A name falls under a list when it matches '*.msi ' or any mask; 'a`b' is one\n"
              "span, '`c`' and 'd' others, and `open stays.\n"
              "\n"
              "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n"
              "y\n"
              "\n"
              "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx y\n"
              "\n"
              "element  matches\n"
              "-------  -------\n"
              "*        any run of code units, the empty run included, and words enough to\n"
              "         wrap the column\n"
              "a|b      x|y\n"
              "\n"
              "- 'one' item\n"
              "- two\n"
              "\n"
              "    $ korvel match a '*'\n"
              "\n"
              "    1\n"
              "\n"
              "    indented\n"
              "\n"
              "Below\n"
              "-----\n");
}

// A table whose leading columns leave too little room is written row by row.
TEST(MarkdownText, WideTableRowByRow) {
    // The first three columns need 4, 6 and 50 characters, 66 with their two-space gaps, which
    // leaves the last one almost nothing.
    const std::string markdown =
        "| code | module | raised by | meaning |\n"
        "|---|---|---|---|\n"
        "| 1041 | QXPAR | parameter helper, the plug-in's settings callbacks | a path |\n";
    EXPECT_EQ(TerminalText(markdown),
              "1041\n"
              "  module: QXPAR\n"
              "  raised by: parameter helper, the plug-in's settings callbacks\n"
              "  meaning: a path\n");
}

// A section comes back as raw Markdown with its heading line, up to the next heading of the same
// or a higher level.
TEST(MarkdownText, Section) {
    const std::string page =
        "# Top\n"
        "## First\n"
        "text\n"
        "```sh\n"
        "## not a heading\n"
        "```\n"
        "### Inner\n"
        "inner\n"
        "## Second\n"
        "second\n";
    EXPECT_EQ(MarkdownSection(page, "First"),
              "## First\ntext\n```sh\n## not a heading\n```\n### Inner\ninner\n");
    EXPECT_EQ(MarkdownSection(page, "Inner"), "### Inner\ninner\n");
    EXPECT_EQ(MarkdownSection(page, "Second"), "## Second\nsecond\n");
    // A title found only inside a fence gives the same empty string as one that is absent.
    EXPECT_EQ(MarkdownSection(page, "not a heading"), "");
    EXPECT_EQ(MarkdownSection(page, "Missing"), "");
}

}  // namespace
