#include "host/commands.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <sstream>

#include "host/file_io.h"
#include "host/settings_file.h"
#include "host/tool_errors.h"
#include "masks/matcher.h"
#include "params/paramhelper.h"
#include "platform/utf8.h"

namespace {

struct CommandForm {
    const char* name;
    Command command;
    size_t minArguments;
    size_t maxArguments;
    const char* usage;
};

constexpr size_t kAny = std::numeric_limits<size_t>::max();

const CommandForm kCommands[] = {
    {"match", Command::kMatch, 2, 2, "match TEXT MASK"},
    {"include", Command::kInclude, 1, 1, "include NAME"},
    {"exclude", Command::kExclude, 1, 1, "exclude NAME"},
    {"check", Command::kCheck, 1, kAny, "check NAME..."},
    {"masks", Command::kMasks, 0, 0, "masks"},
    {"tempfile", Command::kTempFile, 0, 0, "tempfile"},
    {"string", Command::kString, 2, 3, "string NAME DEFAULT [INITIAL]"},
    {"int", Command::kInt, 2, 2, "int NAME DEFAULT"},
    {"bool", Command::kBool, 2, 2, "bool NAME DEFAULT"},
    {"filter", Command::kFilter, 1, 1, "filter NAME"},
    {"update", Command::kUpdate, 1, 1, "update FILE"},
    {"dump", Command::kDump, 0, 0, "dump"},
    {"exports", Command::kExports, 0, 0, "exports"},
    {"session", Command::kSession, 0, 0, "session"},
};

WString WideArgument(const std::string& word, const std::string& what) {
    WString wide;
    size_t bad = 0;
    if (!FromUtf8(word, wide, &bad))
        Refuse(what + " is not valid UTF-8 (at byte " + std::to_string(bad + 1) + ")");
    if (wide.find(WChar(0)) != WString::npos) Refuse(what + " holds U+0000");
    return wide;
}

int32_t IntArgument(const std::string& word) {
    int32_t value = 0;
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, value);
    if (word.empty() || result.ec != std::errc() || result.ptr != end)
        Refuse("DEFAULT must be a decimal integer from -2147483648 to 2147483647, not '" +
               ToUtf8(FromUtf8Lossy(word)) + "'");
    return value;
}

bool BoolArgument(const std::string& word) {
    if (word == "1" || word == "true") return true;
    if (word == "0" || word == "false") return false;
    Refuse("DEFAULT must be 1, 0, true or false, not '" + ToUtf8(FromUtf8Lossy(word)) + "'");
}

std::string Bit(bool on) {
    return on ? "1" : "0";
}

// The eight entry points, by name and, where the platform has them, by
// ordinal; one line each. allFound is false when any is missing or misplaced.
std::string ExportsReport(const PluginLibrary& library, bool& allFound) {
    allFound = true;
    std::string report;
    for (int ordinal = 1; ordinal <= 8; ++ordinal) {
        const char* name = kKorvelEntryNames[ordinal - 1];
        void* byName = library.FindByName(name);
        std::string verdict = "ok";
        if (!byName) {
            verdict = "missing";
        } else if (PluginLibrary::HasOrdinals()) {
            void* byOrdinal = library.FindByOrdinal(ordinal);
            if (!byOrdinal)
                verdict = "no export at ordinal " + std::to_string(ordinal);
            else if (byOrdinal != byName)
                verdict = "ordinal " + std::to_string(ordinal) + " is another function";
        }
        if (verdict != "ok") allFound = false;
        report += std::to_string(ordinal) + "\t" + name + "\t" + verdict + "\n";
    }
    return report;
}

bool ReadLine(std::FILE* in, std::string& line) {
    line.clear();
    int c;
    while ((c = std::getc(in)) != EOF) {
        if (c == '\n') return true;
        line.push_back(static_cast<char>(c));
    }
    return !line.empty();
}

std::vector<std::string> SplitAtTabs(const std::string& line) {
    std::vector<std::string> words;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        words.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return words;
        start = tab + 1;
    }
}

// Converts the arguments of words (the command first) into request.
void ConvertArguments(const std::vector<std::string>& words, Request& request) {
    switch (request.command) {
        case Command::kInt:
            request.intDefault = IntArgument(words[2]);
            request.texts.push_back(WideArgument(words[1], "NAME"));
            break;
        case Command::kBool:
            request.boolDefault = BoolArgument(words[2]);
            request.texts.push_back(WideArgument(words[1], "NAME"));
            break;
        case Command::kUpdate:
            request.path = words[1];
            WideArgument(words[1], "FILE");  // only checked; the path stays UTF-8
            break;
        default:
            for (size_t i = 1; i < words.size(); ++i)
                request.texts.push_back(WideArgument(words[i], "argument " + std::to_string(i)));
            break;
    }
}

}  // namespace

