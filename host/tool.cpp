/*
 * Runs one command-line call of the tool and turns its outcome into an exit status. Run reads the
 * options, parses the command, directs the library's log, builds the settings tree and loads the
 * plug-in, in that order, so a mistake in the command line is reported before a plug-in is loaded.
 * For commands other than exports it then creates a PluginHost over the tree and answers through a
 * ToolContext. Error objects thrown by the plug-in are caught in Run, while its library is still
 * loaded; refusals and standard exceptions are caught in RunTool, which prints them to standard
 * error.
 */
#include "host/tool.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>

#include "host/commands.h"
#include "host/example_settings.h"  // generated from examples/settings.json
#include "host/plugin_host.h"
#include "host/plugin_loader.h"
#include "host/settings_file.h"
#include "host/tool_errors.h"
#include "params/qxref.h"
#include "qxcp/qxcp_host.h"

namespace {

const char kExampleSettingsSource[] = "built-in example";

const char kHelp[] =
    "Usage: korvel [--settings FILE] [--plugin PATH] [--log FILE] COMMAND [ARG...]\n"
    "       korvel --help | --version\n"
    "\n"
    "Loads the KORVEL plug-in, creates one instance over a settings tree and\n"
    "answers COMMAND through the plug-in's entry points and callbacks.\n"
    "\n"
    "Options:\n"
    "  --settings FILE  the settings tree, a JSON object ('-': standard input);\n"
    "                   default: the built-in example configuration\n"
    "  --plugin PATH    the plug-in library; default: the one installed with korvel\n"
    "  --log FILE       append the parameter library's failure reports to FILE\n"
    "                   ('-': standard error); default: nowhere\n"
    "\n"
    "Commands:\n"
    "  match TEXT MASK                1 if TEXT matches the wildcard MASK as given, else 0\n"
    "  include NAME                   1 if NAME falls under the include masks, else 0\n"
    "  exclude NAME                   1 if NAME falls under the exclude masks, else 0\n"
    "  check NAME...                  include, exclude and NAME, TAB-separated, per NAME\n"
    "  masks                          the joined mask text\n"
    "  tempfile                       creates a fresh temporary file; prints its path\n"
    "  string NAME DEFAULT [INITIAL]  a string setting, NAME as SECTION\\KEY; the host\n"
    "                                 string starts as INITIAL (default: empty)\n"
    "  int NAME DEFAULT               an integer setting\n"
    "  bool NAME DEFAULT              a boolean setting; DEFAULT is 1, 0, true or false\n"
    "  filter NAME                    1 if the filter NAME is switched on, else 0\n"
    "  update FILE                    hands the settings tree in FILE to the instance\n"
    "  dump                           prints the current settings tree\n"
    "  exports                        looks up the eight entry points; one line each\n"
    "  session                        answers commands from standard input, one a\n"
    "                                 line, arguments separated by TAB characters\n"
    "\n"
    "Exit status: 0 answered; 1 an error object left the plug-in, or a session\n"
    "line failed; 2 a usage error, an unusable settings file or plug-in.\n"
    "\n"
    "Example:\n"
    "  korvel check Setup.EXE invoice.pdf ~WRL0003.tmp\n"
    "  1\t0\tSetup.EXE\n"
    "  0\t0\tinvoice.pdf\n"
    "  0\t1\t~WRL0003.tmp\n";

struct Options {
    std::optional<std::string> settings;
    std::optional<std::string> plugin;
    std::optional<std::string> log;
    bool help = false;
    bool version = false;
    std::vector<std::string> words;  // the command and its arguments
};

Options ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    size_t i = 0;
    // Stops at the first word that does not begin with "--". That word is the command, and the
    // words after it are its arguments even when they begin with "--".
    for (; i < arguments.size() && arguments[i].compare(0, 2, "--") == 0; ++i) {
        const std::string& option = arguments[i];
        if (option == "--help") {
            options.help = true;
            continue;
        }
        if (option == "--version") {
            options.version = true;
            continue;
        }
        std::optional<std::string>* slot = option == "--settings" ? &options.settings
                                           : option == "--plugin" ? &options.plugin
                                           : option == "--log"    ? &options.log
                                                                  : nullptr;
        // These checks rely on Refuse not returning: the code after them dereferences slot and
        // reads the next argument.
        if (!slot) Refuse("unknown option '" + option + "' (see korvel --help)");
        if (*slot) Refuse(option + " given twice");
        // The next word is taken as the value whatever it looks like, so --log --help logs to a
        // file named --help.
        if (i + 1 == arguments.size()) Refuse(option + " needs a value");
        *slot = arguments[++i];
    }
    options.words.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
    return options;
}

