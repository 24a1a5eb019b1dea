/*
 * Turns lint's findings into a report: the output text in one of four forms, a summary per file, a
 * message when there are too many warnings, and an exit status. WithMasks first pairs findings
 * with the masks stored at their paths, while the tree is still at hand; a file that failed to
 * load gets a single error from UnloadedFile instead. MakeReport then filters the findings through
 * the options and the baseline, counts what is left and hands pointers to it to one of the form
 * writers. The baseline is state that filtering uses up: Parse fills its counts from earlier JSON
 * output, and Absorbs takes one off for each finding it hides.
 */
#include "host/analysis/lint_report.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "host/analysis/lint_codes.h"
#include "host/plugin/plugin_rules.h"
#include "host/settings/json_writer.h"
#include "masks/masklist.h"
#include "params/qxref.h"
#include "platform/utf8.h"

namespace {

// --- What a finding is about ----------------------------------------------------

// The mask stored at path, a member of one of the two lists; none when the
// path names none. The member's name is all that follows the list's path,
// backslashes included.
std::optional<std::string> MaskAt(ParamNode* tree, const WString& path) {
    // The size test comes first because the separator is then read at index list->size(). The
    // separator test keeps out a path that merely starts with the same letters, such as a sibling
    // whose name is the list's name plus a suffix. An empty path, as of a finding without a
    // related member, fails the size test for both lists and gives none.
    for (const WString* list : {&IncludeListPath(), &ExcludeListPath()}) {
        if (path.size() <= list->size() || path.compare(0, list->size(), *list) != 0 ||
            path[list->size()] != WTXT('\\'))
            continue;
        const QxRef<ParamValue> listValue = ValueAtPath(tree, *list);
        // The path lies under this list, so a missing or differently typed value ends the search.
        // The kind has to be checked before the static_cast below, which checks nothing itself.
        if (!listValue || listValue->GetKind() != VK_NODE) return std::nullopt;
        ParamNode* node = static_cast<NodeValue*>(listValue.Get())->GetValue();
        QxRef<ParamValue> member;
        // The + 1 skips the separator; the rest is looked up as one name and not split at further
        // backslashes.
        if (!node->TryGetValue(path.substr(list->size() + 1).c_str(), member.Out()) ||
            member->GetKind() != VK_STRING)
            return std::nullopt;
        return ToUtf8(static_cast<StringValue*>(member.Get())->GetValue());
    }
    return std::nullopt;
}

// Used both for the paths JsonForm writes and for the ones Baseline::Absorbs looks up. The two
// must be converted alike, or a baseline written earlier would no longer match its own findings.
std::string PathText(const WString& path) {
    return ValidUtf8(ToUtf8(path));
}

// The member's name: the last component of its path.
std::string MemberName(const WString& path) {
    const size_t slash = path.rfind(WTXT('\\'));
    return PathText(slash == WString::npos ? path : path.substr(slash + 1));
}

// Line breaks are escaped because the text form gives each subject a single line.
std::string Quoted(const std::string& text) {
    return "\"" + EscapeText(ValidUtf8(text), Escapes::kLineBreaks) + "\"";
}

// How the text form names a member: by its mask when it holds one, else by
// its path.
std::string Subject(const WString& path, const std::optional<std::string>& mask) {
    // A mask "*.tmp" stored at a path ending in "\3" reads: mask "*.tmp" (member "3").
    if (mask) return "mask " + Quoted(*mask) + " (member " + Quoted(MemberName(path)) + ")";
    return PathText(path);
}

std::string Where(const std::string& file, size_t line, size_t column) {
    std::string where = file;
    if (line != 0) where += ":" + std::to_string(line) + ":" + std::to_string(column);
    return where;
}

// An empty related path is the mark for a finding that names no other member; the related line may
// be 0 even when there is one.
bool HasRelated(const Finding& finding) {
    return !finding.relatedPath.empty();
}

// A finding carries one file name only, so the related member is placed in the finding's own file.
std::string RelatedWhere(const Finding& finding) {
    return Where(finding.file, finding.relatedLine, finding.relatedColumn);
}

std::string RelatedSubject(const ReportedFinding& reported) {
    return Subject(reported.finding.relatedPath, reported.relatedMask);
}

// --- Which findings are shown -----------------------------------------------------

bool Listed(const std::vector<std::string>& codes, const char* code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Call this once per finding, as asking the baseline uses up one of its counts. The baseline is
// asked last for the same reason: a finding already hidden by its code or severity must not spend
// a count that a later, equal finding needs. An empty select admits all codes, and a code both
// selected and ignored is hidden.
bool Shown(const ReportedFinding& reported, const ReportOptions& options) {
    const Finding& finding = reported.finding;
    if (!options.select.empty() && !Listed(options.select, finding.code)) return false;
    if (Listed(options.ignore, finding.code)) return false;
    // Relies on Severity being declared in rising order, note, warning, error; MakeReport's counts
    // rely on the same order.
    if (finding.severity < options.least) return false;
    return !(options.baseline && options.baseline->Absorbs(reported));
}

// --- The forms ----------------------------------------------------------------------

std::string RelatedLine(const ReportedFinding& reported) {
    return "  " + RelatedWhere(reported.finding) + ": related: " + RelatedSubject(reported) + "\n";
}

// The text form groups the findings that name one member under it once
// that member is named this often, listing the first few.
constexpr size_t kGroupFrom = 2;
// With 139 findings in a group, five are listed and the last line says "and 134 more".
constexpr size_t kGroupListed = 5;

// The text form: each finding a line, a finding that names another member
// followed by an indented line for it; the findings of one code that name
// one member grouped under it.
std::string TextForm(const std::vector<const ReportedFinding*>& shown) {
    using GroupKey = std::tuple<std::string, std::string, WString>;  // file, code, member
    // Filled completely before anything is written, since the size of a group decides how its
    // first finding is written. Only shown findings are in it, so the count in a heading leaves
    // out the hidden ones.
    std::map<GroupKey, std::vector<const ReportedFinding*>> groups;
    for (const ReportedFinding* reported : shown)
        if (HasRelated(reported->finding))
            groups[{reported->finding.file, reported->finding.code, reported->finding.relatedPath}]
                .push_back(reported);

    // A piece of finished text with the position it is sorted by. A piece may span several lines,
    // which sorting by entry keeps together.
    struct Entry {
        std::string file;
        size_t line;
        size_t column;
        std::string text;
    };
    std::vector<Entry> entries;
    for (const ReportedFinding* reported : shown) {
        const Finding& finding = reported->finding;
        if (HasRelated(finding)) {
            // Always found: the first loop added this very finding under the same key and the same
            // condition.
            const auto group = groups.find({finding.file, finding.code, finding.relatedPath});
            const std::vector<const ReportedFinding*>& members = group->second;
            if (members.size() >= kGroupFrom) {
                // Compares pointers, not contents: the finding that opened the group writes it
                // whole, and the others are skipped here.
                if (members.front() != reported) continue;  // the group is written once
                const LintCode* row = FindLintCode(finding.code);
                // The fallback serves a code without a row as well as a row whose namedBy is null.
                // With "shadows {} masks" and three members the heading reads "shadows 3 masks".
                std::string namedBy =
                    row && row->namedBy ? row->namedBy : "is named by {} findings";
                const size_t count = namedBy.find("{}");
                if (count != std::string::npos)
                    namedBy.replace(count, 2, std::to_string(members.size()));
                std::string text = Where(finding.file, finding.relatedLine, finding.relatedColumn) +
                                   ": " + SeverityName(finding.severity) + ": " +
                                   RelatedSubject(*reported) + " " + namedBy + " [" + finding.code +
                                   "]\n";
                for (size_t i = 0; i < members.size() && i < kGroupListed; ++i)
                    text += "  " +
                            Where(members[i]->finding.file, members[i]->finding.line,
                                  members[i]->finding.column) +
                            ": " + Subject(members[i]->finding.path, members[i]->mask) + "\n";
                if (members.size() > kGroupListed)
                    text += "  and " + std::to_string(members.size() - kGroupListed) +
                            " more (korvel help lint " + finding.code + ")\n";
                // A group takes its place in the file from the member it is about, not from the
                // findings listed under it.
                entries.push_back(
                    {finding.file, finding.relatedLine, finding.relatedColumn, std::move(text)});
                continue;
            }
        }
        // Reached by findings without a related member and by those alone in their group; the
        // latter get the related member on an indented line of its own.
        std::string text = FindingText(finding) + "\n";
        if (HasRelated(finding)) text += RelatedLine(*reported);
        entries.push_back({finding.file, finding.line, finding.column, std::move(text)});
    }
    // Within a file in the order of the file, what has no position last; the
    // files in the order they were linted.
    std::vector<std::string> files;
    // Collects the file names in order of first appearance, so that the sort below can rank a file
    // by its index here instead of by its name.
    for (const Entry& entry : entries)
        if (std::find(files.begin(), files.end(), entry.file) == files.end())
            files.push_back(entry.file);
    auto key = [&](const Entry& e) {
        return std::make_tuple(std::find(files.begin(), files.end(), e.file) - files.begin(),
                               e.line == 0 ? std::numeric_limits<size_t>::max() : e.line, e.column);
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry& a, const Entry& b) { return key(a) < key(b); });
    std::string out;
    for (const Entry& entry : entries) out += entry.text;
    return out;
}

// One JSON object per finding and line.
std::string JsonForm(const std::vector<const ReportedFinding*>& shown) {
    std::string out;
    for (const ReportedFinding* reported : shown) {
        const Finding& finding = reported->finding;
        // A new writer for each finding makes each object a document of its own, appended to the
        // shared text. Baseline::Parse reads this output back line by line, so an object must stay
        // on one line and the names "code", "path", "mask" and "related" must agree with those
        // read there.
        JsonWriter json(out);
        json.BeginObject();
        json.Key("severity").String(SeverityName(finding.severity));
        json.Key("code").String(finding.code);
        if (!finding.path.empty()) json.Key("path").String(PathText(finding.path));
        json.Key("message").String(finding.message);
        json.Key("file").String(finding.file);
        if (finding.line != 0) {
            json.Key("line").Int(static_cast<int64_t>(finding.line));
            json.Key("column").Int(static_cast<int64_t>(finding.column));
        }
        // Left out when there is none. Parse reads a missing member as an empty string and Absorbs
        // substitutes the same for an absent mask, so the two still match.
        if (reported->mask) json.Key("mask").String(*reported->mask);
        if (HasRelated(finding)) {
            json.Key("related").BeginObject();
            json.Key("path").String(PathText(finding.relatedPath));
            if (finding.relatedLine != 0) {
                json.Key("line").Int(static_cast<int64_t>(finding.relatedLine));
                json.Key("column").Int(static_cast<int64_t>(finding.relatedColumn));
            }
            if (reported->relatedMask) json.Key("mask").String(*reported->relatedMask);
            json.EndObject();
        }
        json.EndObject();
        out += '\n';
    }
    return out;
}

// Tests the ASCII ranges directly, so the result does not depend on the locale as isalpha's would.
bool IsAsciiLetter(char unit) {
    return (unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z');
}

// The file's name as a URI reference: the units outside the unreserved
// ones and "/" percent-encoded. On Windows "\\" separates components too,
// written "/", and a name with a drive letter becomes a file: URI.
std::string FileUri(const std::string& file) {
    std::string path = file;
    std::string uri;
    size_t plainFrom = 0;
#ifdef _WIN32
    // Has to run before the encoding loop, which would turn a backslash into "%5C".
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) {
        uri = "file:///" + path.substr(0, 2);
        plainFrom = 2;
    }
#endif
    static const char kHex[] = "0123456789ABCDEF";
    for (size_t i = plainFrom; i < path.size(); ++i) {
        // Unsigned, because a negative char shifted right would give a negative index into kHex.
        // Names are encoded byte by byte: the UTF-8 bytes C3 A9 become "%C3%A9".
        const auto byte = static_cast<unsigned char>(path[i]);
        if (IsAsciiLetter(path[i]) || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
            byte == '_' || byte == '~' || byte == '/') {
            uri += path[i];
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 15];
        }
    }
    return uri;
}

