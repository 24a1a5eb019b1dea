/*
 * Holds the help texts for the lint codes in one constant table and answers questions from it: the
 * rows as a range, one row by its code, a severity's word, a one-line-per-code list, and the full
 * help of one code. A code typed by a user goes through FindLintCode, and the row it yields goes
 * to LintCodeHelp, which takes a reference, so a null result must be handled in between. Both text
 * builders take the severity's word from SeverityName and return a finished string ending in a
 * newline. Nothing here changes the table, and neither text prints a row's last field, which is
 * null in many rows.
 */
#include "host/analysis/lint_codes.h"

#include <iterator>

namespace {

// Rows are {code, severity, summary, details, example, namedBy}. A summary
// stays within 45 characters, so that the list fits 80 columns. A code whose
// findings vary in severity has the highest.
const LintCode kCodes[] = {
    {"file-not-loaded", Severity::kError, "a settings file that cannot be read or parsed",
     "The file cannot be read, or it is no valid settings file (malformed JSON, a\n"
     "number with a fraction, a name twice in one object, ...). Nothing of it is\n"
     "loaded and no other check runs on it; the finding stands where the file\n"
     "went wrong, and lint exits with status 2 whatever the other flags say.",
     "{\"a\": 1.5} is refused at the number: settings hold integers only.", nullptr},
    {"list-not-a-node", Severity::kError, "a mask list that is no node",
     "An include or exclude list path holds an array or another value that is no\n"
     "node. The plug-in treats it as no list at all, so no file name is included\n"
     "(or excluded). The masks belong in the members of an object.",
     "\"QXMT_SE_EXCLUDE_LIST\": [\"*.tmp\"] excludes nothing; write\n"
     "\"QXMT_SE_EXCLUDE_LIST\": {\"Temporary\": \"*.tmp\"}.",
     nullptr},
    {"list-missing", Severity::kWarning, "no node at a mask list's path",
     "No node at an include or exclude list path, so the plug-in includes (or\n"
     "excludes) no file name. A near miss is named when there is one: another\n"
     "case, surrounding blanks, one or two edits, the list under another section\n"
     "or at the top of the tree.",
     "FILTER_LIST\\AV_Filter\\QXMT_SE_INCLUDE_LIST is not read: the section is\n"
     "AV_FILTER, in upper case.",
     nullptr},
    {"member-not-a-mask", Severity::kWarning, "a list member that is no string",
     "A member of a mask list that is no string; the plug-in skips it. Masks\n"
     "nested in an array or an object inside the list are not read either: each\n"
     "mask needs a member of the list itself.",
     "\"Scripts\": [\"*.js\", \"*.vbs\"] in the include list includes neither; write\n"
     "\"JavaScript\": \"*.js\", \"VBScript\": \"*.vbs\".",
     nullptr},
    {"mask-never-matches", Severity::kError, "a mask that matches no file name",
     "A mask that matches no file name at all: a set that never closes, a lone\n"
     "trailing backslash, a set that accepts nothing. The mask is as good as\n"
     "absent.",
     "\"*.[ch\" opens a set that never closes; \"*.[ch]\" matches a.c and a.h,\n"
     "and \"[[]\" matches a \"[\" itself.",
     nullptr},
    {"mask-duplicate", Severity::kWarning, "a mask twice in one list",
     "The same mask, after upper-casing, twice in one list. The later one changes\n"
     "no answer; the finding names the earlier one.",
     "\"Program\": \"*.exe\" and \"Again\": \"*.EXE\" in one list: Again changes nothing.",
     "is repeated by {} masks, which change no answer"},
    {"mask-shadowed", Severity::kWarning, "a mask another mask of its list covers",
     "Every name the mask matches is matched by another mask of the same list,\n"
     "so it changes no answer; of two masks that match the same names, the later\n"
     "one is reported. The finding names the mask that covers it. Often a broad\n"
     "mask covers many: the text report lists them under it.",
     "\"Setup\": \"setup*.exe\" beside \"Program\": \"*.exe\": every name Setup\n"
     "matches ends in .EXE, so Program matches it too.",
     "shadows {} masks: every name they match it matches too, so they change no answer"},
    {"mask-backslash", Severity::kNote, "a backslash in a mask, which escapes",
     "A backslash escapes the next code unit; it is no path separator. File names\n"
     "are compared without their folders, and \"\\\\\" matches a backslash.",
     "\"C:\\\\Users\\\\*\" (the JSON text of C:\\Users\\*) matches the one name\n"
     "C:Users*, not the files of a folder.",
     nullptr},
    {"mask-trailing-stars", Severity::kNote, "a mask ending in two or more stars",
     "A mask ending in two or more stars needs at least one more code unit where\n"
     "the first of them stands; one star at the end takes any rest, the empty\n"
     "one too.",
     "\"*.zip**\" does not match data.zip, but data.zipx; \"*.zip*\" matches both.", nullptr},
    {"mask-blank", Severity::kWarning, "a mask starting or ending with a blank",
     "A mask that starts or ends with a blank matches only names that start or\n"
     "end with one too; the blank is probably not meant.",
     "\"*.msi \" does not match setup.msi.", nullptr},
    {"mask-case", Severity::kNote, "a letter the upper-casing does not fold",
     "Masks and names are compared upper-cased, and the upper-casing leaves some\n"
     "letters outside a to z as they are. A mask holding such a letter matches\n"
     "only names with exactly its case there.",
     "\"*.\xC3\xA4pfel\" matches x.\xC3\xA4PFEL but not x.\xC3\x84PFEL.", nullptr},
    {"mask-semicolon", Severity::kNote, "a mask holding \";\"",
     "The joined mask text separates masks with \";\" and does not escape one\n"
     "within a mask, so a host splitting that text sees two masks.",
     "\"*.a;*.b\" is one mask for the plug-in, and two in the joined text \"*.A;*.B;\".", nullptr},
    {"mask-star-dot-star", Severity::kNote, "the mask *.*, which needs a dot in the name",
     "The mask *.* matches only names that hold a dot: README is not matched.\n"
     "The mask that matches every name is *.",
     "\"*.*\" in the exclude list leaves README and Makefile to be scanned.", nullptr},
    {"mask-excludes-all", Severity::kWarning, "an exclude mask that matches every name",
     "A mask of the exclude list that matches every file name, such as *, ?*\n"
     "or *?*: every name is excluded, so no mail attachment is scanned.",
     "\"QXMT_SE_EXCLUDE_LIST\": {\"Everything\": \"*?*\"} excludes every attachment.", nullptr},
    {"mask-includes-all", Severity::kNote, "an include mask that matches every name",
     "A mask of the include list that matches every file name: every name is\n"
     "included, and the other masks of the include list change no answer.",
     "\"All\": \"*\" in the include list makes \"*.exe\" beside it change nothing.", nullptr},
    {"lists-overlap", Severity::kNote, "names that both lists match",
     "A mask of the exclude list shares names with a mask of the include list\n"
     "(or is in both lists): those names are both included and excluded, and the\n"
     "host decides what that means. One finding per exclude mask, naming the first\n"
     "include mask in the list's order, with an example name; none for an exclude\n"
     "mask that matches every name.",
     "\"~*\" excluded beside \"*.exe\" included: ~setup.exe is both included and\n"
     "excluded.",
     "shares names with {} masks of the exclude list: such names are both included and excluded"},
    {"analysis-incomplete", Severity::kNote, "mask comparisons left undecided at a bound",
     "The comparisons of masks met a bound, of one pair or of the whole analysis:\n"
     "the note says how many masks were not decided as shadowed, as matching\n"
     "every name or as sharing names with the other list. Those masks draw no\n"
     "finding of that kind.",
     "Two masks of 120,000 code units each, too costly to compare within the\n"
     "bound of one pair.",
     nullptr},
    {"joined-text-long", Severity::kNote, "the joined mask text passes 2,047 code units",
     "The joined mask text of both lists is longer than 2,047 code units, so a\n"
     "host built for that limit may cut it.",
     "Three hundred masks such as \"*.e1000\" join to more than 2,047 code units.", nullptr},
    {"switch-not-bool", Severity::kError, "UseAVFilter present but no boolean",
     "UseAVFilter is present but no boolean: the filter query answers \"on\"\n"
     "whatever it holds, so a filter meant to be off stays on.",
     "\"UseAVFilter\": 0 or \"UseAVFilter\": \"false\" leaves the filter on; write\n"
     "\"UseAVFilter\": false.",
     nullptr},
    {"switch-misspelt", Severity::kError, "a near miss of UseAVFilter, which is not read",
     "No UseAVFilter, but a near miss of it at the top of the tree (another\n"
     "case, surrounding blanks, one or two edits), which is not read, so the\n"
     "filter stays on. An error when the near miss holds false (or 0, \"false\",\n"
     "\"off\", \"no\"), a warning otherwise.",
     "\"UseAvFilter\": false leaves the filter on; the name is UseAVFilter.", nullptr},
    {"update-ignored", Severity::kError, "an update tree the plug-in ignores",
     "With --update: the update tree's QXMT_SE_TIME_LIMIT is absent, 0 or no\n"
     "32-bit integer, so the plug-in ignores the whole update and keeps its\n"
     "settings.",
     "An update holding \"QXMT_SE_TIME_LIMIT\": \"30\" (text) changes nothing; write\n"
     "\"QXMT_SE_TIME_LIMIT\": 30.",
     nullptr},
    {"update-would-be-ignored", Severity::kNote, "a tree the plug-in would ignore as an update",
     "The settings tree's own QXMT_SE_TIME_LIMIT is 0 or no 32-bit integer, or\n"
     "is there only in another spelling, so the plug-in would ignore this tree\n"
     "handed over as an update.",
     "\"QXMT_SE_TIME_LIMIT\": \"30\" (text): the same tree given to update settings\n"
     "changes nothing.",
     nullptr},
    {"setting-sentinel", Severity::kWarning, "a setting that the callbacks read as absent",
     "A setting of a filter section, nested ones included, that holds 760112455,\n"
     "-NeG or an empty string: the settings callbacks read these as absent, and\n"
     "the host gets its own default. Only where a setting name reaches the value,\n"
     "and not in the mask lists.",
     "\"Action\": \"\" in AV_FILTER: a host reading AV_FILTER\\Action gets its default.", nullptr},
    {"setting-wrong-kind", Severity::kWarning, "a schema's setting holding another kind",
     "With --schema: a setting the schema names holds a value of another kind;\n"
     "for a text, boolean or 32-bit integer setting, the finding says what a\n"
     "host reading it through the settings callbacks gets instead.",
     "\"ScanArchives\": \"yes\" where the schema says bool: the host gets its default.", nullptr},
    {"setting-misspelt", Severity::kWarning, "a schema's setting absent beside a near miss",
     "With --schema: a setting the schema names is absent, and a member beside\n"
     "it that the schema does not name is a near miss of its name.",
     "\"MaxArchiveDept\" beside a schema naming MaxArchiveDepth: the host gets its\n"
     "default.",
     nullptr},
};

}  // namespace

