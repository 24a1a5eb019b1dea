/*
 * Builds two strings from shared tables: a roff manual page and a bash completion script. For the
 * page, README sections are parsed into blocks, picked by kind and position, and turned into roff,
 * while command rows and lint codes supply their own entries; a part the README lacks throws, so
 * no partial page comes back. For the script, a fixed shell function walks the command line, and
 * four small lookup functions generated from the command table tell it what each command's flags
 * and operands take.
 */
#include "host/cli/reference_pages.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "host/analysis/lint_codes.h"
#include "host/cli/command_table.h"
#include "host/cli/markdown_text.h"

namespace {

using Kind = MarkdownBlock::Kind;

// ----- The manual page -----

// Text as roff reads it: backslashes stand as \e, and dashes stay minus
// signs (not hyphens) in code and where they begin a word, as in --json.
std::string RoffEscaped(const std::string& text, bool code) {
    std::string out;
    // Starts as a space so that a dash at the very start counts as beginning a word. In "--json"
    // both dashes follow a character that is not alphanumeric and become \-, while the one in
    // "plug-in" follows a letter and stays a plain hyphen.
    char previous = ' ';
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-' && (code || !std::isalnum(static_cast<unsigned char>(previous))))
            out += "\\-";
        else
            out += c;
        previous = c;
    }
    return out;
}

// A line of text, never taken for a request.
std::string RoffLine(const std::string& text) {
    // Roff takes a line that starts with a dot or an apostrophe as a request; \& has no width and
    // only moves that character off the start. It must be added after RoffEscaped, which would
    // turn its backslash into \e. Only the first character is looked at, so text has to be a
    // single line.
    if (!text.empty() && (text[0] == '.' || text[0] == '\'')) return "\\&" + text + "\n";
    return text + "\n";
}

// Code and strong spans both come out bold; they differ only in that every dash of a code span
// becomes a minus sign. The font changes are added around text that is already escaped, so their
// own backslashes survive.
std::string RoffInline(const std::string& markdown) {
    std::string out;
    for (const InlineSpan& span : ParseInline(markdown)) {
        if (span.kind == InlineSpan::Kind::kPlain)
            out += RoffEscaped(span.text, false);
        else
            out += "\\fB" + RoffEscaped(span.text, span.kind == InlineSpan::Kind::kCode) + "\\fR";
    }
    return out;
}

// Between .nf and .fi roff keeps the line breaks as they are, and .RS and .RE indent the block and
// undo it. Lines still go through RoffLine, because a code line beginning with a dot would be read
// as a request even here.
std::string RoffCode(const std::vector<std::string>& lines) {
    std::string out = ".PP\n.RS 4\n.nf\n";
    for (const std::string& line : lines) out += RoffLine(RoffEscaped(line, true));
    return out + ".fi\n.RE\n";
}

// Markdown blocks as roff; headings become subsections. A table is a list
// tagged by its first column; further columns follow under their names.
std::string RoffBlocks(const std::vector<MarkdownBlock>& blocks) {
    std::string out;
    for (const MarkdownBlock& block : blocks) {
        switch (block.kind) {
            case Kind::kHeading:
                out += ".SS " + RoffInline(block.lines[0]) + "\n";
                break;
            case Kind::kParagraph:
                out += ".PP\n" + RoffLine(RoffInline(block.lines[0]));
                break;
            case Kind::kItem:
                out += ".IP \\(bu 2\n" + RoffLine(RoffInline(block.lines[0]));
                break;
            case Kind::kTable:
                // Row 0 is the header, so entries begin at row 1; a table with only a header
                // writes nothing.
                for (size_t r = 1; r < block.rows.size(); ++r) {
                    const std::vector<std::string>& row = block.rows[r];
                    out += ".TP\n" + RoffLine(RoffInline(row[0]));
                    std::string body;
                    for (size_t c = 1; c < row.size(); ++c) {
                        // Column names are needed only when more than one column follows the tag.
                        // A row a, b under X, Y has the body "b"; a row a, b, c under X, Y, Z has
                        // "Y: b; Z: c". The header is indexed by the row's own column, so no row
                        // may be wider than the header.
                        if (row.size() > 2)
                            body += (c > 1 ? "; " : "") + RoffInline(block.rows[0][c]) + ": ";
                        body += RoffInline(row[c]);
                    }
                    out += RoffLine(body);
                }
                break;
            case Kind::kCode:
                out += RoffCode(block.lines);
                break;
        }
    }
    return out;
}

