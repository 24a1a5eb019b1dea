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

// Reads stream into data up to its end, or up to the first byte after which
// no settings file's JSON text can go on (JsonTextEnd), and the rest of a
// character that starts there: the parse refuses that text as it would the
// whole input, and an endless input ends. Each read takes what is there, so
// the reading stops at that byte even when more is yet to come.
bool ReadJsonText(std::FILE* stream, std::string& data, std::string& error);

// The text of the settings file at path (UTF-8; "-" is standard input): a
// regular file whole, any other input (a pipe, a device) by ReadJsonText.
// False with the system's reason on failure.
bool ReadSettingsText(const std::string& path, std::string& data, std::string& error);

// A regular file mapped read-only into memory. Its pages are read from the
// file when first touched, and DropBefore gives the memory of those before
// an offset back: they are read from the file again if touched again.
//
// Another program may cut the file short or write into it while it is
// mapped. Where the system allows that (not on Windows, where the file is
// held open for reading only and cannot be written to meanwhile), the view
// is guarded: a page the file no longer holds reads as zero bytes instead of
// ending the process, and Changed() tells the text is not the file's.
class MappedFile {
  public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False when the file cannot be mapped (missing, smaller than smallest
    // bytes or empty, no regular file, no room for the view, or another
    // view being guarded); the caller then reads it otherwise.
    bool Open(const std::string& path, size_t smallest = 1);
    std::string_view Text() const { return std::string_view(data_, size_); }
    void DropBefore(size_t offset);
    // Whether the file was cut short or written to since it was opened.
    bool Changed() const;

  private:
    const char* data_ = nullptr;
    size_t size_ = 0;
#ifdef _WIN32
    void* file_ = nullptr;  // the file's handle, held open so that nobody writes to it
#else
    int descriptor_ = -1;         // kept open to see whether the file changed
    long long modified_[2] = {};  // its modification time when opened: seconds, nanoseconds
#endif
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

// A new empty file open for reading and writing in binary mode, removed when
// it is closed: std::tmpfile elsewhere than on Windows. On Windows the
// runtime's tmpfile names its files in the root of the current drive, which
// an ordinary user may not write, by names that tools run at the same time
// take from each other; there the file is made in the user's temporary
// directory by CreateTempFile instead. Null, with errno set, when no file
// can be made.
std::FILE* OpenScratchFile();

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
