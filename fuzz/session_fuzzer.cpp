// The host tool's session on arbitrary input lines, over one plug-in instance
// per input on the example settings: never a crash, an exit status of 0 or 1
// only, and after each input every library object made for it is gone again.
// An input whose first byte is odd runs as a JSON session (the rest of the
// input its lines), where each input line must get exactly one answer line.
//
// Files stay in a directory of the fuzzer's own: it is the working directory
// and TMPDIR, "update" is kept to plain file names in it (two settings files
// lie there), and the temporary files that requests make are removed after
// each input.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/cli/commands.h"
#include "host/cli/tool_errors.h"
#include "host/plugin/plugin_host.h"
#include "host/plugin/plugin_loader.h"
#include "host/settings/file_io.h"
#include "host/settings/settings_file.h"
#include "params/qxcp.h"
#include "params/qxref.h"
#include "qxcp/qxcp_host.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    ReportFinding("session", what);
}

struct Fixture {
    PluginLibrary library;
    PluginEntryPoints entries;
    std::string settingsJson;
    std::string directory;
    std::FILE* answers = nullptr;
};

Fixture& State() {
    static Fixture fixture;
    return fixture;
}

void WriteFile(const std::string& name, const std::string& text) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size())
        Fail("cannot write " + name);
    std::fclose(file);
}

// Removes the files of the directory, the two settings files too when all is
// set.
void RemoveFiles(const std::string& directory, bool all) {
    DIR* dir = opendir(directory.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!all && (name == "new.json" || name == "bad.json")) continue;
        unlink((directory + "/" + name).c_str());
    }
    closedir(dir);
}

void RemoveDirectory() {
    RemoveFiles(State().directory, true);
    rmdir(State().directory.c_str());
}

// Whether every "update" line names a plain file of the working directory.
bool UpdatesStayInside(const std::string& input) {
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(start, end - start);
        if (line.compare(0, 7, "update\t") == 0) {
            const std::string path = line.substr(7);
            if (path.empty() ||
                path.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                       "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-."
                                       "\r") != std::string::npos ||
                path[0] == '.') {
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

// Whether a JSON session's input stays clear of "update", whose path the
// JSON lines could hide in escapes.
bool JsonUpdatesStayInside(const std::string& input) {
    return input.find("update") == std::string::npos && input.find("\\u") == std::string::npos;
}

size_t CountLines(const std::string& text) {
    size_t lines = 0;
    for (size_t at = 0; at < text.size(); ++lines) {
        const size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

void RunOne(const std::string& input, bool json) {
    Fixture& state = State();
    QxRef<QXPAR::ValuesFactory> factory;
    QXPAR_CreateValuesFactory(factory.Out());
    QxRef<ParamNode> settings;
    SettingsError error;
    if (!ParseSettings(state.settingsJson, "settings.json", factory.Get(), settings, error))
        Fail("the example settings do not load: " + error.Describe());

    PluginHost host(state.entries, factory.Get(), std::move(settings));
    ToolContext context{&state.library, &host, factory.Get(), std::nullopt};
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    if (!in) Fail("fmemopen failed");
    char* answers = nullptr;
    size_t answersSize = 0;
    std::FILE* out = json ? open_memstream(&answers, &answersSize) : state.answers;
    if (!out) Fail("open_memstream failed");
    int status = -1;
    try {
        status = AnswerSession(context, in, out, json);
    } catch (const ToolFailure& failure) {
        Fail(std::string("the session ended with a failure: ") + failure.what());
    }
    std::fclose(in);
    if (json) {
        std::fclose(out);
        const std::string text(answers, answersSize);
        std::free(answers);
        if (CountLines(text) != CountLines(input))
            Fail(std::to_string(CountLines(input)) + " lines answered by " +
                 std::to_string(CountLines(text)));
    }
    if (status != kExitOk && status != kExitFailed) Fail("exit status " + std::to_string(status));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fixture& state = State();
    QXCP_LogToNowhere();
    std::string error;
    if (!state.library.Load(DefaultPluginPath(), error) ||
        !state.library.Resolve(state.entries, error)) {
        Fail(error);
    }
    if (!ReadWholeFile(KORVEL_EXAMPLE_SETTINGS, state.settingsJson, error)) Fail(error);

    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvel-session-XXXXXX";
    if (!mkdtemp(&pattern[0])) Fail("cannot make a working directory in " + pattern);
    state.directory = pattern;
    std::atexit(RemoveDirectory);
    if (chdir(pattern.c_str()) != 0) Fail("cannot enter the working directory");
    setenv("TMPDIR", pattern.c_str(), 1);
    WriteFile("new.json",
              "{\"QXMT_SE_TIME_LIMIT\": 5, \"UseAVFilter\": false, \"FILTER_LIST\": "
              "{\"AV_FILTER\": {\"QXMT_SE_INCLUDE_LIST\": {\"a\": \"*.new\"}}}}");
    WriteFile("bad.json", "{\"a\": 1.5}");
    // The plug-in's update lines and the dump go to standard output.
    if (!std::freopen("/dev/null", "w", stdout)) Fail("cannot silence standard output");
    state.answers = std::fopen("/dev/null", "w");
    if (!state.answers) Fail("cannot open /dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return -1;
    const bool json = data[0] & 1;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (!(json ? JsonUpdatesStayInside(input) : UpdatesStayInside(input))) return -1;
    RunReleasingAll("session", [&] { RunOne(input, json); });
    RemoveFiles(State().directory, false);
    return 0;
}
