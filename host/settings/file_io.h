// Whole-file reading and binary standard streams, with UTF-8 paths on every
// platform.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Reads the whole file at path (UTF-8) into data. On failure answers false
// with the system's reason in error.
bool ReadWholeFile(const std::string& path, std::string& data, std::string& error);

// Reads the rest of stream into data; false with the reason on a read error.
bool ReadWholeStream(std::FILE* stream, std::string& data, std::string& error);

// A regular file mapped read-only into memory. Its pages are read from the
// file when first touched, and DropBefore gives the memory of those before
// an offset back: they are read from the file again if touched again.
class MappedFile {
  public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False when the file cannot be mapped (missing, smaller than smallest
    // bytes or empty, no regular file, or no room for the view); the caller
    // then reads it otherwise.
    bool Open(const std::string& path, size_t smallest = 1);
    std::string_view Text() const { return std::string_view(data_, size_); }
    void DropBefore(size_t offset);

  private:
    const char* data_ = nullptr;
    size_t size_ = 0;
};

// Makes standard input, output and error pass bytes through untranslated
// (on Windows they would otherwise turn "\n" into "\r\n" and stop at ^Z).
void UseBinaryStandardStreams();

// While it lives, wide output to standard output (the plug-in's wide prints)
// is written as UTF-8; elsewhere than on Windows wide output is not used on
// standard output and this does nothing. Flushes on both ends.
class WideStdoutAsUtf8 {
  public:
    WideStdoutAsUtf8();
    ~WideStdoutAsUtf8();
    WideStdoutAsUtf8(const WideStdoutAsUtf8&) = delete;
    WideStdoutAsUtf8& operator=(const WideStdoutAsUtf8&) = delete;

  private:
    [[maybe_unused]] int previousMode_ = 0;  // used on Windows only
};

// While it lives, whatever is written to standard output (by the tool, the
// plug-in or the runtime's wide print) goes into a temporary file instead;
// Take() answers it. Standard output is back as before when it ends, on
// every way out. Throws ToolFailure when standard output cannot be
// redirected.
class StdoutCapture {
  public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // What was written so far; restores standard output.
    std::string Take();

  private:
    void Restore();

    std::FILE* file_ = nullptr;
    int saved_ = -1;  // a duplicate of the descriptor of standard output
};
