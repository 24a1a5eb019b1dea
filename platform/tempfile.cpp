#include "platform/tempfile.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Every name buffer holds this many bytes, terminator included.
constexpr size_t kNameBufferSize = 260;
constexpr uint32_t kNumberCount = 0xFFFF;  // the nonzero 16-bit numbers

// Where the search for a free number begins: different for each call, each
// thread and each process, so that concurrent callers rarely try the same
// names. Uniqueness itself comes from the exclusive create.
uint32_t StartNumber() {
    static std::atomic<uint32_t> calls{0};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint32_t mixed = static_cast<uint32_t>(now.tv_nsec) ^ static_cast<uint32_t>(now.tv_sec);
    mixed ^= static_cast<uint32_t>(getpid()) * 2654435761u;
    mixed += calls.fetch_add(1, std::memory_order_relaxed) * 40503u;
    return mixed % kNumberCount + 1;
}

// directory + separator if missing + up to three characters of prefix.
std::string NameStem(const char* directory, const char* prefix) {
    std::string stem(directory);
    if (!stem.empty() && stem.back() != '/') stem += '/';
    stem.append(prefix, strnlen(prefix, 3));
    return stem;
}

// Writes stem + four hexadecimal digits + ".tmp"; false when it does not fit.
bool FormatName(const std::string& stem, uint32_t number, char* buffer) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%04X.tmp", static_cast<unsigned>(number & 0xFFFF));
    const size_t length = stem.size() + std::strlen(suffix);
    if (length >= kNameBufferSize) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(buffer, stem.data(), stem.size());
    std::memcpy(buffer + stem.size(), suffix, std::strlen(suffix) + 1);
    return true;
}

}  // namespace

uint32_t GetTempPathA(uint32_t size, char* buffer) {
    const char* fromEnvironment = std::getenv("TMPDIR");
    std::string directory =
        fromEnvironment && *fromEnvironment ? std::string(fromEnvironment) : std::string("/tmp");
    if (directory.back() != '/') directory += '/';
    if (directory.size() >= size) return static_cast<uint32_t>(directory.size() + 1);
    std::memcpy(buffer, directory.c_str(), directory.size() + 1);
    return static_cast<uint32_t>(directory.size());
}

uint32_t GetTempFileNameA(const char* directory, const char* prefix, uint32_t unique,
                          char* buffer) {
    const std::string stem = NameStem(directory, prefix);
    if (unique != 0) return FormatName(stem, unique, buffer) ? unique : 0;

    const uint32_t start = StartNumber();
    for (uint32_t tried = 0; tried < kNumberCount; ++tried) {
        const uint32_t number = (start - 1 + tried) % kNumberCount + 1;
        char candidate[kNameBufferSize];
        if (!FormatName(stem, number, candidate)) return 0;
        const int fd = open(candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            std::memcpy(buffer, candidate, std::strlen(candidate) + 1);
            return number;
        }
        // Anything but a taken name (a missing or unwritable directory, for
        // instance) fails every number alike.
        if (errno != EEXIST) return 0;
    }
    return 0;
}
