// The handlers of the tool's commands (rows of the table in
// command_table.cpp), and the session that answers many commands in turn.
#pragma once

#include <cstdio>
#include <string>

#include "host/command_table.h"

int RunMatch(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunInclude(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunExclude(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunCheck(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunMasks(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunTempFile(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunString(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunInt(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunBool(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunFilter(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunUpdate(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunDump(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunExports(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunHelp(const Invocation& invocation, ToolContext& context, std::string& answer);
// In lint_command.cpp.
int RunLint(const Invocation& invocation, ToolContext& context, std::string& answer);

// The session command: reads commands from standard input and answers them
// on standard output.
int RunSession(const Invocation& invocation, ToolContext& context, std::string& answer);

// Reads commands from in, one a line with TAB-separated arguments, and
// answers each on out; a line that fails answers "error: ...". Answers the
// exit status: kExitFailed when any line failed, else kExitOk.
int AnswerSession(ToolContext& context, std::FILE* in, std::FILE* out);
