// Points TMPDIR elsewhere for as long as it lives (POSIX only).
#pragma once

#include <cstdlib>
#include <string>

class ScopedTmpdir {
  public:
    explicit ScopedTmpdir(const std::string& directory) {
        if (const char* old = std::getenv("TMPDIR")) {
            saved_ = old;
            hadOne_ = true;
        }
        setenv("TMPDIR", directory.c_str(), 1);
    }
    ~ScopedTmpdir() { hadOne_ ? setenv("TMPDIR", saved_.c_str(), 1) : unsetenv("TMPDIR"); }
    ScopedTmpdir(const ScopedTmpdir&) = delete;
    ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

  private:
    std::string saved_;
    bool hadOne_ = false;
};