// Passes on the bounds of kCodes, which is otherwise reachable only inside this source file
// because it sits in an unnamed namespace. Rows come in table order, the same order that
// LintCodeList prints. Whoever walks them must allow for a null last field: mask-duplicate,
// mask-shadowed and lists-overlap have a text there, and the other rows have none.
LintCodes LintCodeTable() {
    // Both bounds come from the array itself, the second one past the last row, so a row added to
    // the table is covered with no count to keep in step.
    return {std::begin(kCodes), std::end(kCodes)};
}

// Scans the table from the top and returns the address of the row itself, not of a copy, so the
// pointer stays valid for the whole run and the caller must not free it. The comparison is exact,
// case and blanks included: "mask-blank" is found, "Mask-Blank" is not. Codes must stay unique in
// the table, because a second row with the same code would never be reached here, although the
// list would still show it.
const LintCode* FindLintCode(const std::string& code) {
    for (const LintCode& row : kCodes)
        if (code == row.code) return &row;
    // An unknown code, the empty string included, ends here with null. The caller has to test for
    // it before passing the row on by reference.
    return nullptr;
}

// Returns a string literal, so the result needs no freeing and outlives any caller. The words are
// also laid out in a column by LintCodeList: the longest, "warning", has 7 characters against a
// width of 9, which leaves two blanks before the summary. A longer word for a new severity needs
// that width checked.
const char* SeverityName(Severity severity) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when Severity gains one.
    switch (severity) {
        case Severity::kNote:
            return "note";
        case Severity::kWarning:
            return "warning";
        case Severity::kError:
            return "error";
    }
    // Reached only by a value that is none of the three enumerators, such as one cast from an
    // integer. Without this return, control would run off the end of a function that must return a
    // value, which is undefined behaviour.
    return "error";
}