// The README's blocks under a heading, without the heading itself.
std::vector<MarkdownBlock> SectionBlocks(const std::string& readme, const std::string& heading) {
    std::vector<MarkdownBlock> blocks = ParseMarkdown(MarkdownSection(readme, heading));
    // The heading must match the README's text with its inline markup, backticks included.
    // Renaming a section in the README therefore ends here until the name in ManualPage is changed
    // too.
    if (blocks.empty()) throw std::runtime_error("the README has no section \"" + heading + "\"");
    // The section's text begins with its heading line, so the first block is the heading; the page
    // writes its own .SH title in its place. Deeper headings inside the section stay.
    blocks.erase(blocks.begin());
    return blocks;
}

// The blocks of a kind in a README section, the nth of them or all (n < 0).
std::vector<MarkdownBlock> Pick(const std::string& readme, const std::string& heading, Kind kind,
                                int n = -1) {
    std::vector<MarkdownBlock> picked;
    int seen = 0;
    // The position n counts from 0 and only among blocks of the wanted kind: seen advances after
    // the kind has matched. For a paragraph, a code block, a paragraph and a code block, kCode
    // with n = 1 picks the last one. Blocks under deeper headings of the section are counted too.
    for (const MarkdownBlock& block : SectionBlocks(readme, heading))
        if (block.kind == kind && (n < 0 || seen++ == n)) picked.push_back(block);
    if (picked.empty())
        throw std::runtime_error("the README's section \"" + heading + "\" lacks what the " +
                                 "manual page takes from it");
    return picked;
}

// Text of the tool's own (help texts) as roff paragraphs: blank lines
// separate them.
std::string RoffText(const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    bool paragraph = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) {
            paragraph = false;
            continue;
        }
        // The first paragraph gets no macro, since the callers have just written .PP or .IP for
        // it; later ones each begin with .IP. "a", a blank line and "b" give a, .IP, b, and
        // several blank lines in a row still make one break.
        if (!paragraph) out += out.empty() ? "" : ".IP\n";
        paragraph = true;
        out += RoffLine(RoffEscaped(line, false));
    }
    return out;
}

std::string Bold(const std::string& text) {
    return "\\fB" + RoffEscaped(text, true) + "\\fR";
}

}  // namespace

