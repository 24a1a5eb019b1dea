// The other case of a letter, by the Unicode case mappings of the C library
// (on Windows, of the system), whatever locale the process has set. For the
// host tool's reports; the plug-in's own upper-casing is WideUpper.
#pragma once

#include "params/wide.h"

// Sets lower and upper to the simple lower and upper case of unit; both are
// unit itself when it has no other case or the mappings are unavailable.
void LetterCases(WChar unit, WChar& lower, WChar& upper);
