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

namespace {

enum class Destination { kNowhere, kStderr, kFile };

struct LogState {
    std::mutex mutex;
    Destination destination = Destination::kNowhere;
    FILE* file = nullptr;
    bool capturing = false;
    std::vector<std::string> captured;
};

// Never destroyed: reports may come from other modules' static destructors
// after this library's own statics would be gone.
LogState& Log() {
    static LogState* const state = new LogState;
    return *state;
}

void SetDestination(Destination destination, FILE* file) {
    LogState& log = Log();
    std::lock_guard<std::mutex> lock(log.mutex);
    if (log.file) std::fclose(log.file);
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

#ifdef _WIN32
FILE* OpenForAppend(const char* utf8Path) {
    WString path;
    if (!FromUtf8(utf8Path, std::char_traits<char>::length(utf8Path), path)) return nullptr;
    return _wfopen(path.c_str(), L"ab");
}
#else
FILE* OpenForAppend(const char* utf8Path) {
    return std::fopen(utf8Path, "ab");
}
#endif

}  // namespace

void QXERR::SayFailure(int32_t level, Error* error, const char* module, const char* file,
                       int32_t line) {
    // Reports are made while a failure is being handled; running out of
    // memory here loses this one report rather than raising a new failure
    // in place of the one being reported.
    try {
        std::string report = FormatReport(level, error, module, file, line);
        LogState& log = Log();
        std::lock_guard<std::mutex> lock(log.mutex);
        FILE* out = log.destination == Destination::kStderr ? stderr : log.file;
        if (out) {
            // One write per line, so that lines of other writers to the same
            // file do not interleave within a report.
            const std::string whole = report + '\n';
            std::fwrite(whole.data(), 1, whole.size(), out);
            std::fflush(out);
        }
        if (log.capturing) log.captured.push_back(std::move(report));
    } catch (const std::bad_alloc&) {
    }
}

void QXCP_LogToNowhere() {
    SetDestination(Destination::kNowhere, nullptr);
}

void QXCP_LogToStderr() {
    SetDestination(Destination::kStderr, nullptr);
}

bool QXCP_LogToFile(const char* path) {
    if (!path) return false;
    FILE* file = OpenForAppend(path);
    if (!file) return false;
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
