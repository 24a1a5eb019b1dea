// Windows' API, without the min and max macros that would break the
// standard library's functions of those names, and without its rarely used
// parts. Include it after the project's own headers: its other macros
// (GetMessage and the like) would rename declarations that follow.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
