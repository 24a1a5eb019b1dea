// The tool's commands: checking a command and its arguments, answering it
// through a plug-in instance, and the session that answers many in turn.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/plugin_host.h"
#include "host/plugin_loader.h"
#include "params/qxcp.h"
#include "params/wide.h"

enum class Command {
    kMatch,
    kInclude,
    kExclude,
    kCheck,
    kMasks,
    kTempFile,
    kString,
    kInt,
    kBool,
    kFilter,
    kUpdate,
    kDump,
    kExports,
    kSession,
};

// A command with its arguments checked and converted.
struct Request {
    Command command = Command::kMasks;
    std::vector<WString> texts;  // names, defaults and initial text, in their order
    int32_t intDefault = 0;
    bool boolDefault = false;
    std::string path;  // the file of update (UTF-8)
};

// Checks a command and its arguments (UTF-8 words, the command first).
// Throws ToolFailure with kExitUsage naming what is wrong.
Request ParseRequest(const std::vector<std::string>& words);

// What commands run against.
struct ToolContext {
    const PluginLibrary& library;
    PluginHost* host;  // null only for exports, which needs no instance
    QXPAR::ValuesFactory* factory;
};

// Answers a request into answer (whole lines). Throws ToolFailure, and lets
// error objects from the plug-in pass as QXERR::Error*. Answers false only
// for exports that found something wrong.
bool Execute(const Request& request, ToolContext& context, std::string& answer);

// Reads commands from in, one a line with TAB-separated arguments, and
// answers each on out; a line that fails answers "error: ...". Answers the
// exit status: kExitFailed when any line failed, else kExitOk.
int RunSession(ToolContext& context, std::FILE* in, std::FILE* out);
