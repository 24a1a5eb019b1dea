// The command-line host: options, loading, and one command or a session.
#pragma once

#include <string>
#include <vector>

// Runs the tool on its arguments (UTF-8, without the program name) and
// answers the exit status. Answers go to standard output, messages to
// standard error.
int RunTool(const std::vector<std::string>& arguments);