namespace {

// Text with each line indented by two spaces.
std::string Indented(const char* text) {
    // The first line has no newline before it, so its indent is set here; each later line gets its
    // own in the loop. "a\nb" becomes "  a\n  b\n". The text must not be null, since the loop
    // reads its first character at once; an empty text gives a line of two blanks.
    std::string indented = "  ";
    for (const char* unit = text; *unit; ++unit) {
        indented += *unit;
        // The indent follows every newline, even one that ends the text. Table texts therefore
        // carry no final newline: with one, the result would end in an extra line holding only two
        // blanks.
        if (*unit == '\n') indented += "  ";
    }
    // Adds the newline that the table texts leave out, so what follows in the help starts on a
    // fresh line.
    return indented + "\n";
}

// Fills text with blanks up to width, counted in chars, and never cuts it. At a width of 24,
// "mask-shadowed" with its 13 characters gets 11 blanks.
std::string Padded(const std::string& text, size_t width) {
    // Text that fills or exceeds the width still gets one blank, so that two columns never run
    // together; the line merely shifts to the right. The test also guards the subtraction, which
    // is unsigned and would wrap to a huge count for longer text.
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

}  // namespace

// Builds one line per row in table order: two blanks, the code in 24 columns, the severity in 9,
// then the summary. The summary thus starts after 35 characters, and 45 more make the 80 columns
// that limit it. The longest code, "update-would-be-ignored", has 23 characters and just fits with
// one blank; a code of 24 or more would push its own line out of step and could take it past 80.
std::string LintCodeList() {
    std::string list = "Codes (korvel help lint CODE explains one):\n";
    for (const LintCode& row : kCodes)
        list += "  " + Padded(row.code, 24) + Padded(SeverityName(row.severity), 9) + row.summary +
                "\n";
    return list;
}

// Puts the code, severity and summary on a heading line, then the indented details, then the
// indented example under its own title. Details and example must both be non-null, as Indented
// reads them unchecked. The severity shown is the row's, so for switch-misspelt it says "error"
// although a single finding may be a warning.
std::string LintCodeHelp(const LintCode& code) {
    // The first operand is made a std::string because two plain character pointers cannot be
    // joined with +. Indented already ends in a newline, so the one in front of "Example:"
    // produces the blank line between the two parts.
    return std::string(code.code) + " (" + SeverityName(code.severity) + "): " + code.summary +
           "\n\n" + Indented(code.details) + "\nExample:\n" + Indented(code.example);
}