// Sections are appended in the order they are read. Those taken from the README are named by
// heading, kind and position, so this function and the README's layout have to change together.
std::string ManualPage(const std::string& readme, const std::string& version) {
    // Not hyphenated, not justified: the page holds many code words.
    std::string page =
        ".TH KORVEL 1 \"\" \"korvel " + version + "\" \"User Commands\"\n.nh\n.ad l\n";
    page +=
        ".SH NAME\n"
        "korvel \\- check a KORVEL plug-in and its settings as the mail-scanning host loads "
        "them\n";

    page += ".SH SYNOPSIS\n";
    for (const char* usage : kToolUsage) page += ".PP\n" + RoffLine(Bold(usage));

    page += ".SH DESCRIPTION\n.PP\n" + RoffText(kToolDescription);
    page += RoffBlocks(Pick(readme, "The `korvel` tool", Kind::kParagraph, 0));

    page += ".SH COMMANDS\n";
    for (const CommandRow& row : CommandTable()) {
        // A copy, because the table's text is changed for the page: "check a file" becomes "Check
        // a file."
        std::string summary = row.summary;
        summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
        page +=
            ".TP\n" + RoffLine(Bold(UsageOf(row))) + RoffLine(RoffEscaped(summary + ".", false));
        // .IP without a tag keeps the details at the indentation of the summary above, under the
        // same .TP entry. A row with empty details gets no paragraph at all.
        if (*row.details) page += ".IP\n" + RoffText(row.details);
    }

    page += ".SH OPTIONS\n" + RoffBlocks(Pick(readme, "The `korvel` tool", Kind::kTable, 0));
    page += ".SH EXIT STATUS\n" + RoffBlocks(Pick(readme, "Text and exit status", Kind::kItem));
    page += ".SH ENVIRONMENT\n" + RoffBlocks(Pick(readme, "Environment", Kind::kTable, 0));
    page +=
        ".SH FILES\n.PP\nBelow the installation's folder (\\fB/usr\\fR for the Debian package):\n" +
        RoffBlocks(Pick(readme, "Installation", Kind::kItem));
    // Position 1 is the second code block of each section. Adding a code block earlier in one of
    // them shifts the choice without an error, as long as a second block exists.
    page += ".SH EXAMPLES\n" + RoffBlocks(Pick(readme, "Quick start", Kind::kCode, 1)) +
            RoffBlocks(Pick(readme, "The `korvel` tool", Kind::kCode, 1));
    page += ".SH MASKS\n" + RoffBlocks(SectionBlocks(readme, "The mask language"));
    page += ".SH ERRORS\n" + RoffBlocks(SectionBlocks(readme, "Error codes"));
    page +=
        ".SH \"LINT CODES\"\n.PP\n\\fBkorvel help lint CODE\\fR explains a code with an example.\n";
    // .TP takes the next line as its tag. That line is meant as a request here, .B with the code,
    // so it does not go through RoffLine; the description after it does.
    for (const LintCode& code : LintCodeTable())
        page += ".TP\n.B " + RoffEscaped(code.code, false) + "\n" +
                RoffLine(std::string("(") + SeverityName(code.severity) + ") " +
                         RoffEscaped(code.summary, false));
    page +=
        ".SH SEE ALSO\n"
        ".PP\n"
        "The README, \\fB/usr/share/doc/korvel/README.md\\fR, for settings files, \\fBlint\\fR's "
        "findings and the plug-in's entry points; the host guide, "
        "\\fB/usr/share/doc/korvel/host-guide.md\\fR, for writing a host; "
        "the example settings, \\fB/usr/share/doc/korvel/examples/settings.json\\fR.\n";
    return page;
}

namespace {

// ----- The bash completion -----

// Words that name a file: what a value or an operand called so holds (OLD
// and NEW: the two settings files that diff compares).
bool NamesFile(const std::string& word) {
    return word == "FILE" || word == "PATH" || word == "OLD" || word == "NEW";
}

// How a flag's value is completed: "file", the words of a value written as
// its choices ("0|1" offers 0 and 1), or nothing.
std::string ValueCompletion(const std::string& value) {
    // The word "file" is a marker that the script compares with, not a choice to offer. An empty
    // result means that the flag gets no entry in _korvel_flag_value.
    if (NamesFile(value)) return "file";
    if (value.find('|') == std::string::npos) return std::string();
    std::string words = value;
    std::replace(words.begin(), words.end(), '|', ' ');
    return words;
}

std::string Words(const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

// A bash case pattern of words, "a|b|c"; a pattern that matches nothing
// when there are none.
std::string Pattern(const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : "|") + word;
    // An empty pattern would leave a lone ")" in the case statement, which bash rejects as a
    // syntax error for the whole script.
    return joined.empty() ? "''" : joined;
}

// How each operand of a row is completed, from its usage text
// ("NAME DEFAULT [INITIAL]", "FILE", "[COMMAND]", "NAME..."): "file",
// "command" or "" per operand; a last operand ending in "..." repeats.
std::vector<std::string> OperandKinds(const CommandRow& row, bool& repeats) {
    std::vector<std::string> kinds;
    repeats = false;
    std::istringstream words(row.operands);
    for (std::string word; words >> word;) {
        std::string bare;
        for (const char c : word)
            if (c != '[' && c != ']') bare += c;
        // Brackets are gone by now, so "[FILE...]" is seen as "FILE..." and yields "file" with
        // repeats set. The flag is written anew for each word, which leaves the answer for the
        // last one.
        repeats = bare.size() > 3 && bare.compare(bare.size() - 3, 3, "...") == 0;
        if (repeats) bare.resize(bare.size() - 3);
        // An operand with nothing to offer still gets its empty entry, so that an index here
        // equals the operand's position: "NAME FILE" gives "" and "file".
        kinds.push_back(NamesFile(bare) ? "file" : bare == "COMMAND" ? "command" : "");
    }
    return kinds;
}

}  // namespace

