#include "host/settings/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host/cli/tool_errors.h"
#include "host/settings/json_text_end.h"
#include "platform/tempfile.h"
#include "platform/utf8.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

// The size of the open file when it is a regular file, else -1.
long long RegularFileSize(std::FILE* file) {
#ifdef _WIN32
    struct _stat64 status {};
    if (_fstat64(Descriptor(file), &status) != 0 || !(status.st_mode & _S_IFREG)) return -1;
#else
    struct stat status {};
    if (fstat(Descriptor(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
#endif
    return static_cast<long long>(status.st_size);
}

}  // namespace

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

namespace {

std::FILE* OpenForReading(const std::string& path, std::string& error) {
#ifdef _WIN32
    WString widePath;
    if (!FromUtf8(path, widePath)) {
        error = "the path is not valid UTF-8";
        return nullptr;
    }
    std::FILE* file = _wfopen(widePath.c_str(), L"rb");
    if (!file) {
        // A directory cannot be opened as a file at all; say so, as other
        // systems do when it is read.
        const int failure = errno;
        const DWORD attributes = GetFileAttributesW(widePath.c_str());
        const bool directory =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        error = std::strerror(directory ? EISDIR : failure);
    }
#else
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) error = std::strerror(errno);
#endif
    return file;
}

// Reads a regular file whole, into a string of its size rather than one that
// grows by doubling as it reads; false for any other file. Only a regular
// file has a size that says how much it holds: a directory's would reserve a
// huge string.
bool ReadRegularFile(std::FILE* file, std::string& data, std::string& error, bool& regular) {
    const long long size = RegularFileSize(file);
    regular = size >= 0;
    if (!regular) return false;
    data.clear();
    if (size > 0 && static_cast<unsigned long long>(size) < data.max_size())
        data.reserve(static_cast<size_t>(size));
    return ReadWholeStream(file, data, error);
}

// What is there to read now, at most size bytes: 0 at the end, -1 on an
// error. Unlike fread it does not wait for more than one read brings.
long ReadSome(int descriptor, char* buffer, unsigned size) {
    for (;;) {
#ifdef _WIN32
        const long got = _read(descriptor, buffer, size);
#else
        const long got = static_cast<long>(read(descriptor, buffer, size));
#endif
        if (got >= 0 || errno != EINTR) return got;
    }
}

// How many continuation bytes the last UTF-8 character of text lacks.
size_t MissingOfLastCharacter(const std::string& text) {
    size_t have = 0;
    while (have < 4 && have < text.size()) {
        const auto byte = static_cast<unsigned char>(text[text.size() - 1 - have]);
        ++have;
        if ((byte & 0xC0) != 0x80) {
            const size_t length = Utf8SequenceLength(byte);
            return length > have ? length - have : 0;
        }
    }
    return 0;
}

// Reads the file at path: a regular file whole, any other by readOther.
bool ReadFile(const std::string& path, std::string& data, std::string& error,
              bool (*readOther)(std::FILE*, std::string&, std::string&)) {
    std::FILE* file = OpenForReading(path, error);
    if (!file) return false;
    bool regular = false;
    bool ok = ReadRegularFile(file, data, error, regular);
    if (!regular) ok = readOther(file, data, error);
    std::fclose(file);
    return ok;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& data, std::string& error) {
    // Reading anything but a regular file fails with the system's reason, or
    // reads it all.
    return ReadFile(path, data, error, ReadWholeStream);
}

bool ReadJsonText(std::FILE* stream, std::string& data, std::string& error) {
    data.clear();
    JsonTextEnd end;
    const int descriptor = Descriptor(stream);
    char buffer[1 << 16];
    for (;;) {
        long got = ReadSome(descriptor, buffer, sizeof buffer);
        if (got < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (got == 0) return true;
        for (long i = 0; i < got; ++i) {
            if (end.Continues(static_cast<unsigned char>(buffer[i]))) continue;
            data.append(buffer, static_cast<size_t>(i) + 1);
            // The text is checked as UTF-8 and the parse quotes whole
            // characters: the rest of the one that byte is part of is read too.
            size_t missing = MissingOfLastCharacter(data);
            for (size_t at = static_cast<size_t>(i) + 1; missing > 0; --missing, ++at) {
                if (at == static_cast<size_t>(got)) {
                    got = ReadSome(descriptor, buffer, sizeof buffer);
                    if (got <= 0) break;
                    at = 0;
                }
                if ((static_cast<unsigned char>(buffer[at]) & 0xC0) != 0x80) break;
                data.push_back(buffer[at]);
            }
            return true;
        }
        data.append(buffer, static_cast<size_t>(got));
    }
}

bool ReadSettingsText(const std::string& path, std::string& data, std::string& error) {
    if (path == "-") return ReadJsonText(stdin, data, error);
    return ReadFile(path, data, error, ReadJsonText);
}

#ifdef _WIN32

MappedFile::~MappedFile() {
    if (data_) UnmapViewOfFile(data_);
    if (file_) CloseHandle(file_);
}

bool MappedFile::Open(const std::string& path, size_t smallest) {
    WString widePath;
    if (!FromUtf8(path, widePath)) return false;
    // Shared for reading only, and held open while mapped: no other program
    // can open the file to write to it or cut it short meanwhile.
    const HANDLE file = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    HANDLE mapping = nullptr;
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
        static_cast<unsigned long long>(size.QuadPart) >= smallest &&
        static_cast<unsigned long long>(size.QuadPart) <= static_cast<size_t>(-1)) {
        size_ = static_cast<size_t>(size.QuadPart);
        mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    }
    if (mapping) {
        // A 32-bit process may lack the address space for a large view; the
        // caller then reads the file otherwise.
        data_ = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
        CloseHandle(mapping);  // the view holds the mapping
    }
    if (!data_) {
        size_ = 0;
        CloseHandle(file);
        return false;
    }
    file_ = file;
    return true;
}

bool MappedFile::Changed() const {
    return false;  // nobody can write to the file while it is held open
}

void MappedFile::DropBefore(size_t offset) {
    // Unlocking pages that are not locked takes them out of the working set;
    // they are read from the file again if touched again.
    const size_t length = offset < size_ ? offset : size_;
    if (length > 0) VirtualUnlock(const_cast<char*>(data_), length);
}

#else

namespace {

// The one view guarded at a time, [guardedBegin, guardedEnd), as the bus
// error handler sees it; guardedEnd is 0 when none is.
std::atomic<uintptr_t> guardedBegin{0};
std::atomic<uintptr_t> guardedEnd{0};
uintptr_t pageSize = 0;
struct sigaction previousBusAction {};

// A bus error inside the guarded view: the file no longer holds the page
// touched. From that page on, the view is replaced by zero pages, which end
// the parse (the file's new size tells it changed), and the touching
// instruction runs again. A bus error anywhere else takes its usual course.
void OnBusError(int, siginfo_t* info, void*) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    const uintptr_t end = guardedEnd.load();
    if (at >= guardedBegin.load() && at < end) {
        const uintptr_t page = at / pageSize * pageSize;
        if (mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED)
            return;
    }
    sigaction(SIGBUS, &previousBusAction, nullptr);
}

}  // namespace

MappedFile::~MappedFile() {
    if (!data_) return;
    sigaction(SIGBUS, &previousBusAction, nullptr);
    guardedEnd.store(0);
    munmap(const_cast<char*>(data_), size_);
    close(descriptor_);
}

bool MappedFile::Open(const std::string& path, size_t smallest) {
    if (guardedEnd.load() != 0) return false;
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat status {};
    void* mapping = MAP_FAILED;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<unsigned long long>(status.st_size) >= smallest &&
        static_cast<unsigned long long>(status.st_size) <= static_cast<size_t>(-1)) {
        size_ = static_cast<size_t>(status.st_size);
        mapping = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, descriptor, 0);
    }
    if (mapping == MAP_FAILED) {
        close(descriptor);
        size_ = 0;
        return false;
    }
    data_ = static_cast<const char*>(mapping);
    descriptor_ = descriptor;
    modified_[0] = status.st_mtim.tv_sec;
    modified_[1] = status.st_mtim.tv_nsec;
    pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    guardedBegin.store(reinterpret_cast<uintptr_t>(data_));
    guardedEnd.store(reinterpret_cast<uintptr_t>(data_) + size_);
    struct sigaction onBusError {};
    onBusError.sa_sigaction = OnBusError;
    onBusError.sa_flags = SA_SIGINFO;
    sigemptyset(&onBusError.sa_mask);
    sigaction(SIGBUS, &onBusError, &previousBusAction);
    madvise(mapping, size_, MADV_SEQUENTIAL);
    return true;
}

