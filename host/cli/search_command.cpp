// The search command: names with given answers of the include and exclude
// lists (and of a mask of one's own), or the proof that there is none.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/analysis/name_search.h"
#include "host/cli/change_account.h"
#include "host/cli/commands.h"
#include "host/cli/tool_errors.h"
#include "host/plugin/plugin_rules.h"
#include "masks/masklist.h"
#include "masks/matcher.h"
#include "platform/utf8.h"
#include "platform/wide_runtime.h"

namespace {

// An absent flag gives nullopt, which leaves that list out of the search; "0" asks for names the
// list does not match and "1" for names it does. Any other value is refused, an empty one and
// "true" included.
std::optional<bool> AnswerFlag(const Invocation& invocation, const char* flag) {
    if (!invocation.Has(flag)) return std::nullopt;
    const std::string& value = invocation.flags.at(flag);
    if (value != "0" && value != "1")
        Refuse(std::string(flag) + " must be 0 or 1, not '" + ValidUtf8(value) + "'");
    return value == "1";
}

// "included", "not excluded", ...
std::string Answer(bool include, bool on) {
    return std::string(on ? "" : "not ") + (include ? "included" : "excluded");
}

// Why no name has the answers asked for, in the words of what was asked.
std::string NoneStatement(const std::optional<bool>& include, const std::optional<bool>& exclude,
                          const std::string& like) {
    // Holds an answer for each list asked about, the include list first, so that with both flags
    // given asked[0] speaks of inclusion and asked[1] of exclusion.
    std::vector<std::string> asked;
    if (include) asked.push_back(Answer(true, *include));
    if (exclude) asked.push_back(Answer(false, *exclude));
    const std::string subject = like.empty() ? "name" : "name that " + like + " matches";
    // With neither list asked about, the mask is the only condition left, so the statement is
    // about it alone.
    if (asked.empty()) return like + " matches no name";
    if (asked.size() == 1) {
        // Put as what every such name is instead.
        const bool onList = include.has_value();
        // The failed wish is turned round: when --include 1 finds nothing, wanted is true, Answer
        // gets false, and the result is "every name is not included".
        const bool wanted = onList ? *include : *exclude;
        return "every " + subject + " is " + Answer(onList, !wanted);
    }
    // Two answers cannot be turned round into one, since different names may miss different ones.
    // For --include 1 --exclude 0 this reads "no name is included and not excluded".
    return "no " + subject + " is " + asked[0] + " and " + asked[1];
}

}  // namespace

int RunSearch(const Invocation& invocation, ToolContext& context, std::string& answer) {
    const std::optional<bool> include = AnswerFlag(invocation, "--include");
    const std::optional<bool> exclude = AnswerFlag(invocation, "--exclude");
    // Without --limit the number comes from the defaults of AccountOptions, so changing them
    // changes this command too.
    const size_t limit = invocation.Has("--limit") ? LimitArgument(invocation.flags.at("--limit"))
                                                   : AccountOptions().limit;
    WString like;
    const bool hasLike = invocation.Has("--like");
    if (hasLike) {
        const std::string& given = invocation.flags.at("--like");
        // U+0000 is refused because the mask is later handed to MatchMask as a C string, which
        // would end there and test a shorter mask than the one searched for.
        if (!FromUtf8(given, like) || like.find(WChar(0)) != WString::npos)
            Refuse("--like must be UTF-8 text without U+0000");
        // Compared as the lists compare their masks.
        WideUpper(like);
    }

    ParamNode* tree = context.host->Settings();
    // Owns the languages that the terms point to, so it must live until SearchNames has returned.
    // The unique_ptr keeps each language at its address while the vector grows.
    std::vector<std::unique_ptr<MaskLanguage>> languages;
    std::vector<MaskTerm> terms;
    // Makes one term of a whole list: all its masks, and whether a name has to match. A list
    // without masks still adds its term, so the answer asked for is not forgotten.
    auto listTerm = [&](const WString& listPath, bool matched) {
        MaskTerm term{{}, matched};
        for (const MaskMatch& member : ListMasks(tree, listPath)) {
            languages.push_back(std::make_unique<MaskLanguage>(member.compared));
            term.masks.push_back(languages.back().get());
        }
        terms.push_back(std::move(term));
    };
    if (include) listTerm(IncludeListPath(), *include);
    if (exclude) listTerm(ExcludeListPath(), *exclude);
    if (hasLike) {
        languages.push_back(std::make_unique<MaskLanguage>(like));
        terms.push_back({{languages.back().get()}, true});
    }
    const NameSearchResult found = SearchNames(terms, limit);

    // Every example has the answers asked for, by the plug-in's own checks.
    for (const WString& name : found.examples) {
        // The mask was put in upper case above, so the name needs the same before MatchMask:
        // --like abc is held as ABC. The plug-in's checks get the name as it was found.
        WString upper = name;
        WideUpper(upper);
        const bool fits = (!include || context.host->CheckInclude(name) == *include) &&
                          (!exclude || context.host->CheckExclude(name) == *exclude) &&
                          (!hasLike || MatchMask(upper.c_str(), like.c_str()) != 0);
        // Nothing has been added to the answer or the JSON yet, so a disagreement between search
        // and plug-in ends the command without showing a doubtful example.
        if (!fits)
            throw ToolFailure("the plug-in's answers for '" + ToUtf8(name) +
                              "' are not those searched for");
    }

    // Stays empty just when names were found; both forms of output below rely on that to leave the
    // reason out. The mask appears in it in upper case.
    const std::string statement =
        found.verdict == SearchVerdict::kNone        ? NoneStatement(include, exclude, ToUtf8(like))
        : found.verdict == SearchVerdict::kUndecided ? "the search needs more work than its bound"
                                                     : std::string();
    if (JsonWriter* json = context.json) {
        json->BeginObject().Key("found").Bool(found.verdict == SearchVerdict::kFound);
        json->Key("decided").Bool(found.verdict != SearchVerdict::kUndecided);
        json->Key("examples").BeginArray();
        for (const WString& name : found.examples) json->String(ToUtf8(name));
        json->EndArray();
        if (!statement.empty()) json->Key("reason").String(statement);
        json->EndObject();
    } else {
        for (const WString& name : found.examples) answer += AnswerText(context, name) + "\n";
        if (!statement.empty()) {
            // As update's report: on standard error, beside the answer.
            const std::string line =
                std::string("korvel: search: ") +
                (found.verdict == SearchVerdict::kNone ? "no such name: " : "undecided: ") +
                statement + "\n";
            // Sends out what standard output already holds before the message. The names of this
            // answer are still in the string and are written by the caller.
            std::fflush(stdout);
            std::fwrite(line.data(), 1, line.size(), stderr);
        }
    }
    // A proof that no name exists and a search that gave up lead to different statuses, so a
    // script can tell them apart without reading the message.
    switch (found.verdict) {
        case SearchVerdict::kFound:
            return kExitOk;
        case SearchVerdict::kNone:
            return kExitFailed;
        case SearchVerdict::kUndecided:
            break;
    }
    return kExitUndecided;
}
