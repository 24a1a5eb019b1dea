// The table of lint's codes: each code's severity, its one line and its
// explanation with an example. `korvel help lint`, the SARIF rules and the
// README's list of codes (which shows `korvel help lint`) all come from it;
// a new finding needs a row here.
#pragma once

#include <cstddef>
#include <string>

#include "host/analysis/lint.h"

struct LintCode {
    const char* code;     // as "mask-shadowed"
    Severity severity;    // the severity of its findings
    const char* summary;  // one line, for the list of codes
    const char* details;  // what the plug-in does, why it matters, what to write instead
    const char* example;  // a tree (or a mask of a list) that draws it
    // For a finding that names another member: how a group of them reads
    // under that member, "{}" standing for their count, as "shadows {} masks"
    // in "mask X shadows 139 masks"; null when findings of the code name no
    // other member.
    const char* namedBy;
};

// Every code, in the order of the list.
struct LintCodes {
    const LintCode* first;
    const LintCode* last;
    const LintCode* begin() const { return first; }
    const LintCode* end() const { return last; }
    size_t size() const { return static_cast<size_t>(last - first); }
};
LintCodes LintCodeTable();

// The row of that code, or null.
const LintCode* FindLintCode(const std::string& code);

// "note", "warning" or "error".
const char* SeverityName(Severity severity);

// The list of codes for `korvel help lint`: one line each, code, severity
// and summary; and one code's explanation for `korvel help lint CODE`.
std::string LintCodeList();
std::string LintCodeHelp(const LintCode& code);