std::string BashCompletion() {
    std::vector<std::string> commands, options, valueOptions, fileOptions;
    for (const CommandRow& row : CommandTable()) commands.push_back(row.name);
    for (const OptionRow& option : OptionTable()) {
        options.push_back(option.name);
        if (*option.alias) options.push_back(option.alias);
        if (*option.value) valueOptions.push_back(option.name);
        if (NamesFile(option.value)) fileOptions.push_back(option.name);
    }

    // The walk covers the words before the cursor, finding the command, counting operands from 0
    // and noting "--". After a flag that takes a value, i moves past the flag and a separate "=";
    // if it has then reached the cursor's word, value_of stays set and that value is completed,
    // otherwise the value lies behind and value_of is cleared. The answers are tried in order: a
    // pending value, a global option or command name, a flag of the command, an operand. --help is
    // added to every command's flags here, not by the table.
    std::string script =
        "# bash completion for korvel: its options, commands, each command's flags,\n"
        "# and file names where a file is expected. Made from the tool's command table.\n"
        "_korvel() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} i word command='' operand=0 ended=0\n"
        "    local value_of='' commands='" +
        Words(commands) +
        "'\n"
        "    # A value joined by '=' arrives as the words --option, = and the value.\n"
        "    [[ $cur == = ]] && cur=''\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        word=${COMP_WORDS[i]}\n"
        "        value_of=''\n"
        "        if [[ -z $command ]]; then\n"
        "            case $word in\n"
        "            " +
        Pattern(valueOptions) +
        ") value_of=$word; ((i++)); [[ ${COMP_WORDS[i]} == = ]] && ((i++)) ;;\n"
        "            --) ((i + 1 < COMP_CWORD)) || break; ((i++)); command=${COMP_WORDS[i]} ;;\n"
        "            -*) ;;\n"
        "            *) command=$word ;;\n"
        "            esac\n"
        "            ((i >= COMP_CWORD)) || value_of=''\n"
        "            continue\n"
        "        fi\n"
        "        if ((ended)); then\n"
        "            ((operand++))\n"
        "            continue\n"
        "        fi\n"
        "        case $word in\n"
        "        --) ended=1 ;;\n"
        "        --*)\n"
        "            if _korvel_takes_value \"$command\" \"$word\"; then\n"
        "                value_of=$word; ((i++)); [[ ${COMP_WORDS[i]} == = ]] && ((i++))\n"
        "                ((i >= COMP_CWORD)) || value_of=''\n"
        "            fi ;;\n"
        "        *) ((operand++)) ;;\n"
        "        esac\n"
        "    done\n"
        "    COMPREPLY=()\n"
        "    if [[ -n $value_of ]]; then\n"
        "        case $value_of in\n"
        "        " +
        Pattern(fileOptions) +
        ") _korvel_files ;;\n"
        "        *)\n"
        "            local values\n"
        "            values=$(_korvel_flag_value \"$command\" \"$value_of\")\n"
        "            if [[ $values == file ]]; then\n"
        "                _korvel_files\n"
        "            elif [[ -n $values ]]; then\n"
        "                mapfile -t COMPREPLY < <(compgen -W \"$values\" -- \"$cur\")\n"
        "            fi ;;\n"
        "        esac\n"
        "        return 0\n"
        "    fi\n"
        "    if [[ -z $command ]]; then\n"
        "        if [[ $cur == -* ]]; then\n"
        "            mapfile -t COMPREPLY < <(compgen -W '" +
        Words(options) +
        "' -- \"$cur\")\n"
        "        else\n"
        "            mapfile -t COMPREPLY < <(compgen -W \"$commands\" -- \"$cur\")\n"
        "        fi\n"
        "        return 0\n"
        "    fi\n"
        "    if ((!ended)) && [[ $cur == -* ]]; then\n"
        "        mapfile -t COMPREPLY < <(compgen -W \"$(_korvel_flags \"$command\") --help\" -- "
        "\"$cur\")\n"
        "        return 0\n"
        "    fi\n"
        "    case $(_korvel_operand \"$command\" \"$operand\") in\n"
        "    file) _korvel_files ;;\n"
        "    command) mapfile -t COMPREPLY < <(compgen -W \"$commands\" -- \"$cur\") ;;\n"
        "    esac\n"
        "    return 0\n"
        "}\n"
        "\n"
        "_korvel_files() {\n"
        "    compopt -o filenames 2>/dev/null\n"
        "    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
        "}\n"
        "\n";

    // Four lookup functions grow side by side in the loop below and are closed after it. Value
    // lookups use command:flag as the key, so a flag of the same name may take a value in one
    // command and none in another.
    std::string flags = "_korvel_flags() {\n    case $1 in\n";
    std::string takesValue = "_korvel_takes_value() {\n    case $1:$2 in\n";
    std::string flagValue = "_korvel_flag_value() {\n    case $1:$2 in\n";
    std::string operand = "_korvel_operand() {\n    case $1 in\n";
    std::vector<std::string> valueFlags;
    for (const CommandRow& row : CommandTable()) {
        std::vector<std::string> names;
        for (const FlagForm& flag : FlagsOf(row)) {
            names.push_back(flag.name);
            // Recorded even when there is nothing to offer for the value. The walk has to know
            // that the next word is a value, or it would count it as an operand and shift every
            // later position.
            if (!flag.value.empty()) valueFlags.push_back(std::string(row.name) + ":" + flag.name);
            const std::string values = ValueCompletion(flag.value);
            if (!values.empty())
                flagValue += "    " + std::string(row.name) + ":" + flag.name + ") echo '" +
                             values + "' ;;\n";
        }
        if (!names.empty())
            flags += "    " + std::string(row.name) + ") echo '" + Words(names) + "' ;;\n";
        bool repeats = false;
        const std::vector<std::string> kinds = OperandKinds(row, repeats);
        std::string cases;
        // The case numbers match the operand count kept by _korvel. A repeating last operand gets
        // "*" instead: "COMMAND FILE..." gives 0) echo command and *) echo file, so operands 1, 2
        // and beyond are files. The "*" is written last, which lets the numbered cases match
        // first.
        for (size_t n = 0; n < kinds.size(); ++n)
            if (!kinds[n].empty())
                cases += std::string("        ") +
                         (repeats && n + 1 == kinds.size() ? "*" : std::to_string(n)) + ") echo " +
                         kinds[n] + " ;;\n";
        if (!cases.empty())
            operand += "    " + std::string(row.name) + ")\n        case $2 in\n" + cases +
                       "        esac ;;\n";
    }
    flags += "    esac\n}\n\n";
    // The closing return 1 is needed because a bash case with no match ends with status 0, which
    // the walk would read as "takes a value".
    takesValue += "    " + Pattern(valueFlags) + ") return 0 ;;\n    esac\n    return 1\n}\n\n";
    flagValue += "    esac\n}\n\n";
    operand += "    esac\n}\n\n";
    // The helpers may follow _korvel, since bash looks them up only when a completion runs;
    // complete then ties _korvel to the command.
    return script + flags + takesValue + flagValue + operand + "complete -F _korvel korvel\n";
}
