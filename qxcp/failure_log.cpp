// The failure log: one line per report, to nowhere, standard error or a
// file, and optionally kept in memory as well.
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "params/qxcp.h"
#include "platform/utf8.h"
#include "qxcp/qxcp_host.h"

#ifdef _WIN32
#include "platform/win32.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// ----- The log file -----
//
// Several processes may append to one log. Each line goes out in one write
// at the end of the file, which the system keeps whole and in place: a
// descriptor opened with O_APPEND, or a handle with only FILE_APPEND_DATA.
// A seek to the end followed by a write would let two writers overwrite
// each other, and a line split over several writes could be torn apart.

#ifdef _WIN32

using LogFile = HANDLE;
const LogFile kNoFile = INVALID_HANDLE_VALUE;

// Reading is asked for only because a byte-range lock needs it.
LogFile OpenForAppend(const char* utf8Path) {
    WString path;
    if (!FromUtf8(utf8Path, std::char_traits<char>::length(utf8Path), path)) return kNoFile;
    return CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

void CloseFile(LogFile file) {
    CloseHandle(file);
}

// Wine carries out an append as a move to the end and a write, so writers
// of other processes hold a lock on one byte far beyond any log's end
// while they append; Windows itself appends each write whole either way.
// Only a full disk ends a write early; the rest follows, the line being
// torn already.
void AppendLine(LogFile file, const std::string& line) {
    OVERLAPPED lockAt{};
    lockAt.OffsetHigh = 0x40000000;  // 2^62
    const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lockAt);
    const char* next = line.data();
    size_t left = line.size();
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(file, next, static_cast<DWORD>(left), &written, nullptr) || written == 0)
            break;
        next += written;
        left -= written;
    }
    if (locked) UnlockFileEx(file, 0, 1, 0, &lockAt);
}

#else

using LogFile = int;
const LogFile kNoFile = -1;

LogFile OpenForAppend(const char* utf8Path) {
    return open(utf8Path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

void CloseFile(LogFile file) {
    close(file);
}

// A regular file takes the whole line in one write; only a full disk or a
// signal ends it early, and then the rest follows, the line being torn
// already.
void AppendLine(LogFile file, const std::string& line) {
    const char* next = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t written = write(file, next, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        next += written;
        left -= static_cast<size_t>(written);
    }
}

#endif

// ----- The log's state -----

enum class Destination { kNowhere, kStderr, kFile };

struct LogState {
    std::mutex mutex;
    Destination destination = Destination::kNowhere;
    LogFile file = kNoFile;
    bool capturing = false;
    std::vector<std::string> captured;
};

// Never destroyed: reports may come from other modules' static destructors
// after this library's own statics would be gone.
LogState& Log() {
    static LogState* const state = new LogState;
    return *state;
}

void SetDestination(Destination destination, LogFile file) {
    LogState& log = Log();
    std::lock_guard<std::mutex> lock(log.mutex);
    if (log.file != kNoFile) CloseFile(log.file);
    log.destination = destination;
    log.file = file;
}

// A report stays on one line: line breaks in a field are written as \n and
// \r. Backslashes are left as they are, since paths are full of them.
void AppendField(std::string& line, const char* name, const std::string& text) {
    line += name;
    line += EscapeText(text, Escapes::kLineBreaks);
}

std::string Text(const char* text) {
    return text ? text : "";
}

std::string FormatReport(int32_t level, QXERR::Error* error, const char* module, const char* file,
                         int32_t line) {
    std::string report = "level=" + std::to_string(level);
    AppendField(report, " module=", Text(module));
    AppendField(report, " file=", Text(file));
    report += " line=" + std::to_string(line);
    if (error) {
        report += " error=" + std::to_string(error->GetId());
        AppendField(report, " error.module=", Text(error->GetModule()));
        AppendField(report, " error.file=", Text(error->GetFile()));
        report += " error.line=" + std::to_string(error->GetLine());
        const WChar* param = error->GetParam();
        AppendField(report, " param=", param ? ToUtf8(param) : std::string());
    }
    return report;
}

}  // namespace

void QXERR::SayFailure(int32_t level, Error* error, const char* module, const char* file,
                       int32_t line) {
    // Reports are made while a failure is being handled; running out of
    // memory here loses this one report rather than raising a new failure
    // in place of the one being reported.
    try {
        std::string report = FormatReport(level, error, module, file, line) + '\n';
        LogState& log = Log();
        std::lock_guard<std::mutex> lock(log.mutex);
        if (log.destination == Destination::kFile) {
            AppendLine(log.file, report);
        } else if (log.destination == Destination::kStderr) {
            // The whole line in one call, flushed while the lock is held.
            std::fwrite(report.data(), 1, report.size(), stderr);
            std::fflush(stderr);
        }
        if (log.capturing) {
            report.pop_back();
            log.captured.push_back(std::move(report));
        }
    } catch (const std::bad_alloc&) {
    }
}

void QXCP_LogToNowhere() {
    SetDestination(Destination::kNowhere, kNoFile);
}

void QXCP_LogToStderr() {
    SetDestination(Destination::kStderr, kNoFile);
}

bool QXCP_LogToFile(const char* path) {
    if (!path) return false;
    const LogFile file = OpenForAppend(path);
    if (file == kNoFile) return false;
    SetDestination(Destination::kFile, file);
    return true;
}

// Lines kept before the capture is switched off stay until they are taken.
void QXCP_CaptureLog(bool on) {
    LogState& log = Log();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.capturing = on;
}

// Replaces the list's content with the kept lines, oldest first.
void QXCP_TakeCapturedLog(std::vector<std::string>& lines) {
    LogState& log = Log();
    std::lock_guard<std::mutex> lock(log.mutex);
    lines = std::move(log.captured);
    log.captured.clear();
}
