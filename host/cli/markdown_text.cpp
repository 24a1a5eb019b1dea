/*
 * Reads a small subset of Markdown and lays it out as plain text for a terminal. TerminalText
 * drives the work: ParseMarkdown cuts the text into blocks, ParseInline cuts a block's text into
 * spans, and Wrapped or TableText fills the lines. Blanks inside code spans travel as kFixedBlank
 * from InlineText on, and whoever writes the final text has to turn them back. MarkdownSection
 * works apart from this on the raw lines, cutting one section out of a page as Markdown. Nothing
 * is kept between calls.
 */
#include "host/cli/markdown_text.h"

#include <algorithm>
#include <numeric>
#include <sstream>

namespace {

// A carriage return at a line's end is dropped, so files with Windows line endings parse alike. A
// final line break does not add an empty line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Searching backwards from position 0 can match at the start alone, so the rest of a long line is
// not scanned.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool Blank(const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The level of a heading line ("## Text"), or 0.
int HeadingLevel(const std::string& line) {
    const size_t hashes = line.find_first_not_of('#');
    // "## Text" gives 2, while "##Text" and seven hashes give 0. An empty line or one of hashes
    // alone yields npos, which is above 6, so line[hashes] is not read for it.
    if (hashes == 0 || hashes > 6 || hashes == std::string::npos || line[hashes] != ' ') return 0;
    return static_cast<int>(hashes);
}

// Text after the backticks, such as a language name, is allowed, and the closing fence is
// recognised by the same test. An indented fence does not count.
bool IsFence(const std::string& line) {
    return StartsWith(line, "```");
}

bool IsItem(const std::string& line) {
    return StartsWith(line, "- ");
}

bool IsTableRow(const std::string& line) {
    return StartsWith(line, "|");
}

// Whether a line ends the paragraph before it without a blank line.
bool StartsBlock(const std::string& line) {
    return HeadingLevel(line) || IsFence(line) || IsItem(line) || IsTableRow(line);
}

// The cells of "| a | `b|c` | d |": split at the bars outside code spans;
// a bar escaped by a backslash is a bar, in code spans too.
std::vector<std::string> TableCells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    bool inCode = false;
    // Starts at 1 to step over the bar that opens the row, which IsTableRow has already seen.
    for (size_t i = 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '`') inCode = !inCode;
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (c == '|' && !inCode) {
            cells.push_back(Trimmed(cell));
            cell.clear();
        } else {
            cell += c;
        }
    }
    // After a closing bar nothing but blanks is left, which adds no cell; a row without that bar
    // gets its last cell here.
    if (!Trimmed(cell).empty()) cells.push_back(Trimmed(cell));
    return cells;
}

// Matches the row under the header, like "|---|:-:|". One empty cell is enough to make it an
// ordinary row.
bool IsSeparatorRow(const std::vector<std::string>& cells) {
    return std::all_of(cells.begin(), cells.end(), [](const std::string& cell) {
        return !cell.empty() && cell.find_first_not_of(":-") == std::string::npos;
    });
}

// ----- Terminal text -----

constexpr size_t kWidth = 78;
// Code spans keep their blanks: they stand as this byte while lines wrap.
constexpr char kFixedBlank = '\x1f';

// Columns on a terminal: one per character of UTF-8.
size_t DisplayWidth(const std::string& text) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a two-byte "é"
    // takes one column.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string InlineText(const std::string& text, bool quoteCode) {
    const std::vector<InlineSpan> spans = ParseInline(text);
    // Quotes set code apart from the words around it. Text that is one code span needs none: a
    // cell of just `x` shows as x, but "use `x`" becomes use 'x'.
    if (spans.size() == 1 && spans[0].kind == InlineSpan::Kind::kCode) quoteCode = false;
    std::string out;
    for (const InlineSpan& span : spans) {
        if (span.kind != InlineSpan::Kind::kCode) {
            out += span.text;
            continue;
        }
        std::string code = span.text;
        // Wrapped splits at whitespace, which would break code apart and squeeze its runs of
        // blanks. This byte is no whitespace to the stream, so the code stays one word.
        std::replace(code.begin(), code.end(), ' ', kFixedBlank);
        out += quoteCode ? "'" + code + "'" : code;
    }
    return out;
}

