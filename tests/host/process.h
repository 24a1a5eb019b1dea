// Runs a program as a user would: arguments, standard input, and its
// standard output, standard error and exit status captured.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
    int exitStatus = -1;  // -1 when the program could not be started or did not exit
    std::string out;
    std::string err;
};

// program: a path (UTF-8); arguments: UTF-8, passed to the program unchanged
// (as UTF-16 on Windows). input is written to its standard input, which is
// then closed.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input = std::string());
