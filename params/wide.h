// UTF-16 text as the plug-in, its host and the parameter library exchange it.
//
// Windows' wchar_t is 16 bits wide; elsewhere wchar_t is 32 bits, so char16_t
// takes its place. Every wide string in the project uses these two names.
#pragma once

#include <string>

#ifdef _WIN32
using WChar = wchar_t;
#define WTXT(literal) L##literal
#else
using WChar = char16_t;
#define WTXT(literal) u##literal
#endif

using WString = std::basic_string<WChar>;