// Text filled into lines of at most width columns (a longer word stands
// alone), the first starting with first, the others with next.
std::string Wrapped(const std::string& text, size_t width, const std::string& first,
                    const std::string& next) {
    std::string out;
    std::string line = first;
    bool lineHasWord = false;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        // The first word of a line goes in unchecked, so an overlong word cannot cause a break in
        // front of itself. With 70 columns used and a width of 78, a word of 7 still fits (70 + 1
        // + 7) and one of 8 moves to the next line.
        if (lineHasWord && DisplayWidth(line) + 1 + DisplayWidth(word) > width) {
            out += line + "\n";
            line = next;
            lineHasWord = false;
        }
        if (lineHasWord) line += ' ';
        line += word;
        lineHasWord = true;
    }
    out += line + "\n";
    // Runs over the whole output, so blanks held in the first and next prefixes, such as table
    // cells, are restored as well.
    std::replace(out.begin(), out.end(), kFixedBlank, ' ');
    return out;
}

std::string Padded(const std::string& text, size_t width) {
    const size_t shown = DisplayWidth(text);
    // Text wider than width is kept whole; the test also stops the unsigned subtraction from
    // wrapping round.
    return text + std::string(width > shown ? width - shown : 0, ' ');
}

// Wider leading columns than this leave the last one too narrow to read:
// such a table is written one row after the other instead.
constexpr size_t kLeadingColumnsWidth = 40;

// Takes the first row as the header. The last column is the one that wraps; the others keep their
// full width, unless they take too much room and the table is written row by row.
std::string TableText(const std::vector<std::vector<std::string>>& rows) {
    size_t columns = 0;
    for (const auto& row : rows) columns = std::max(columns, row.size());
    std::vector<std::vector<std::string>> cells;
    for (const auto& row : rows) {
        // Rows shorter than the widest are filled up with empty cells, so the loops below can
        // index any column.
        std::vector<std::string> shown(columns);
        for (size_t c = 0; c < row.size(); ++c) shown[c] = InlineText(row[c], true);
        cells.push_back(shown);
    }
    std::vector<size_t> widths(columns, 0);
    for (const auto& row : cells)
        for (size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));

    std::string out;
    // The columns before the last with two blanks after each: widths 6, 10 and 30 give 6 + 10 + 4
    // = 20, where the last column starts.
    const size_t leading =
        std::accumulate(widths.begin(), widths.end() - 1, size_t(0)) + 2 * (columns - 1);
    if (columns < 2 || leading > kLeadingColumnsWidth) {
        // Each row: its first cell, then the others under the header's names.
        for (size_t r = 1; r < cells.size(); ++r) {
            if (r > 1) out += "\n";
            out += Wrapped(cells[r][0], kWidth, "", "  ");
            for (size_t c = 1; c < columns; ++c)
                out += Wrapped(cells[r][c], kWidth, "  " + cells[0][c] + ": ", "    ");
        }
        return out;
    }
    const std::string indent(leading, ' ');
    for (size_t r = 0; r < cells.size(); ++r) {
        std::string start;
        for (size_t c = 0; c + 1 < columns; ++c) start += Padded(cells[r][c], widths[c] + 2);
        // The padded cells serve as the first prefix, and wrapped lines of the last cell are
        // indented by leading, so they line up under its start.
        out += Wrapped(cells[r][columns - 1], kWidth, start, indent);
        // The dashes are as long as the header's text, not the column: a header of 4 in a column
        // of 8 gets 4 dashes and 6 blanks. The width is a maximum that includes the header, so the
        // subtraction cannot go below zero.
        if (r == 0) {
            std::string rule;
            for (size_t c = 0; c < columns; ++c)
                rule +=
                    std::string(DisplayWidth(cells[0][c]), '-') +
                    (c + 1 < columns ? std::string(widths[c] + 2 - DisplayWidth(cells[0][c]), ' ')
                                     : std::string());
            out += rule + "\n";
        }
    }
    return out;
}

}  // namespace

