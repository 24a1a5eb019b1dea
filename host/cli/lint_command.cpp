// The lint command: the findings about the settings tree and, with
// --update FILE, about an update tree, as text or JSON lines.
#include <string>
#include <vector>

#include "host/analysis/lint.h"
#include "host/cli/commands.h"
#include "host/cli/tool_errors.h"
#include "host/settings/file_io.h"
#include "host/settings/settings_file.h"
#include "params/qxref.h"

namespace {

// Parses the tree (the tool's settings, or the update file) and lints it;
// a file that cannot be read or parsed is a usage failure.
template <class Lint>
void LintFile(const std::optional<std::string>& path, bool update, QXPAR::ValuesFactory* factory,
              Lint&& lint, std::vector<Finding>& findings) {
    QxRef<ParamNode> tree;
    SettingsError error;
    SettingsLocations locations(LintNeedsLocation);
    const bool loaded = update ? LoadSettingsFile(*path, factory, tree, error, &locations)
                               : LoadToolSettings(path, factory, tree, error, &locations);
    if (!loaded) Refuse(error.Describe());
    for (Finding& finding : lint(LintedTree{tree.Get(), &locations, error.source}))
        findings.push_back(std::move(finding));
}

}  // namespace

int RunLint(const Invocation& invocation, ToolContext& context, std::string& answer) {
    const bool update = invocation.Has("--update");
    if (update && invocation.flags.at("--update") == "-" &&
        context.settingsFile == std::string("-"))
        Refuse("--update and --settings cannot both read standard input");

    LintOptions options;
    SettingsSchema schema;
    if (invocation.Has("--schema")) {
        const std::string& path = invocation.flags.at("--schema");
        std::string text;
        std::string error;
        if (!ReadWholeFile(path, text, error))
            Refuse("cannot read the schema file " + path + ": " + error);
        if (!ReadSettingsSchema(text, schema, error)) Refuse(path + ": " + error);
        options.schema = &schema;
    }
    std::vector<Finding> findings;
    LintFile(
        context.settingsFile, false, context.factory,
        [&](const LintedTree& tree) { return LintSettings(tree, options); }, findings);
    if (update)
        LintFile(
            invocation.flags.at("--update"), true, context.factory,
            [&](const LintedTree& tree) { return LintUpdate(tree, options); }, findings);

    bool anyError = false;
    if (context.json) context.json->BeginArray();
    for (const Finding& finding : findings) {
        if (context.json)
            WriteFindingJson(finding, *context.json);
        else
            answer += FindingText(finding) + "\n";
        anyError = anyError || finding.severity == Severity::kError;
    }
    if (context.json) context.json->EndArray();
    return anyError ? kExitFailed : kExitOk;
}