// Whether the findings' file is one: not standard input, nor the built-in
// example.
bool IsFileName(const std::string& file, const std::vector<LintedFile>& files) {
    // The first entry of that name decides; a name not among the files counts as a file.
    for (const LintedFile& linted : files)
        if (linted.file == file) return linted.isFile;
    return true;
}

void SarifLocation(JsonWriter& json, const std::string& file, bool isFile, size_t line,
                   size_t column) {
    json.Key("physicalLocation").BeginObject();
    json.Key("artifactLocation").BeginObject();
    if (isFile)
        json.Key("uri").String(FileUri(file));
    else
        json.Key("description").BeginObject().Key("text").String(file).EndObject();
    json.EndObject();
    if (line != 0) {
        json.Key("region").BeginObject();
        json.Key("startLine").Int(static_cast<int64_t>(line));
        json.Key("startColumn").Int(static_cast<int64_t>(column));
        json.EndObject();
    }
    json.EndObject();
}

// Each line break becomes one space, so text wrapped in the table reads as running text.
std::string DetailsText(const LintCode& row) {
    std::string text = row.details;
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// One SARIF 2.1.0 log with one run: the tool with the table of codes as its
// rules, and one result per finding.
std::string SarifForm(const std::vector<const ReportedFinding*>& shown,
                      const std::vector<LintedFile>& files) {
    std::string out;
    JsonWriter json(out, JsonWriter::Layout::kIndented);
    json.BeginObject();
    json.Key("$schema").String("https://json.schemastore.org/sarif-2.1.0.json");
    json.Key("version").String("2.1.0");
    json.Key("runs").BeginArray().BeginObject();
    json.Key("tool").BeginObject().Key("driver").BeginObject();
    json.Key("name").String("korvel lint");
    json.Key("rules").BeginArray();
    // Maps a code to its place in the rules array. Results refer to rules by that number, so both
    // must follow the table's order.
    std::map<std::string, size_t> ruleIndex;
    for (const LintCode& row : LintCodeTable()) {
        // Since C++17 the right side of an assignment is evaluated first, so size() is taken
        // before the new key is inserted: the first row gets 0, the second 1.
        ruleIndex[row.code] = ruleIndex.size();
        json.BeginObject();
        json.Key("id").String(row.code);
        json.Key("shortDescription").BeginObject().Key("text").String(row.summary).EndObject();
        json.Key("fullDescription").BeginObject().Key("text").String(DetailsText(row)).EndObject();
        json.Key("help").BeginObject().Key("text").String(LintCodeHelp(row)).EndObject();
        json.Key("defaultConfiguration")
            .BeginObject()
            .Key("level")
            .String(SeverityName(row.severity))
            .EndObject();
        json.EndObject();
    }
    json.EndArray();
    // Closes the driver and then the tool; the run stays open for the results.
    json.EndObject().EndObject();
    // Settings files count their columns in characters.
    json.Key("columnKind").String("unicodeCodePoints");
    json.Key("results").BeginArray();
    for (const ReportedFinding* reported : shown) {
        const Finding& finding = reported->finding;
        const bool isFile = IsFileName(finding.file, files);
        json.BeginObject();
        json.Key("ruleId").String(finding.code);
        const auto rule = ruleIndex.find(finding.code);
        // A code without a row still gets its result, with the ruleId alone.
        if (rule != ruleIndex.end()) json.Key("ruleIndex").Int(static_cast<int64_t>(rule->second));
        json.Key("level").String(SeverityName(finding.severity));
        json.Key("message").BeginObject().Key("text").String(finding.message).EndObject();
        json.Key("locations").BeginArray().BeginObject();
        SarifLocation(json, finding.file, isFile, finding.line, finding.column);
        if (!finding.path.empty())
            json.Key("logicalLocations")
                .BeginArray()
                .BeginObject()
                .Key("fullyQualifiedName")
                .String(PathText(finding.path))
                .Key("kind")
                .String("member")
                .EndObject()
                .EndArray();
        json.EndObject().EndArray();
        if (HasRelated(finding)) {
            json.Key("relatedLocations").BeginArray().BeginObject();
            // There is at most one related location in a result, so a constant id is unique within
            // it.
            json.Key("id").Int(0);
            SarifLocation(json, finding.file, isFile, finding.relatedLine, finding.relatedColumn);
            json.Key("logicalLocations")
                .BeginArray()
                .BeginObject()
                .Key("fullyQualifiedName")
                .String(PathText(finding.relatedPath))
                .Key("kind")
                .String("member")
                .EndObject()
                .EndArray();
            json.Key("message")
                .BeginObject()
                .Key("text")
                .String(RelatedSubject(*reported))
                .EndObject();
            json.EndObject().EndArray();
        }
        json.EndObject();
    }
    json.EndArray();
    // Closes the run and the array of runs opened at the top.
    json.EndObject().EndArray();
    json.EndObject();
    return out;
}

// A workflow command's data and property values: "%", carriage return and
// line feed encoded, and in properties also ":" and ",".
std::string GithubEscaped(const std::string& text, bool property) {
    // Built in one pass over the input, so the "%" of an inserted code is not encoded again. As a
    // property, "a,b: 50%" becomes "a%2Cb%3A 50%25"; as data only the percent sign changes.
    std::string escaped;
    for (const char unit : ValidUtf8(text)) {
        if (unit == '%')
            escaped += "%25";
        else if (unit == '\r')
            escaped += "%0D";
        else if (unit == '\n')
            escaped += "%0A";
        else if (property && unit == ':')
            escaped += "%3A";
        else if (property && unit == ',')
            escaped += "%2C";
        else
            escaped += unit;
    }
    return escaped;
}

// GitHub workflow commands, one a finding: the severity as the command
// (a note as "notice"), the position and the code as its properties.
std::string GithubForm(const std::vector<const ReportedFinding*>& shown) {
    std::string out;
    for (const ReportedFinding* reported : shown) {
        const Finding& finding = reported->finding;
        out += "::";
        // GitHub's command for the lowest level is "notice"; the other severity names serve as
        // commands unchanged.
        out += finding.severity == Severity::kNote ? "notice" : SeverityName(finding.severity);
        out += " file=" + GithubEscaped(finding.file, true);
        if (finding.line != 0)
            out +=
                ",line=" + std::to_string(finding.line) + ",col=" + std::to_string(finding.column);
        out += ",title=" + GithubEscaped(finding.code, true) + "::";
        std::string message = finding.message;
        // A command carries one position only, so the related member is told in the message. It is
        // added before the escaping, which then covers the file name and the mask too.
        if (HasRelated(finding))
            message +=
                " (related: " + RelatedWhere(finding) + ": " + RelatedSubject(*reported) + ")";
        out += GithubEscaped(message, false) + "\n";
    }
    return out;
}

// Only a count of one takes the singular: "0 errors", "1 error", "2 errors".
std::string Counted(size_t count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

}  // namespace

// Gives, for example, "a.txt:12:5: warning: MESSAGE [CODE]". TextForm uses it for findings outside
// a group, so a change here changes the report as well.
std::string FindingText(const Finding& finding) {
    return Where(finding.file, finding.line, finding.column) + ": " +
           SeverityName(finding.severity) + ": " + finding.message + " [" + finding.code + "]";
}

std::vector<ReportedFinding> WithMasks(const LintedTree& tree, std::vector<Finding> findings) {
    std::vector<ReportedFinding> reported;
    reported.reserve(findings.size());
    for (Finding& finding : findings) {
        // Both masks are read from the tree before the finding is moved away, since the move may
        // empty its paths. The reported findings hold copies of the text and do not need the tree
        // afterwards.
        std::optional<std::string> mask = MaskAt(tree.tree, finding.path);
        std::optional<std::string> relatedMask = MaskAt(tree.tree, finding.relatedPath);
        reported.push_back({std::move(finding), std::move(mask), std::move(relatedMask)});
    }
    return reported;
}

// The finding has no path and therefore no mask. It is loaded = false that makes MakeReport show
// it whatever the filters say and set the exit status to 2.
LintedFile UnloadedFile(const std::string& source, bool isFile, size_t line, size_t column,
                        const std::string& message) {
    Finding finding;
    finding.severity = Severity::kError;
    finding.code = kFileNotLoaded;
    finding.message = message;
    finding.file = source;
    finding.line = line;
    finding.column = column;
    LintedFile file;
    file.file = source;
    file.isFile = isFile;
    file.loaded = false;
    file.findings.push_back({std::move(finding), std::nullopt, std::nullopt});
    return file;
}

// Adds to the counts already held, so parsing several texts accumulates. On failure it stops at
// the bad line, and the findings of the lines before it stay counted.
bool Baseline::Parse(const std::string& text, std::string& error) {
    std::istringstream lines(text);
    size_t number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        // getline leaves the carriage return of a CRLF line end in place. Blank lines are skipped
        // but still numbered, so the error names the line an editor shows.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        // The last argument turns exceptions off: a syntax error yields a discarded value, which
        // has to be tested before the object is used.
        const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        // A member that is missing or not a string reads as empty. That is allowed for path and
        // mask, but an empty code makes the line an error.
        auto text = [&](const nlohmann::json& in, const char* name) {
            const auto member = in.find(name);
            return member != in.end() && member->is_string() ? member->get<std::string>()
                                                             : std::string();
        };
        if (object.is_discarded() || !object.is_object() || text(object, "code").empty()) {
            error = "line " + std::to_string(number) +
                    ": not a finding of lint's JSON output (an object with a \"code\")";
            return false;
        }
        const auto related = object.find("related");
        const std::string relatedMask =
            related != object.end() && related->is_object() ? text(*related, "mask") : "";
        // The key holds neither file, position, severity nor message, so a known finding still
        // matches after lines were inserted above it or its message was reworded. Equal lines add
        // up: two of them hide two such findings, and a third is shown.
        ++counts_[{text(object, "code"), text(object, "path"), text(object, "mask"), relatedMask}];
    }
    return true;
}

