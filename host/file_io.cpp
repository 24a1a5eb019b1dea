/*
 * Reads files and streams whole into strings, and switches standard output to another mode or
 * target for a while. Both switches act on the stream of the whole process, so they flush before
 * each change; text still buffered would otherwise come out in the wrong form or place.
 * StdoutCapture swaps the descriptor beneath the stream for a temporary file, and Take puts the
 * old one back before it reads what was caught.
 */
#include "host/file_io.h"

#include <cerrno>
#include <cstring>

#include "host/tool_errors.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "platform/utf8.h"
#else
#include <unistd.h>
#endif

namespace {

// The runtime's descriptor operations, under their names on each platform.
#ifdef _WIN32
int Descriptor(std::FILE* stream) {
    return _fileno(stream);
}
int Duplicate(int descriptor) {
    return _dup(descriptor);
}
int DuplicateOnto(int from, int onto) {
    return _dup2(from, onto);
}
void CloseDescriptor(int descriptor) {
    _close(descriptor);
}
#else
int Descriptor(std::FILE* stream) {
    return fileno(stream);
}
int Duplicate(int descriptor) {
    return dup(descriptor);
}
int DuplicateOnto(int from, int onto) {
    return dup2(from, onto);
}
void CloseDescriptor(int descriptor) {
    close(descriptor);
}
#endif

}  // namespace

// Bytes are appended as they come, zero bytes included. An empty stream succeeds with empty data;
// after a failure data still holds what was read before it.
bool ReadWholeStream(std::FILE* stream, std::string& data, std::string& error) {
    data.clear();
    char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) data.append(buffer, got);
    if (std::ferror(stream)) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& data, std::string& error) {
#ifdef _WIN32
    WString widePath;
    if (!FromUtf8(path, widePath)) {
        error = "the path is not valid UTF-8";
        return false;
    }
    // The narrow fopen on Windows would read the path in the current code page, so the UTF-8 is
    // converted first.
    std::FILE* file = _wfopen(widePath.c_str(), L"rb");
#else
    std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    const bool ok = ReadWholeStream(file, data, error);
    std::fclose(file);
    return ok;
}

// In text mode Windows writes each line feed as CR LF and takes Ctrl-Z for the end of input.
void UseBinaryStandardStreams() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

WideStdoutAsUtf8::WideStdoutAsUtf8() {
    std::fflush(stdout);
#ifdef _WIN32
    // While this mode holds, the Windows runtime accepts only wide printing on the stream, so the
    // object should live just as long as the wide output does.
    previousMode_ = _setmode(_fileno(stdout), _O_U8TEXT);
#endif
}

WideStdoutAsUtf8::~WideStdoutAsUtf8() {
    std::fflush(stdout);
#ifdef _WIN32
    _setmode(_fileno(stdout), previousMode_);
#endif
}

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    file_ = std::tmpfile();
    saved_ = file_ ? Duplicate(Descriptor(stdout)) : -1;
    if (saved_ < 0 || DuplicateOnto(Descriptor(file_), Descriptor(stdout)) < 0) {
        // The reason is taken before the closing calls, which may change errno. The clean-up is
        // done here because the destructor does not run for an object whose constructor throws.
        const std::string reason = std::strerror(errno);
        if (saved_ >= 0) CloseDescriptor(saved_);
        if (file_) std::fclose(file_);
        throw ToolFailure("cannot capture standard output: " + reason);
    }
}

StdoutCapture::~StdoutCapture() {
    Restore();
    if (file_) std::fclose(file_);
}

// May be called twice: saved_ is -1 once the old descriptor is back, so the destructor does
// nothing more after Take. The flush comes first so that buffered text still lands in the
// temporary file.
void StdoutCapture::Restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    DuplicateOnto(saved_, Descriptor(stdout));
    CloseDescriptor(saved_);
    saved_ = -1;
}

std::string StdoutCapture::Take() {
    Restore();
    // The writes through standard output moved the file position that file_ shares, so reading has
    // to start again from the beginning.
    std::rewind(file_);
    std::string text;
    std::string error;
    if (!ReadWholeStream(file_, text, error))
        throw ToolFailure("cannot read captured standard output: " + error);
    return text;
}
