#include "host/file_io.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "platform/utf8.h"
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool ReadWholeStream(std::FILE* stream, std::string& data, std::string& error) {
    data.clear();  // keeps the capacity a caller may have reserved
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
    std::FILE* file = _wfopen(widePath.c_str(), L"rb");
#else
    std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    // A file of known size is read into a string of that size, not one that
    // grows by doubling as it reads.
    data.clear();
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size > 0) data.reserve(static_cast<size_t>(size));
        std::rewind(file);
    }
    const bool ok = ReadWholeStream(file, data, error);
    std::fclose(file);
    return ok;
}

#ifdef _WIN32

MappedFile::~MappedFile() = default;

bool MappedFile::Open(const std::string&) {
    return false;
}

void MappedFile::DropBefore(size_t) {}

#else

MappedFile::~MappedFile() {
    if (data_) munmap(const_cast<char*>(data_), size_);
}

bool MappedFile::Open(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat status {};
    void* mapping = MAP_FAILED;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<unsigned long long>(status.st_size) <= static_cast<size_t>(-1)) {
        size_ = static_cast<size_t>(status.st_size);
        mapping = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, descriptor, 0);
    }
    close(descriptor);  // the mapping stays valid
    if (mapping == MAP_FAILED) {
        size_ = 0;
        return false;
    }
    data_ = static_cast<const char*>(mapping);
    madvise(mapping, size_, MADV_SEQUENTIAL);
    return true;
}

void MappedFile::DropBefore(size_t offset) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t length = offset < size_ ? offset / page * page : size_ / page * page;
    if (length > 0) madvise(const_cast<char*>(data_), length, MADV_DONTNEED);
}

#endif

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
    previousMode_ = _setmode(_fileno(stdout), _O_U8TEXT);
#endif
}

WideStdoutAsUtf8::~WideStdoutAsUtf8() {
    std::fflush(stdout);
#ifdef _WIN32
    _setmode(_fileno(stdout), previousMode_);
#endif
}
