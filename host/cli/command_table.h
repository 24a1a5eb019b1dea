// The tool's commands, one row each: name, flags, operands, help text, what
// the command needs, and its handler. The command-line parser, the session,
// `--help` and `korvel help COMMAND` all read this one table.
//
// Adding a command is adding a row to the table in command_table.cpp and
// writing its handler; nothing else lists commands.
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/plugin/plugin_host.h"
#include "host/plugin/plugin_loader.h"
#include "host/settings/json_writer.h"
#include "params/qxcp.h"

// What must be set up before a command's handler runs.
enum class Needs {
    kNothing,   // neither settings nor the plug-in (help)
    kLibrary,   // the loaded plug-in library, but no instance (exports)
    kInstance,  // an instance of the plug-in over the settings tree
};

// What handlers run against.
struct ToolContext {
    const PluginLibrary* library;  // null for commands that need nothing
    PluginHost* host;              // null unless the command needs an instance
    QXPAR::ValuesFactory* factory;
    // The --settings value as given ("-" for standard input); empty for the
    // built-in example.
    std::optional<std::string> settingsFile;
    bool inSession = false;
    // Set when the answer is wanted as JSON (--json, or a JSON session): the
    // handler writes its answer there, one JSON value, instead of writing
    // text. A list of results (one per name, per finding) is a JSON array.
    JsonWriter* json = nullptr;
};

struct CommandRow;

// A command line (or session line) split into the command's row, its flags
// and its operands, with the counts checked against the row.
struct Invocation {
    const CommandRow* row = nullptr;
    std::map<std::string, std::string> flags;  // given flags by name ("--json"); "" for switches
    std::vector<std::string> operands;         // UTF-8, in their order
    // --help or -h after the name, before any "--": the command's own help is
    // the answer, and nothing else is read.
    bool help = false;

    bool Has(const char* flag) const { return flags.count(flag) != 0; }
};

// Answers the invocation into answer (whole lines). Throws ToolFailure, and
// lets error objects from the plug-in pass as QXERR::Error*. Answers the exit
// status of a command that ran: kExitOk, or another status when the answer
// itself says something is wrong (exports with a missing entry point).
using CommandHandler = int (*)(const Invocation& invocation, ToolContext& context,
                               std::string& answer);

struct CommandRow {
    const char* name;
    // The flags it takes, blank-separated, as "--json --all"; a flag written
    // "--update=FILE" takes a value (given as "--update FILE" or
    // "--update=FILE").
    const char* flags;
    const char* operands;  // as shown in the usage line: "NAME DEFAULT [INITIAL]"
    size_t minOperands;
    size_t maxOperands;   // kAnyCount: no limit
    const char* summary;  // one line for the command list of --help
    const char* details;  // further lines for `korvel help NAME`; "" when none
    Needs needs;
    bool inSession;  // whether a session line may run it
    CommandHandler handler;
    // Whether --names FILE may take the place of the NAME operands: the
    // names are then read from FILE, where nothing is taken for a flag.
    bool namesFromFile = false;
};

constexpr size_t kAnyCount = static_cast<size_t>(-1);

// The rows of a table, for range-for.
template <typename Row>
struct TableRows {
    const Row* first;
    const Row* last;
    const Row* begin() const { return first; }
    const Row* end() const { return last; }
};

// Every command, in the order --help lists them.
using CommandRows = TableRows<CommandRow>;
CommandRows CommandTable();

// The row of that name, or null.
const CommandRow* FindCommand(const std::string& name);

// Splits words (the command first) into an invocation. Words after the
// command that begin with "--" are its flags, up to a word "--", after which
// every word is an operand. A --help or -h before that asks for the command's
// help, whatever else the words hold. Throws ToolFailure with kExitUsage
// naming what is wrong. --null is refused without --names, and NAME operands
// beside --names of a row whose names may come from a file.
Invocation ParseInvocation(const std::vector<std::string>& words);

// Runs the invocation's handler. With --json given (and no JSON writer in
// the context yet) it answers the JSON value's lines: an array one element
// per line, any other value on one line. A usage failure it throws names the
// command ("int: DEFAULT must be ...").
int RunCommand(const Invocation& invocation, ToolContext& context, std::string& answer);

// "korvel NAME [--flag]... OPERANDS", the row's usage line without "korvel ".
std::string UsageOf(const CommandRow& row);

// A flag of a command as its row writes it: "--update=FILE" is the flag
// "--update" with a value called "FILE".
struct FlagForm {
    std::string name;   // "--json"
    std::string value;  // what its value is called ("FILE"); empty for a switch
};
std::vector<FlagForm> FlagsOf(const CommandRow& row);

// The tool's options, which come before the command.
struct OptionRow {
    const char* name;     // "--settings"
    const char* alias;    // a short form ("-h"); "" when none
    const char* value;    // what its value is called ("FILE"); "" for a switch
    const char* summary;  // for --help; lines after the first start with a line feed
};
using OptionRows = TableRows<OptionRow>;
OptionRows OptionTable();

// The tool's two usage lines, without "Usage: ", and what it does.
extern const char* const kToolUsage[2];
extern const char kToolDescription[];

// The text of --help, and of `korvel help NAME`.
std::string ToolHelp();
std::string CommandHelp(const CommandRow& row);
