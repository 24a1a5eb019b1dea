// The README's Markdown as the tool shows it: read into blocks, and written
// as terminal text (`korvel help masks`). The manual page writes the same
// blocks as roff. Only the Markdown the README uses is known: headings,
// paragraphs, "- " lists, pipe tables, fenced and indented code, and inline
// code spans and **strong** text.
#pragma once

#include <string>
#include <vector>

struct MarkdownBlock {
    enum class Kind { kHeading, kParagraph, kItem, kTable, kCode };
    Kind kind;
    int level = 0;  // of a heading: the count of '#'
    // A heading's text, a paragraph's or item's text joined into one line,
    // or a code block's lines. Inline markup is kept.
    std::vector<std::string> lines;
    // A table's rows, the header first, each cell trimmed; no separator row.
    std::vector<std::vector<std::string>> rows;
};

std::vector<MarkdownBlock> ParseMarkdown(const std::string& text);

// The part of page under the heading whose text is heading (of any level),
// the heading line included, up to the next heading of the same or a higher
// level. Empty when there is no such heading.
std::string MarkdownSection(const std::string& page, const std::string& heading);

// A piece of inline text: plain, a code span, or strong text.
struct InlineSpan {
    enum class Kind { kPlain, kCode, kStrong };
    Kind kind;
    std::string text;
};
std::vector<InlineSpan> ParseInline(const std::string& text);

// The blocks as text for a terminal of 80 columns: headings underlined,
// paragraphs and items wrapped, tables in aligned columns, code indented,
// code spans in single quotes (bare when one fills a table cell).
std::string TerminalText(const std::string& markdown);
