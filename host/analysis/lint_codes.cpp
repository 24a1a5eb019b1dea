#include "host/analysis/lint_codes.h"

#include <iterator>

namespace {

// Rows are {code, severity, summary, details, example, namedBy}. A summary
// stays within 50 characters, so that the list fits 80 columns.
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
    {"update-ignored", Severity::kError, "an update tree the plug-in ignores",
     "With --update: the update tree's QXMT_SE_TIME_LIMIT is absent, 0 or no\n"
     "32-bit integer, so the plug-in ignores the whole update and keeps its\n"
     "settings.",
     "An update holding \"QXMT_SE_TIME_LIMIT\": \"30\" (text) changes nothing; write\n"
     "\"QXMT_SE_TIME_LIMIT\": 30.",
     nullptr},
    {"setting-sentinel", Severity::kWarning, "a setting that the callbacks read as absent",
     "A setting of a filter section, nested ones included, that holds 760112455,\n"
     "-NeG or an empty string: the settings callbacks read these as absent, and\n"
     "the host gets its own default. Only where a setting name reaches the value,\n"
     "and not in the mask lists.",
     "\"Action\": \"\" in AV_FILTER: a host reading AV_FILTER\\Action gets its default.", nullptr},
};

}  // namespace

LintCodes LintCodeTable() {
    return {std::begin(kCodes), std::end(kCodes)};
}

const LintCode* FindLintCode(const std::string& code) {
    for (const LintCode& row : kCodes)
        if (code == row.code) return &row;
    return nullptr;
}

const char* SeverityName(Severity severity) {
    switch (severity) {
        case Severity::kNote:
            return "note";
        case Severity::kWarning:
            return "warning";
        case Severity::kError:
            return "error";
    }
    return "error";
}

namespace {

// Text with each line indented by two spaces.
std::string Indented(const char* text) {
    std::string indented = "  ";
    for (const char* unit = text; *unit; ++unit) {
        indented += *unit;
        if (*unit == '\n') indented += "  ";
    }
    return indented + "\n";
}

std::string Padded(const std::string& text, size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

}  // namespace

std::string LintCodeList() {
    std::string list = "Codes (korvel help lint CODE explains one):\n";
    for (const LintCode& row : kCodes)
        list += "  " + Padded(row.code, 20) + Padded(SeverityName(row.severity), 9) + row.summary +
                "\n";
    return list;
}

std::string LintCodeHelp(const LintCode& code) {
    return std::string(code.code) + " (" + SeverityName(code.severity) + "): " + code.summary +
           "\n\n" + Indented(code.details) + "\nExample:\n" + Indented(code.example);
}
