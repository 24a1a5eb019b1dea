// The tool's reference for other programs, made at build time from the
// command table and the README, so that neither is written twice: the
// manual page korvel(1) and the completion of its command line in bash.
#pragma once

#include <string>

// korvel(1) in roff, from the command table and the README's text. Throws
// std::runtime_error naming what the README lacks when a part the page takes
// from it is not there.
std::string ManualPage(const std::string& readme, const std::string& version);

// A bash script that completes korvel's options, commands, the flags of each
// command, and file names where an option, flag or operand is a file.
std::string BashCompletion();