void Write(std::FILE* stream, const std::string& text) {
    // The result is not looked at here; RunTool finds failed writes to standard output through
    // ferror.
    std::fwrite(text.data(), 1, text.size(), stream);
}

void Fail(const std::string& message) {
    Write(stderr, "korvel: " + message + "\n");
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
    // With an error code passed, a path that cannot be examined counts as absent instead of
    // raising an exception.
    std::error_code unused;
    if (!std::filesystem::exists(std::filesystem::u8path(beside), unused)) {
        const std::string installed =
            ExecutableDirectory() + KORVEL_INSTALLED_PLUGIN_DIR "/" KORVEL_PLUGIN_FILE;
        // Used only if the file is there; when neither file exists, the path beside the tool is
        // returned.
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
    // If no absolute path can be formed, the path is used as given.
    return failed ? path : absolute.u8string();
}

int Run(const std::vector<std::string>& arguments) {
    const Options options = ParseOptions(arguments);
    // Answered before the command is parsed, so --help needs no command; given together with
    // --version, help wins.
    if (options.help) {
        Write(stdout, kHelp);
        return kExitOk;
    }
    if (options.version) {
        Write(stdout, "korvel " KORVEL_VERSION "\n");
        return kExitOk;
    }
    const Request request = ParseRequest(options.words);
    // Both would read the same stream, and loading the settings reads it whole, leaving no
    // commands for the session. Without --settings the empty optional compares unequal.
    if (request.command == Command::kSession && options.settings == std::string("-"))
        Refuse("session: standard input holds the session's commands, not the settings");
    // Done before the factory is created, so that reports made from then on go where the user
    // asked.
    DirectLog(options.log);

    QxRef<QXPAR::ValuesFactory> factory;
    QXPAR_CreateValuesFactory(factory.Out());
    QxRef<ParamNode> settings;
    SettingsError settingsError;
    const bool loaded =
        options.settings
            ? LoadSettingsFile(*options.settings, factory.Get(), settings, settingsError)
            : ParseSettings(kExampleSettingsJson, kExampleSettingsSource, factory.Get(), settings,
                            settingsError);
    if (!loaded) Refuse(settingsError.Describe());

    // The library outlives everything it made, error objects in flight included.
    PluginLibrary library;
    std::string problem;
    const std::string pluginPath = options.plugin ? AbsolutePath(*options.plugin) : DefaultPlugin();
    if (!library.Load(pluginPath, problem)) Refuse(problem);

    // Declared outside the try block so that it still exists in the handler below, and after
    // library so that it is destroyed first.
    std::optional<PluginHost> host;
    ToolContext context{library, nullptr, factory.Get()};
    try {
        // The exports command needs no instance and runs without requiring that Resolve succeeds,
        // so context.host stays null for it.
        if (request.command != Command::kExports) {
            PluginEntryPoints entries;
            if (!library.Resolve(entries, problem)) Refuse(pluginPath + ": " + problem);
            host.emplace(entries, factory.Get(), std::move(settings));
            context.host = &*host;
        }
        if (request.command == Command::kSession) return RunSession(context, stdin, stdout);
        std::string answer;
        const bool complete = Execute(request, context, answer);
        // Written even when Execute reports the command incomplete, so that any lines already
        // produced are not lost.
        Write(stdout, answer);
        if (!complete) {
            Fail("the plug-in '" + pluginPath + "' lacks entry points or has them misplaced");
            return kExitUsage;
        }
        return kExitOk;
    } catch (QXERR::Error* error) {
        // Holds the error until the handler ends, after DescribeError has read it and while the
        // library is still loaded.
        QxRef<QXERR::Error> held(error);
        Fail("the plug-in raised an error: " + DescribeError(error));
        return kExitFailed;
    }
}

}  // namespace

int RunTool(const std::vector<std::string>& arguments) {
    int status;
    try {
        status = Run(arguments);
    } catch (const ToolFailure& failure) {
        // A refusal carries its own exit status; other standard exceptions give kExitFailed.
        Fail(failure.what());
        return failure.status();
    } catch (const std::exception& failure) {
        Fail(failure.what());
        return kExitFailed;
    }
    // Output may sit in the buffer until now, so a full disk can show up only at this flush;
    // ferror catches writes that failed earlier. A failure here replaces the status Run returned.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Fail("cannot write to standard output");
        return kExitFailed;
    }
    return status;
}