bool MappedFile::Changed() const {
    struct stat status {};
    return fstat(descriptor_, &status) != 0 || static_cast<size_t>(status.st_size) != size_ ||
           status.st_mtim.tv_sec != modified_[0] || status.st_mtim.tv_nsec != modified_[1];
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

std::FILE* OpenScratchFile() {
#ifdef _WIN32
    WString directory;
    WString name;
    if (!TempDirectory(directory) || !CreateTempFile(directory, L"kvs", name)) {
        errno = EACCES;
        return nullptr;
    }
    // Opened again, unshared, to be deleted by the system once closed.
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DeleteFileW(name.c_str());
        errno = EACCES;
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "w+b");
    if (file == nullptr) _close(descriptor);
    return file;
#else
    return std::tmpfile();
#endif
}

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    file_ = OpenScratchFile();
    saved_ = file_ ? Duplicate(Descriptor(stdout)) : -1;
    if (saved_ < 0 || DuplicateOnto(Descriptor(file_), Descriptor(stdout)) < 0) {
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

void StdoutCapture::Restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    DuplicateOnto(saved_, Descriptor(stdout));
    CloseDescriptor(saved_);
    saved_ = -1;
}

std::string StdoutCapture::Take() {
    Restore();
    std::rewind(file_);
    std::string text;
    std::string error;
    if (!ReadWholeStream(file_, text, error))
        throw ToolFailure("cannot read captured standard output: " + error);
    return text;
}
