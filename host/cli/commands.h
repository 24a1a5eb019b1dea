// The handlers of the tool's commands (rows of the table in
// command_table.cpp), and the session that answers many commands in turn.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "host/cli/command_table.h"
#include "host/settings/settings_file.h"

// Refuses a settings file that could not be read or parsed, by name. A tree
// that did not fit is a refused file like any other: what it took is free
// again, and so is a fresh memory reserve, so that the refusal is reported
// as such rather than as memory exhaustion.
[[noreturn]] void RefuseSettingsFile(const SettingsError& error);

// A text within an answer; in a TAB session with its line breaks, TABs and
// backslashes escaped, so that it stays one field of one line.
std::string AnswerText(const ToolContext& context, const std::string& utf8);
std::string AnswerText(const ToolContext& context, const WString& text);

// The names in the file of --names (NUL-ended with --null), each a name
// whatever it begins with. Refuses standard input ("-") when the session's
// commands or the settings come from there, and a file it cannot read.
std::vector<WString> NamesFromFile(const Invocation& invocation, const ToolContext& context);

int RunMatch(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunInclude(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunExclude(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunCheck(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunExplain(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunMasks(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunTempFile(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunString(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunInt(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunBool(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunFilter(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunUpdate(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunDump(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunExport(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunExports(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunHelp(const Invocation& invocation, ToolContext& context, std::string& answer);
// The help of one command, as `korvel help NAME` and `NAME --help` answer it.
int AnswerCommandHelp(const CommandRow& row, ToolContext& context, std::string& answer);
// In lint_command.cpp.
int RunLint(const Invocation& invocation, ToolContext& context, std::string& answer);
// In diff_command.cpp and search_command.cpp.
int RunDiff(const Invocation& invocation, ToolContext& context, std::string& answer);
int RunSearch(const Invocation& invocation, ToolContext& context, std::string& answer);

// The session command: reads commands from standard input and answers them
// on standard output.
int RunSession(const Invocation& invocation, ToolContext& context, std::string& answer);

// Reads commands from in, one a line, and answers each on out.
//
// In the TAB form a line holds the command and its arguments separated by
// TAB characters; blank lines and lines starting with "#" are skipped; a
// line that fails answers "error: ..."; texts within answers have their line
// breaks, TABs and backslashes escaped.
//
// In the JSON form (json) each line is a JSON array of strings, and each
// answer exactly one line: {"ok": true, "answer": ...} or {"ok": false,
// "error": {...}}, whatever the line held.
//
// Answers the exit status: kExitFailed when any line failed, else kExitOk.
int AnswerSession(ToolContext& context, std::FILE* in, std::FILE* out, bool json);
