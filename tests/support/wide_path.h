// Paths as the project's UTF-16 strings, to compare with the names that the
// plug-in and its platform layer answer.
#pragma once

#include <filesystem>

#include "params/wide.h"

#ifdef _WIN32
constexpr WChar kPathSeparator = L'\\';
#else
constexpr WChar kPathSeparator = u'/';
#endif

inline WString WidePath(const std::filesystem::path& path) {
#ifdef _WIN32
    return path.wstring();
#else
    return path.u16string();
#endif
}