// The branches are tried in order and each moves i forward, which is what ends the loop. Lines
// that fit no other kind become an item or a paragraph.
std::vector<MarkdownBlock> ParseMarkdown(const std::string& text) {
    using Kind = MarkdownBlock::Kind;
    const std::vector<std::string> lines = SplitLines(text);
    std::vector<MarkdownBlock> blocks;
    size_t i = 0;
    while (i < lines.size()) {
        const std::string& line = lines[i];
        if (Blank(line)) {
            ++i;
        } else if (const int level = HeadingLevel(line)) {
            blocks.push_back({Kind::kHeading, level, {Trimmed(line.substr(level))}, {}});
            ++i;
        } else if (IsFence(line)) {
            MarkdownBlock code{Kind::kCode, 0, {}, {}};
            // Lines inside the fence are taken as they are, even if they look like headings or
            // tables. A fence left open runs to the end of the text.
            for (++i; i < lines.size() && !IsFence(lines[i]); ++i) code.lines.push_back(lines[i]);
            ++i;  // the closing fence
            blocks.push_back(code);
        } else if (StartsWith(line, "    ")) {
            MarkdownBlock code{Kind::kCode, 0, {}, {}};
            // Blank lines inside indented code do not end it; those at its end are removed again
            // below. Four blanks are cut off, so deeper indentation survives: six blanks leave
            // two.
            for (; i < lines.size() && (StartsWith(lines[i], "    ") || Blank(lines[i])); ++i)
                code.lines.push_back(Blank(lines[i]) ? std::string() : lines[i].substr(4));
            while (!code.lines.empty() && code.lines.back().empty()) code.lines.pop_back();
            blocks.push_back(code);
        } else if (IsTableRow(line)) {
            MarkdownBlock table{Kind::kTable, 0, {}, {}};
            for (; i < lines.size() && IsTableRow(lines[i]); ++i) {
                std::vector<std::string> cells = TableCells(lines[i]);
                // The separator row is dropped, which leaves the header as the first row, where
                // TableText expects it.
                if (!IsSeparatorRow(cells)) table.rows.push_back(cells);
            }
            blocks.push_back(table);
        } else {
            const bool item = IsItem(line);
            std::string joined = Trimmed(item ? line.substr(2) : line);
            // Following lines join with one blank until a blank line or a new block. An indented
            // line is no new block here, so the continuation of an item stays with it instead of
            // becoming code.
            for (++i; i < lines.size() && !Blank(lines[i]) && !StartsBlock(lines[i]); ++i)
                joined += " " + Trimmed(lines[i]);
            blocks.push_back({item ? Kind::kItem : Kind::kParagraph, 0, {joined}, {}});
        }
    }
    return blocks;
}

// Answers the heading's line and all up to the next heading of the same or a higher rank: with "##
// A", "### B", "## C", the section of A holds the first two. A heading that is not found gives an
// empty string.
std::string MarkdownSection(const std::string& page, const std::string& heading) {
    const std::vector<std::string> lines = SplitLines(page);
    std::string section;
    int level = 0;
    bool inFence = false;
    for (const std::string& line : lines) {
        if (IsFence(line)) inFence = !inFence;
        // Inside a fence a line such as "# note" is code, and must neither start nor end a
        // section.
        const int lineLevel = inFence ? 0 : HeadingLevel(line);
        if (level == 0) {
            // A level of 0 means the heading is still being looked for, so the first match wins.
            if (lineLevel && Trimmed(line.substr(lineLevel)) == heading) level = lineLevel;
        } else if (lineLevel && lineLevel <= level) {
            break;
        }
        if (level) section += line + "\n";
    }
    return section;
}

