// Points the temporary directory that the environment names elsewhere for as
// long as it lives: TMPDIR, or TMP on Windows (which GetTempPathW reads first).
#pragma once

#include <filesystem>
#include <string>

#ifdef _WIN32
#include "platform/win32.h"
#else
#include <cstdlib>
#endif

// The environment belongs to the whole process, so nested objects must end in reverse order for
// the first value to come back.
class ScopedTmpdir {
  public:
    explicit ScopedTmpdir(const std::filesystem::path& directory) {
#ifdef _WIN32
        const DWORD size = GetEnvironmentVariableW(kVariable, nullptr, 0);
        if (size > 0) {
            saved_.resize(size);
            // The first call counts the terminating null and this one does not: C:\T gives 5, then
            // 4, and the resize drops the extra unit.
            saved_.resize(GetEnvironmentVariableW(kVariable, &saved_[0], size));
            hadOne_ = true;
        }
        SetEnvironmentVariableW(kVariable, directory.c_str());
#else
        if (const char* old = std::getenv(kVariable)) {
            // Copied before setenv, which may invalidate the pointer from getenv.
            saved_ = old;
            hadOne_ = true;
        }
        setenv(kVariable, directory.c_str(), 1);
#endif
    }
    ~ScopedTmpdir() {
#ifdef _WIN32
        SetEnvironmentVariableW(kVariable, hadOne_ ? saved_.c_str() : nullptr);
#else
        // hadOne_ tells a variable that was set but empty from one that was not set, which must be
        // removed again.
        hadOne_ ? setenv(kVariable, saved_.c_str(), 1) : unsetenv(kVariable);
#endif
    }
    ScopedTmpdir(const ScopedTmpdir&) = delete;
    ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

  private:
#ifdef _WIN32
    static constexpr const wchar_t* kVariable = L"TMP";
#else
    static constexpr const char* kVariable = "TMPDIR";
#endif
    std::filesystem::path::string_type saved_;
    bool hadOne_ = false;
};
