// The lint command: the findings about the settings tree and, with
// --update FILE, about an update tree, shown as the flags ask.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/analysis/lint.h"
#include "host/analysis/lint_codes.h"
#include "host/analysis/lint_report.h"
#include "host/cli/commands.h"
#include "host/cli/tool_errors.h"
#include "host/settings/file_io.h"
#include "host/settings/settings_file.h"
#include "params/qxref.h"
#include "platform/utf8.h"

namespace {

// Parses the tree (the tool's settings, or the update file) and lints it; a
// file that cannot be read or parsed is that file's one finding.
template <class Lint>
LintedFile LintFile(const std::optional<std::string>& path, bool update,
                    QXPAR::ValuesFactory* factory, Lint&& lint) {
    QxRef<ParamNode> tree;
    SettingsError error;
    SettingsLocations locations(LintNeedsLocation);
    // An update needs a path, since it is dereferenced here; the tool's settings may come without
    // one, which LoadToolSettings is handed as it is.
    const bool loaded = update ? LoadSettingsFile(*path, factory, tree, error, &locations)
                               : LoadToolSettings(path, factory, tree, error, &locations);
    // False for standard input and for settings given without a path, so the report can tell such
    // sources from real files.
    const bool isFile = path && *path != "-";
    // Running out of memory says nothing about the file, so it is no finding:
    // lint ends as every command does, naming the file (exit 2).
    if (!loaded && error.outOfMemory) RefuseSettingsFile(error);
    if (!loaded) return UnloadedFile(error.source, isFile, error.line, error.column, error.message);
    // Points at locals of this function, so lint must not keep it after returning. The findings
    // are what leaves.
    const LintedTree linted{tree.Get(), &locations, error.source};
    LintedFile file;
    file.file = error.source;
    file.isFile = isFile;
    file.findings = WithMasks(linted, lint(linted));
    return file;
}

// Whether the two names are one file.
bool SameFile(const std::string& a, const std::string& b) {
    // Equal spellings are settled without the file system, which also covers a path that cannot be
    // looked up. Otherwise a failed lookup counts as two different files.
    if (a == b) return true;
    std::error_code failed;
    // Paths travel through the tool as UTF-8, so u8path is needed for names beyond ASCII to reach
    // the file system unchanged on Windows.
    return std::filesystem::equivalent(std::filesystem::u8path(a), std::filesystem::u8path(b),
                                       failed) &&
           !failed;
}

// The codes of a --select or --ignore value, comma-separated, each a code of
// the table.
std::vector<std::string> Codes(const Invocation& invocation, const char* flag) {
    std::vector<std::string> codes;
    if (!invocation.Has(flag)) return codes;
    const std::string& value = invocation.flags.at(flag);
    // For "x,y" the first round takes "x" and moves start to 2; the second finds no comma, and
    // substr cuts the overlong length at the end of the value, giving "y". An empty piece, as
    // after a trailing comma, is looked up like the others.
    for (size_t start = 0;;) {
        const size_t comma = value.find(',', start);
        const std::string code = value.substr(start, comma - start);
        if (!FindLintCode(code))
            Refuse(std::string(flag) + ": no code '" + ValidUtf8(code) +
                   "' (korvel help lint lists them)");
        codes.push_back(code);
        if (comma == std::string::npos) return codes;
        start = comma + 1;
    }
}

// With --json and no --format this answers kText, so RunLint sets the JSON format itself and makes
// a second call just for the refusal of a conflicting --format.
ReportFormat FormatOf(const Invocation& invocation) {
    if (!invocation.Has("--format")) return ReportFormat::kText;
    const std::string& name = invocation.flags.at("--format");
    if (invocation.Has("--json") && name != "json")
        Refuse("--json is --format json, and cannot stand beside --format " + ValidUtf8(name));
    if (name == "text") return ReportFormat::kText;
    if (name == "json") return ReportFormat::kJson;
    if (name == "sarif") return ReportFormat::kSarif;
    if (name == "github") return ReportFormat::kGithub;
    Refuse("--format: no format '" + ValidUtf8(name) + "' (text, json, sarif or github)");
}

// Without the flag the threshold is kNote, the lowest of the three. Names are matched against
// SeverityName, so the flag accepts the spelling that function gives.
Severity LeastSeverity(const Invocation& invocation) {
    if (!invocation.Has("--severity")) return Severity::kNote;
    const std::string& name = invocation.flags.at("--severity");
    for (Severity severity : {Severity::kNote, Severity::kWarning, Severity::kError})
        if (name == SeverityName(severity)) return severity;
    Refuse("--severity: no severity '" + ValidUtf8(name) + "' (note, warning or error)");
}

// No flag gives nullopt, which differs from a value of 0: the first sets no limit, the second is a
// limit of zero.
std::optional<size_t> MaxWarnings(const Invocation& invocation) {
    if (!invocation.Has("--max-warnings")) return std::nullopt;
    const std::string& value = invocation.flags.at("--max-warnings");
    size_t count = 0;
    // Nine digits at most keep the sum below within a size_t of 32 bits. Signs and blanks are
    // refused along with other non-digits.
    if (value.empty() || value.size() > 9 ||
        value.find_first_not_of("0123456789") != std::string::npos)
        Refuse("--max-warnings: '" + ValidUtf8(value) + "' is no count from 0 to 999999999");
    // "120" builds up as 1, 12, 120; leading zeros change nothing.
    for (const char digit : value) count = count * 10 + static_cast<size_t>(digit - '0');
    return count;
}

// The text of the file a flag names, as "the schema file"; refuses a file
// that cannot be read.
std::string FlagFileText(const std::string& path, const char* what) {
    std::string text;
    std::string error;
    if (!ReadWholeFile(path, text, error))
        Refuse(std::string("cannot read the ") + what + " file " + ValidUtf8(path) + ": " + error);
    return text;
}

// The flush pushes the report out before the summary is written to the other stream, so the two
// keep their order where both end up on one terminal.
void Write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

// Checks the flags and reads the schema and baseline before linting a tree, so a wrong flag is
// refused before any finding is made. The report goes straight to the standard streams, which is
// why the answer parameter has no name.
int RunLint(const Invocation& invocation, ToolContext& context, std::string&) {
    const bool update = invocation.Has("--update");
    if (update && invocation.flags.at("--update") == "-" &&
        context.settingsFile == std::string("-"))
        Refuse("--update and --settings cannot both read standard input");
    LintOptions lintOptions;
    // Declared out here because lintOptions keeps its address: it has to live until both lint
    // calls are done.
    SettingsSchema schema;
    if (invocation.Has("--schema")) {
        const std::string& path = invocation.flags.at("--schema");
        std::string error;
        if (!ReadSettingsSchema(FlagFileText(path, "schema"), schema, error))
            Refuse(path + ": " + error);
        lintOptions.schema = &schema;
    }
    ReportOptions options;
    options.format = invocation.Has("--json") ? ReportFormat::kJson : FormatOf(invocation);
    if (invocation.Has("--json")) FormatOf(invocation);  // refuses another --format beside it
    options.select = Codes(invocation, "--select");
    options.ignore = Codes(invocation, "--ignore");
    options.least = LeastSeverity(invocation);
    options.maxWarnings = MaxWarnings(invocation);
    // Like the schema, this is held by address, and MakeReport reads it at the end of the
    // function.
    Baseline baseline;
    if (invocation.Has("--baseline")) {
        const std::string& path = invocation.flags.at("--baseline");
        std::string error;
        if (!baseline.Parse(FlagFileText(path, "baseline"), error))
            Refuse(ValidUtf8(path) + ": " + error);
        options.baseline = &baseline;
    }

    std::vector<LintedFile> files;
    // The settings come first in files; the merge below relies on that when it takes
    // files.front().
    files.push_back(
        LintFile(context.settingsFile, false, context.factory,
                 [&](const LintedTree& tree) { return LintSettings(tree, lintOptions); }));
    if (update) {
        LintedFile linted =
            LintFile(invocation.flags.at("--update"), true, context.factory,
                     [&](const LintedTree& tree) { return LintUpdate(tree, lintOptions); });
        // The same file given twice is one file: its findings once.
        if (context.settingsFile && SameFile(*context.settingsFile, linted.file)) {
            LintedFile& settings = files.front();
            for (ReportedFinding& reported : linted.findings) {
                // The two paths may be spelled differently, so the finding takes the settings
                // file's name, or one file would show up under two.
                reported.finding.file = settings.file;
                // Two findings are the same when code, path, line, column and message all agree;
                // the same place with another message stays a finding of its own. As the search
                // covers findings already merged, repeats within the update's own list fall away
                // too.
                const bool known = std::any_of(settings.findings.begin(), settings.findings.end(),
                                               [&](const ReportedFinding& other) {
                                                   const Finding& a = other.finding;
                                                   const Finding& b = reported.finding;
                                                   return std::string(a.code) == b.code &&
                                                          a.path == b.path && a.line == b.line &&
                                                          a.column == b.column &&
                                                          a.message == b.message;
                                               });
                if (!known) settings.findings.push_back(std::move(reported));
            }
        } else {
            files.push_back(std::move(linted));
        }
    }

    const Report report = MakeReport(std::move(files), options);
    // The report has standard output to itself, so it can be redirected into a file without the
    // summary and gate lines, which go to standard error.
    Write(stdout, report.out);
    Write(stderr, report.summary + report.gate);
    // Maps the report's own numbers to the tool's exit codes: 2 is a usage error, 1 a failure, and
    // anything else counts as success.
    return report.exitStatus == 2 ? kExitUsage : report.exitStatus == 1 ? kExitFailed : kExitOk;
}