// The key must be built from the same four parts in the same order as in Parse. A count that has
// reached 0 stays in the map and no longer matches.
bool Baseline::Absorbs(const ReportedFinding& reported) {
    const auto known =
        counts_.find({reported.finding.code, PathText(reported.finding.path),
                      reported.mask.value_or(""), reported.relatedMask.value_or("")});
    if (known == counts_.end() || known->second == 0) return false;
    --known->second;
    return true;
}

// Takes the files by value and keeps pointers to their findings in shown, so files must not be
// changed between the filtering loop and the writing of the form.
Report MakeReport(std::vector<LintedFile> files, const ReportOptions& options) {
    Report report;
    std::vector<const ReportedFinding*> shown;
    size_t errors = 0;
    size_t warnings = 0;
    bool unloaded = false;
    for (const LintedFile& file : files) {
        // Indexed by severity: 0 for notes, 1 for warnings, 2 for errors, as the summary below
        // reads them.
        size_t counts[3] = {0, 0, 0};
        size_t hidden = 0;
        for (const ReportedFinding& reported : file.findings) {
            // The loaded test comes first, so the error of an unloaded file never reaches the
            // filters or spends a count of the baseline.
            if (file.loaded && !Shown(reported, options)) {
                ++hidden;
                continue;
            }
            shown.push_back(&reported);
            ++counts[static_cast<int>(reported.finding.severity)];
        }
        errors += counts[static_cast<int>(Severity::kError)];
        warnings += counts[static_cast<int>(Severity::kWarning)];
        unloaded = unloaded || !file.loaded;
        // A file with no findings at all gets no summary line. One whose findings are all hidden
        // does, for example "a.txt: 0 errors, 0 warnings, 0 notes (3 more not shown)".
        if (counts[0] + counts[1] + counts[2] + hidden == 0) continue;
        report.summary += file.file + ": " + Counted(counts[2], "error") + ", " +
                          Counted(counts[1], "warning") + ", " + Counted(counts[0], "note") +
                          (hidden ? " (" + std::to_string(hidden) + " more not shown)" : "") + "\n";
    }
    // An unloaded file outranks errors in the findings, although its own finding is counted as an
    // error too. Hidden errors were not counted and do not affect the status.
    if (unloaded)
        report.exitStatus = 2;
    else if (errors != 0)
        report.exitStatus = 1;
    // The limit itself is still allowed: with 3, three warnings pass and a fourth sets the gate
    // message. It applies to the shown warnings of all files together, and raises a status of 0 to
    // 1 without lowering a 2.
    if (options.maxWarnings && warnings > *options.maxWarnings) {
        report.gate = Counted(warnings, "warning") + " shown, more than --max-warnings " +
                      std::to_string(*options.maxWarnings) + "\n";
        if (report.exitStatus == 0) report.exitStatus = 1;
    }
    switch (options.format) {
        case ReportFormat::kText:
            report.out = TextForm(shown);
            break;
        case ReportFormat::kJson:
            report.out = JsonForm(shown);
            // The summary is dropped for the two JSON-based forms, while the gate message and the
            // exit status are kept in all four.
            report.summary.clear();
            break;
        case ReportFormat::kSarif:
            report.out = SarifForm(shown, files);
            report.summary.clear();
            break;
        case ReportFormat::kGithub:
            report.out = GithubForm(shown);
            break;
    }
    return report;
}
