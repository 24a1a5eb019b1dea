// How the tool fails: exit statuses, failures it reports itself, and the
// description of an error object that left the plug-in.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "params/qxcp.h"

enum ExitStatus : int {
    kExitOk = 0,
    kExitFailed = 1,  // an error object left the plug-in, or a session line failed
    kExitUsage = 2,   // usage, settings file, or a plug-in that cannot be used
    // diff and search: what was asked could not be decided within the work
    // bound; update --fail-if-ignored: the plug-in ignores the update.
    kExitUndecided = 3,
    kExitIgnored = 3,
};

// A failure the tool found itself, with the exit status it leads to.
class ToolFailure : public std::runtime_error {
  public:
    explicit ToolFailure(const std::string& message, int status = kExitFailed)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

// Throws the failure that refuses what the tool was given: a command line or
// session line, a settings file or a plug-in it cannot use.
[[noreturn]] inline void Refuse(const std::string& message) {
    throw ToolFailure(message, kExitUsage);
}

// What an error code of the plug-in or the parameter library means, in a few
// words ("a value of another kind"); null for a code of neither.
const char* ErrorMeaning(int32_t code);

// "module=M code=C (MEANING) file=F line=L param=P" on one line (without the
// meaning for a code of no known meaning): the parameter's line
// breaks are shown as \n (and carriage returns as \r), and text with no UTF-8
// form as U+FFFD. Takes no reference on the error.
std::string DescribeError(QXERR::Error* error);