Request ParseRequest(const std::vector<std::string>& words) {
    if (words.empty() || words[0].empty()) Refuse("no command given (see korvel --help)");
    const std::string& name = words[0];
    const CommandForm* form = nullptr;
    for (const CommandForm& candidate : kCommands)
        if (name == candidate.name) form = &candidate;
    if (!form) Refuse("unknown command '" + ToUtf8(FromUtf8Lossy(name)) + "' (see korvel --help)");
    const size_t count = words.size() - 1;
    if (count < form->minArguments || count > form->maxArguments)
        Refuse(name + ": wrong number of arguments (usage: " + form->usage + ")");

    Request request;
    request.command = form->command;
    try {
        ConvertArguments(words, request);
    } catch (const ToolFailure& failure) {
        Refuse(name + ": " + failure.what());
    }
    return request;
}

bool Execute(const Request& request, ToolContext& context, std::string& answer) {
    if (request.command == Command::kExports) {
        bool allFound = false;
        answer += ExportsReport(context.library, allFound);
        return allFound;
    }
    PluginHost& host = *context.host;
    const std::vector<WString>& texts = request.texts;
    switch (request.command) {
        case Command::kMatch:
            // The plug-in exports no matcher: the tool runs the same matcher
            // code, linked in, on the bare text and mask.
            answer += Bit(MatchMask(texts[0].c_str(), texts[1].c_str()) != 0) + "\n";
            break;
        case Command::kInclude:
            answer += Bit(host.CheckInclude(texts[0])) + "\n";
            break;
        case Command::kExclude:
            answer += Bit(host.CheckExclude(texts[0])) + "\n";
            break;
        case Command::kCheck:
            for (const WString& name : texts) {
                const bool included = host.CheckInclude(name);
                const bool excluded = host.CheckExclude(name);
                answer += Bit(included) + "\t" + Bit(excluded) + "\t" + ToUtf8(name) + "\n";
            }
            break;
        case Command::kMasks:
            answer += ToUtf8(host.MaskList()) + "\n";
            break;
        case Command::kTempFile:
            answer += ToUtf8(host.TempFileName()) + "\n";
            break;
        case Command::kString:
            answer += ToUtf8(host.GetString(texts[0], texts[1],
                                            texts.size() > 2 ? texts[2] : WString())) +
                      "\n";
            break;
        case Command::kInt:
            answer += std::to_string(host.GetInt(texts[0], request.intDefault)) + "\n";
            break;
        case Command::kBool:
            answer += Bit(host.GetBool(texts[0], request.boolDefault)) + "\n";
            break;
        case Command::kFilter:
            answer += Bit(host.FilterEnabled(texts[0])) + "\n";
            break;
        case Command::kUpdate: {
            QxRef<ParamNode> tree;
            SettingsError error;
            if (!LoadSettingsFile(request.path, context.factory, tree, error))
                Refuse(error.Describe());
            host.UpdateSettings(tree.Get());
            break;
        }
        case Command::kDump: {
            // The plug-in exports no dump either: the tool prints the tree
            // it handed over (which update settings changes in place) with
            // the same dump code, linked in. It writes to standard output
            // itself, with the wide print on Windows.
            const WideStdoutAsUtf8 utf8Output;
            ParamHelper settings(host.Settings());
            std::wostringstream unassigned;  // written only for a helper without a node
            DumpParamHelper(unassigned, settings);
            break;
        }
        case Command::kExports:
        case Command::kSession:
            break;  // handled by the caller
    }
    return true;
}

int RunSession(ToolContext& context, std::FILE* in, std::FILE* out) {
    bool anyFailed = false;
    std::string line;
    while (ReadLine(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string answer;
        try {
            if (line.empty()) Refuse("an empty line holds no command");
            const Request request = ParseRequest(SplitAtTabs(line));
            if (request.command == Command::kSession) Refuse("a session cannot start another");
            if (request.command == Command::kUpdate && request.path == "-")
                Refuse("update: standard input holds the session's commands");
            if (!Execute(request, context, answer)) anyFailed = true;
        } catch (const ToolFailure& failure) {
            answer = std::string("error: ") + failure.what() + "\n";
            anyFailed = true;
        } catch (QXERR::Error* error) {
            QxRef<QXERR::Error> held(error);
            answer = "error: the plug-in raised an error: " + DescribeError(error) + "\n";
            anyFailed = true;
        } catch (const std::exception& failure) {
            answer = std::string("error: ") + failure.what() + "\n";
            anyFailed = true;
        }
        std::fwrite(answer.data(), 1, answer.size(), out);
        // Answers go out as they are made, so that a program driving the
        // session can read each before it writes the next line.
        std::fflush(out);
    }
    if (std::ferror(in))
        throw ToolFailure(std::string("cannot read standard input: ") + std::strerror(errno));
    return anyFailed ? kExitFailed : kExitOk;
}
