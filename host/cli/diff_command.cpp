// The diff command: what changes from one settings file to another, as the
// plug-in will answer, and with --names the changed answers over a corpus.
#include <string>
#include <vector>

#include "host/analysis/lint.h"
#include "host/cli/change_account.h"
#include "host/cli/commands.h"
#include "host/cli/tool_errors.h"
#include "host/settings/name_file.h"
#include "host/settings/settings_file.h"
#include "platform/utf8.h"

namespace {

// One settings file as a tree with an instance of the plug-in over it.
struct LoadedSide {
    SettingsLocations locations{LintNeedsLocation};
    std::string file;
    std::optional<PluginHost> host;

    // On success this takes the name the loader left in error.source, and the tree moves into the
    // plug-in instance. A file that fails to load ends in Refuse, so no side goes on without a
    // host.
    void Load(const std::string& path, ToolContext& context, const PluginEntryPoints& entries) {
        QxRef<ParamNode> tree;
        SettingsError error;
        if (!LoadSettingsFile(path, context.factory, tree, error, &locations))
            Refuse(error.Describe());
        file = error.source;
        host.emplace(entries, context.factory, std::move(tree));
    }
    // Needs Load first, as it dereferences host. The result points into this LoadedSide, which
    // therefore has to outlive it.
    AccountSide Side() { return {&*host, &locations, file}; }
};

// The names of the corpus whose answer of one list changes one way.
struct CorpusChange {
    bool include;
    bool added;
    // The number of names that changed this way; first holds no more than the limit of them, as
    // examples.
    size_t count = 0;
    std::vector<WString> first;
};

// Asks both instances about every name of the corpus.
std::vector<CorpusChange> CompareCorpus(const std::vector<WString>& names, PluginHost& before,
                                        PluginHost& after, size_t limit) {
    // CompareCorpus picks from these rows by index: 0 and 1 are include added and removed, 2 and 3
    // the same for exclude. Reordering them would file names under the wrong change.
    std::vector<CorpusChange> changes{
        {true, true, 0, {}}, {true, false, 0, {}}, {false, true, 0, {}}, {false, false, 0, {}}};
    auto note = [&](CorpusChange& change, const WString& name) {
        // With a limit of 2 and three changed names, the first two are kept and count ends at 3. A
        // limit of 0 still counts.
        if (change.count++ < limit) change.first.push_back(name);
    };
    for (const WString& name : names) {
        const bool included = before.CheckInclude(name);
        const bool excluded = before.CheckExclude(name);
        // The old answer picks the row: a name included before and no longer now goes to row 1
        // (removed), one newly included to row 0. One name can be noted in both lists.
        if (after.CheckInclude(name) != included) note(changes[included ? 1 : 0], name);
        if (after.CheckExclude(name) != excluded) note(changes[excluded ? 3 : 2], name);
    }
    return changes;
}

// Answers whether anything changed, which RunDiff turns into its exit status. With a JSON writer
// it adds objects to the array RunDiff has opened and leaves answer alone.
bool ReportCorpus(const ToolContext& context, const std::vector<CorpusChange>& changes,
                  std::string& answer) {
    bool any = false;
    for (const CorpusChange& change : changes) {
        if (change.count == 0) continue;
        any = true;
        if (JsonWriter* json = context.json) {
            json->BeginObject().Key("kind").String("corpus");
            json->Key("list").String(change.include ? "include" : "exclude");
            json->Key("change").String(change.added ? "added" : "removed");
            json->Key("count").Int(static_cast<int64_t>(change.count));
            json->Key("examples").BeginArray();
            for (const WString& name : change.first) json->String(ToUtf8(name));
            json->EndArray().EndObject();
            continue;
        }
        answer += std::string("corpus: ") + (change.added ? "now " : "no longer ") +
                  (change.include ? "included" : "excluded") + ": " + std::to_string(change.count) +
                  (change.count == 1 ? " name\n" : " names\n");
        for (const WString& name : change.first) answer += "  " + AnswerText(context, name) + "\n";
    }
    return any;
}

}  // namespace

// Loads both files into instances of the same plug-in, accounts for the changes between them, then
// compares the corpus if there is one. The refusals written here come before the JSON array is
// opened, so they leave no half-written array.
int RunDiff(const Invocation& invocation, ToolContext& context, std::string& answer) {
    const std::string& oldPath = invocation.operands[0];
    const std::string& newPath = invocation.operands[1];
    const bool names = invocation.Has("--names");
    const std::string namesPath = names ? invocation.flags.at("--names") : std::string();
    const size_t limit = invocation.Has("--limit") ? LimitArgument(invocation.flags.at("--limit"))
                                                   : AccountOptions().limit;
    if (invocation.Has("--null") && !names) Refuse("--null needs --names");
    // Each comparison counts as 0 or 1, so OLD and NEW both given as "-" make 2 and are refused.
    // Standard input can be read through just once.
    const int fromStdin = (oldPath == "-") + (newPath == "-") + (namesPath == "-") +
                          (context.settingsFile == std::string("-"));
    if (fromStdin > 1)
        Refuse("only one of OLD, NEW, --names and --settings can read standard input");
    if (context.inSession && fromStdin > 0) Refuse("standard input holds the session's commands");

    PluginEntryPoints entries;
    std::string problem;
    if (!context.library->Resolve(entries, problem)) Refuse(problem);
    LoadedSide before;
    LoadedSide after;
    before.Load(oldPath, context, entries);
    after.Load(newPath, context, entries);
    std::vector<WString> corpus;
    if (names) {
        std::string error;
        if (!ReadNameFile(namesPath, invocation.Has("--null"), corpus, error)) Refuse(error);
    }

    if (context.json) context.json->BeginArray();
    AccountOptions options;
    options.limit = limit;
    const AccountVerdict verdict =
        AccountChanges(context, before.Side(), after.Side(), options, answer);
    // Without --names the comparison is skipped. An empty corpus reports nothing and counts as
    // unchanged.
    const bool corpusChanged =
        names &&
        ReportCorpus(context, CompareCorpus(corpus, *before.host, *after.host, limit), answer);
    if (context.json) context.json->EndArray();
    // A change outranks an undecided verdict: one changed name in the corpus gives kExitFailed
    // even where the account could not decide.
    if (verdict == AccountVerdict::kChanged || corpusChanged) return kExitFailed;
    return verdict == AccountVerdict::kUndecided ? kExitUndecided : kExitOk;
}
