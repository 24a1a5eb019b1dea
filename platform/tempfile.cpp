#include "platform/tempfile.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <utility>

#ifdef _WIN32
#include "platform/win32.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/utf8.h"
#endif

namespace {

constexpr uint32_t kNumberCount = 0xFFFF;  // the nonzero 16-bit numbers
constexpr size_t kPrefixLength = 3;
const WChar kExtension[] = WTXT(".tmp");
constexpr size_t kNumberAndExtensionLength = 4 + sizeof kExtension / sizeof kExtension[0] - 1;

enum class Creation { kCreated, kTaken, kFailed };

// ----- What differs between systems -----

#ifdef _WIN32

const WChar kSeparator = L'\\';

bool IsSeparator(WChar c) {
    return c == L'\\' || c == L'/';
}

bool EnvironmentDirectory(WString& directory) {
    WChar buffer[kTempPathSize];
    const DWORD length = GetTempPathW(kTempPathSize, buffer);
    // Too small a buffer answers the size needed, which is at least its own.
    if (length == 0 || length >= kTempPathSize) return false;
    directory.assign(buffer, length);
    return true;
}

// CREATE_NEW fails on every existing name, a link or a dangling link
// included, so nothing that was there is ever opened.
Creation CreateNewFile(const WString& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return Creation::kCreated;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return Creation::kTaken;
    return Creation::kFailed;
}

#else

const WChar kSeparator = u'/';

bool IsSeparator(WChar c) {
    return c == u'/';
}

// The request answers the full path of the file, so a relative TMPDIR is
// taken from the current folder, as the Windows lookup does, its "."
// components left out. A current folder too long for the host's buffer
// names none.
bool EnvironmentDirectory(WString& directory) {
    const char* named = std::getenv("TMPDIR");
    if (!named || !*named) named = "/tmp";
    if (*named == '/') return FromUtf8(named, std::strlen(named), directory);
    char current[kTempPathSize * 4];  // room for kTempPathSize code units as UTF-8
    const char* here = getcwd(current, sizeof current);
    if (!here) return false;
    std::string path = here;
    for (const char* part = named; *part;) {
        const char* end = std::strchr(part, '/');
        if (!end) end = part + std::strlen(part);
        const std::string component(part, end);
        if (!component.empty() && component != ".") {
            if (path.back() != '/') path += '/';
            path += component;
        }
        part = *end ? end + 1 : end;
    }
    return FromUtf8(path, directory);
}

// O_EXCL fails on every existing name, a dangling link included, and
// O_NOFOLLOW says so twice.
Creation CreateNewFile(const WString& path) {
    const int fd =
        open(ToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        return Creation::kCreated;
    }
    return errno == EEXIST ? Creation::kTaken : Creation::kFailed;
}

#endif

// ----- The same everywhere -----

// Different in each process, whatever its start time.
uint32_t ProcessSeed() {
    uint32_t seed = 0;
    try {
        std::random_device device;
        seed = device();
    } catch (...) {
        // No source of randomness: the clock and the counter still differ
        // from call to call.
    }
    return seed;
}

// A well-mixed number from 1 to kNumberCount for each call: the process's
// seed, a per-process call counter and a fine clock, through the finaliser
// of SplitMix64.
uint32_t StartNumber() {
    static const uint32_t seed = ProcessSeed();
    static std::atomic<uint32_t> calls{0};
    const uint64_t ticks =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    uint64_t x = (static_cast<uint64_t>(seed) << 32) ^ ticks ^
                 (static_cast<uint64_t>(calls.fetch_add(1, std::memory_order_relaxed)) *
                  0x9E3779B97F4A7C15u);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    x ^= x >> 31;
    return static_cast<uint32_t>(x % kNumberCount) + 1;
}

void AppendNumber(WString& name, uint32_t number) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) {
        name += static_cast<WChar>(kDigits[(number >> shift) & 0xF]);
    }
    name += kExtension;
}

}  // namespace

bool TempDirectory(WString& directory) {
    WString found;
    if (!EnvironmentDirectory(found) || found.empty()) return false;
    if (!IsSeparator(found.back())) found += kSeparator;
    if (found.size() >= kTempPathSize) return false;
    directory = std::move(found);
    return true;
}

bool CreateTempFile(const WString& directory, const WChar* prefix, WString& name) {
    WString stem = directory;
    if (!stem.empty() && !IsSeparator(stem.back())) stem += kSeparator;
    for (size_t i = 0; i < kPrefixLength && prefix[i]; ++i) stem += prefix[i];
    if (stem.size() + kNumberAndExtensionLength >= kTempPathSize) return false;

    const uint32_t start = StartNumber();
    WString candidate;
    for (uint32_t tried = 0; tried < kNumberCount; ++tried) {
        candidate = stem;
        AppendNumber(candidate, (start - 1 + tried) % kNumberCount + 1);
        switch (CreateNewFile(candidate)) {
            case Creation::kCreated:
                name = std::move(candidate);
                return true;
            case Creation::kTaken:
                break;
            case Creation::kFailed:
                // A missing or unwritable directory fails every number alike.
                return false;
        }
    }
    return false;
}
