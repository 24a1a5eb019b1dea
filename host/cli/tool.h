// The command-line host: options, loading, and one command or a session.
#pragma once

#include <string>
#include <vector>

// Runs the tool on its arguments (UTF-8, without the program name) and
// answers the exit status. Answers go to standard output, messages to
// standard error.
// Never throws: every failure, memory exhaustion included, ends in a message
// on standard error and its exit status.
int RunTool(const std::vector<std::string>& arguments);

// The message of memory exhaustion, written without allocating, for failures
// before RunTool.
void FailOutOfMemory();
