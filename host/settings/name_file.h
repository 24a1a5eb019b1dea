// Files of names, one a line or each ended by NUL: a corpus of attachment
// names to ask the plug-in about.
#pragma once

#include <string>
#include <vector>

#include "params/wide.h"

// Reads the names in the file at path (UTF-8; "-" is standard input). Each
// name is ended by a line feed (a carriage return before it is dropped), or
// with nulEnded by NUL; the last one needs no end. A name is a name whatever
// it holds: nothing in it is read as a flag. False, with error saying where
// and why, when the file cannot be read, a name is not UTF-8, or a line
// holds U+0000.
bool ReadNameFile(const std::string& path, bool nulEnded, std::vector<WString>& names,
                  std::string& error);
