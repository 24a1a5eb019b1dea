// lint's report: which findings are shown (codes, least severity, a
// baseline of findings already known), in which form (text for people,
// JSON lines, SARIF 2.1.0, GitHub workflow commands), the summary and the
// exit status.
//
// A tree path is spelt one way in every form: the names from the top of the
// tree down to the member, joined by backslashes, with no leading backslash
// (UseAVFilter, FILTER_LIST\AV_FILTER\QXMT_SE_INCLUDE_LIST\Setup). A finding
// about the tree as a whole has no path.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "host/analysis/lint.h"

// The code of the finding that a settings file cannot be read or parsed.
inline constexpr char kFileNotLoaded[] = "file-not-loaded";

// "file:line:column: severity: message [code]" (without a position
// "file: severity: ..."): the line of one finding in the text form.
std::string FindingText(const Finding& finding);

// A finding with the masks it concerns, which identify it across edits of
// the file together with its code and path.
struct ReportedFinding {
    Finding finding;
    std::optional<std::string> mask;         // the mask at its path as stored, UTF-8
    std::optional<std::string> relatedMask;  // the same for the member it names
};

// The findings about one settings file; a file that could not be loaded
// has the one finding kFileNotLoaded.
struct LintedFile {
    std::string file;
    bool isFile = true;  // false for standard input and the built-in example
    bool loaded = true;
    std::vector<ReportedFinding> findings;
};

// The findings of a tree with the masks at their paths, read while the
// tree is there.
std::vector<ReportedFinding> WithMasks(const LintedTree& tree, std::vector<Finding> findings);

// The finding that the file named in source could not be loaded.
LintedFile UnloadedFile(const std::string& source, bool isFile, size_t line, size_t column,
                        const std::string& message);

// Findings already known, by code, path and masks: a previous JSON output.
class Baseline {
  public:
    // Reads the JSON lines of a previous report; false with error set
    // ("line N: ...") when a line is no finding.
    bool Parse(const std::string& text, std::string& error);
    // Whether the finding was known; each known one matches once, so that a
    // finding that appears one more time than before is reported.
    bool Absorbs(const ReportedFinding& finding);

  private:
    using Key = std::tuple<std::string, std::string, std::string, std::string>;
    std::map<Key, size_t> counts_;
};

enum class ReportFormat { kText, kJson, kSarif, kGithub };

struct ReportOptions {
    ReportFormat format = ReportFormat::kText;
    std::vector<std::string> select;  // the codes shown; empty: all
    std::vector<std::string> ignore;  // codes not shown
    Severity least = Severity::kNote;
    std::optional<size_t> maxWarnings;  // exit 1 when more warnings are shown
    Baseline* baseline = nullptr;
};

struct Report {
    std::string out;      // the findings in the chosen form
    std::string summary;  // per file one line, for standard error; empty when none is wanted
    std::string gate;     // why too many warnings fail, for standard error; empty when they do not
    int exitStatus = 0;   // 0, 1 (an error shown, or too many warnings) or 2 (a file not loaded)
};

// The findings of the files that the options show, in the chosen form. A
// file that could not be loaded is always shown, whatever the options.
Report MakeReport(std::vector<LintedFile> files, const ReportOptions& options);
