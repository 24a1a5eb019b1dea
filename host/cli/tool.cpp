#include "host/cli/tool.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>

#include "host/cli/command_table.h"
#include "host/cli/commands.h"
#include "host/cli/memory_reserve.h"
#include "host/cli/tool_errors.h"
#include "host/plugin/plugin_host.h"
#include "host/plugin/plugin_loader.h"
#include "host/settings/settings_file.h"
#include "params/qxref.h"
#include "qxcp/qxcp_host.h"

namespace {

struct Options {
    std::optional<std::string> settings;
    std::optional<std::string> plugin;
    std::optional<std::string> log;
    bool help = false;
    bool version = false;
    std::vector<std::string> words;  // the command and its arguments
};

// The tool's options come before the command; "--" ends them.
Options ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    size_t i = 0;
    for (; i < arguments.size() && arguments[i].size() > 1 && arguments[i][0] == '-'; ++i) {
        const std::string& word = arguments[i];
        if (word == "--") {
            ++i;
            break;
        }
        if (word == "--help" || word == "-h") {
            options.help = true;
            continue;
        }
        if (word == "--version") {
            options.version = true;
            continue;
        }
        const size_t equals = word.find('=');
        const std::string option = word.substr(0, equals);
        std::optional<std::string>* slot = option == "--settings" ? &options.settings
                                           : option == "--plugin" ? &options.plugin
                                           : option == "--log"    ? &options.log
                                                                  : nullptr;
        if (!slot) Refuse("unknown option '" + option + "' (see korvel --help)");
        if (*slot) Refuse(option + " given twice");
        if (equals != std::string::npos) {
            *slot = word.substr(equals + 1);
        } else {
            if (i + 1 == arguments.size()) Refuse(option + " needs a value");
            *slot = arguments[++i];
        }
        // An empty value names no file, and is refused as a missing one.
        if ((*slot)->empty()) Refuse(option + " needs a value");
    }
    options.words.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
    return options;
}

void Write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

void Fail(const std::string& message) {
    Write(stderr, "korvel: " + message + "\n");
}

// Fail for the last message of a run: writes without allocating, so that it
// cannot fail for want of memory itself. Each line of a message of several
// (the problems of a settings file) starts as a line of its own.
void FailSafely(const char* message) {
    std::fputs("korvel: ", stderr);
    for (const char* at = message; *at; ++at) {
        std::fputc(*at, stderr);
        if (*at == '\n') std::fputs("korvel: ", stderr);
    }
    std::fputs("\n", stderr);
}

void DirectLog(const std::optional<std::string>& log) {
    if (!log) {
        QXCP_LogToNowhere();
    } else if (*log == "-") {
        QXCP_LogToStderr();
    } else if (!QXCP_LogToFile(log->c_str())) {
        Refuse("cannot open the log file '" + *log + "'");
    }
}

// The plug-in beside the tool, as in a build tree; failing that, where an
// installation puts it relative to the tool.
std::string DefaultPlugin() {
    const std::string beside = DefaultPluginPath();
#ifdef KORVEL_INSTALLED_PLUGIN_DIR
    std::error_code unused;
    if (!std::filesystem::exists(std::filesystem::u8path(beside), unused)) {
        const std::string installed =
            ExecutableDirectory() + KORVEL_INSTALLED_PLUGIN_DIR "/" KORVEL_PLUGIN_FILE;
        if (std::filesystem::exists(std::filesystem::u8path(installed), unused)) return installed;
    }
#endif
    return beside;
}

// A path given on the command line names a file relative to the current
// directory, never one the system's library search would pick.
std::string AbsolutePath(const std::string& path) {
    std::error_code failed;
    const std::filesystem::path absolute =
        std::filesystem::absolute(std::filesystem::u8path(path), failed);
    return failed ? path : absolute.u8string();
}

int Run(const std::vector<std::string>& arguments) {
    const Options options = ParseOptions(arguments);
    if (options.help) {
        Write(stdout, ToolHelp());
        return kExitOk;
    }
    const std::string pluginPath = options.plugin ? AbsolutePath(*options.plugin) : DefaultPlugin();
    if (options.version) {
        std::error_code unused;
        const bool found =
            std::filesystem::is_regular_file(std::filesystem::u8path(pluginPath), unused);
        Write(stdout, "korvel " KORVEL_VERSION "\nplug-in: " + pluginPath +
                          (found ? "" : " (no such file)") + "\n");
        return kExitOk;
    }
    const Invocation invocation = ParseInvocation(options.words);
    const CommandRow& row = *invocation.row;
    // A command's help needs neither settings nor the plug-in.
    const Needs needs = invocation.help ? Needs::kNothing : row.needs;
    if (!invocation.help && row.handler == RunSession && options.settings == std::string("-"))
        Refuse("session: standard input holds the session's commands, not the settings");
    DirectLog(options.log);

    QxRef<QXPAR::ValuesFactory> factory;
    QXPAR_CreateValuesFactory(factory.Out());
    ToolContext context{nullptr, nullptr, factory.Get(), options.settings};
    // The answer goes out only when memory held out for all of it.
    auto answer = [&] {
        std::string text;
        const int status = RunCommand(invocation, context, text);
        if (MemoryRanOut()) throw std::bad_alloc();
        Write(stdout, text);
        return status;
    };
    if (needs == Needs::kNothing) return answer();

    QxRef<ParamNode> settings;
    SettingsError settingsError;
    if (!LoadToolSettings(options.settings, factory.Get(), settings, settingsError))
        RefuseSettingsFile(settingsError);

    // The library outlives everything it made, error objects in flight included.
    PluginLibrary library;
    std::string problem;
    if (!library.Load(pluginPath, problem)) Refuse(problem);
    context.library = &library;

    std::optional<PluginHost> host;
    try {
        if (needs == Needs::kInstance) {
            PluginEntryPoints entries;
            if (!library.Resolve(entries, problem)) Refuse(pluginPath + ": " + problem);
            host.emplace(entries, factory.Get(), std::move(settings));
            context.host = &*host;
        }
        const int status = answer();
        if (status == kExitUsage && needs == Needs::kLibrary)
            Fail("the plug-in '" + pluginPath + "' lacks entry points or has them misplaced");
        return status;
    } catch (QXERR::Error* error) {
        QxRef<QXERR::Error> held(error);
        Fail("the plug-in raised an error: " + DescribeError(error));
        return kExitFailed;
    }
}

}  // namespace

int RunTool(const std::vector<std::string>& arguments) {
    int status;
    try {
        ArmMemoryReserve();
        status = Run(arguments);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            Fail("cannot write to standard output");
            return kExitFailed;
        }
        return status;
    } catch (const std::bad_alloc&) {
        // Nothing more can be allocated, the message included.
        FailOutOfMemory();
        return kExitFailed;
    } catch (const ToolFailure& failure) {
        if (MemoryRanOut()) {
            FailOutOfMemory();
            return kExitFailed;
        }
        status = failure.status();
        FailSafely(failure.what());
    } catch (const std::exception& failure) {
        status = kExitFailed;
        FailSafely(failure.what());
    }
    return status;
}

void FailOutOfMemory() {
    std::fputs("korvel: out of memory\n", stderr);
}