// Markers without a partner stay in the text as plain characters, so no input is refused.
std::vector<InlineSpan> ParseInline(const std::string& text) {
    using Kind = InlineSpan::Kind;
    std::vector<InlineSpan> spans;
    auto plain = [&](const std::string& piece) {
        if (piece.empty()) return;
        // Plain text arrives in pieces, since the scan stops at each marker character: "a*b" comes
        // as "a" and "*b" and is joined into one span.
        if (!spans.empty() && spans.back().kind == Kind::kPlain)
            spans.back().text += piece;
        else
            spans.push_back({Kind::kPlain, piece});
    };
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '`') {
            const size_t ticks = text.find_first_not_of('`', i) == std::string::npos
                                     ? text.size() - i
                                     : text.find_first_not_of('`', i) - i;
            const std::string fence(ticks, '`');
            // The closing run has exactly as many backticks.
            size_t close = text.find(fence, i + ticks);
            // A longer run is skipped whole: in "`a``b`" the two backticks in the middle do not
            // close the span, whose code is a``b.
            while (close != std::string::npos && close + ticks < text.size() &&
                   text[close + ticks] == '`')
                close = text.find(fence, text.find_first_not_of('`', close));
            if (close == std::string::npos) {
                plain(text.substr(i));
                break;
            }
            std::string code = text.substr(i + ticks, close - i - ticks);
            // One blank on each side is dropped, which lets code begin or end with a backtick: "``
            // `x` ``" gives `x`. Code made of blanks alone is left as it is.
            if (code.size() > 2 && code.front() == ' ' && code.back() == ' ' && !Blank(code))
                code = code.substr(1, code.size() - 2);
            spans.push_back({Kind::kCode, code});
            i = close + ticks;
        } else if (text.compare(i, 2, "**") == 0 && text.find("**", i + 2) != std::string::npos) {
            const size_t close = text.find("**", i + 2);
            spans.push_back({Kind::kStrong, text.substr(i + 2, close - i - 2)});
            i = close + 2;
        } else {
            // Searching from i + 1 takes at least the character at i, so a lone "*" cannot hold
            // the loop in place.
            const size_t next = text.find_first_of("`*", i + 1);
            const size_t end = next == std::string::npos ? text.size() : next;
            plain(text.substr(i, end - i));
            i = end;
        }
    }
    return spans;
}

// Puts an empty line between blocks, and gives each kind its own prefix and wrapping.
std::string TerminalText(const std::string& markdown) {
    using Kind = MarkdownBlock::Kind;
    std::string out;
    Kind previous = Kind::kParagraph;
    for (const MarkdownBlock& block : ParseMarkdown(markdown)) {
        // The items of one list stand together.
        if (!out.empty() && !(block.kind == Kind::kItem && previous == Kind::kItem)) out += "\n";
        previous = block.kind;
        switch (block.kind) {
            case Kind::kHeading: {
                std::string title = InlineText(block.lines[0], false);
                // Headings do not pass through Wrapped, so the held blanks are turned back here.
                // The underline is as wide as the title, with "=" for levels 1 and 2 and "-" for
                // deeper ones.
                std::replace(title.begin(), title.end(), kFixedBlank, ' ');
                out += title + "\n" +
                       std::string(DisplayWidth(title), block.level <= 2 ? '=' : '-') + "\n";
                break;
            }
            case Kind::kParagraph:
                out += Wrapped(InlineText(block.lines[0], true), kWidth, "", "");
                break;
            case Kind::kItem:
                out += Wrapped(InlineText(block.lines[0], true), kWidth, "- ", "  ");
                break;
            case Kind::kTable:
                out += TableText(block.rows);
                break;
            case Kind::kCode:
                // Code is indented but not wrapped, so long lines run past kWidth and can still be
                // copied whole.
                for (const std::string& line : block.lines)
                    out += line.empty() ? "\n" : "    " + line + "\n";
                break;
        }
    }
    return out;
}
