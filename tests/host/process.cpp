/*
 * Starts a program with its three standard streams on pipes, feeds it input and collects what it
 * prints, with one implementation for Windows and one for POSIX behind the same helper names.
 * RunProcess opens the pipes, starts the child, closes the child's ends in this process, then
 * writes and reads at the same time and only afterwards waits for the exit status. That order
 * matters: a reader sees the end of a stream only when no write end is left open. Pipe's
 * destructor releases whatever an early return leaves behind.
 */
#include "tests/host/process.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>

#include "platform/utf8.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;
#endif

namespace {

#ifdef _WIN32

using Handle = HANDLE;

// Resetting the handle lets RunProcess close an end early and Pipe's destructor call this again
// without effect.
void CloseOne(Handle& handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

void WriteAll(Handle handle, const std::string& data) {
    size_t done = 0;
    DWORD wrote = 0;
    while (done < data.size() && WriteFile(handle, data.data() + done,
                                           static_cast<DWORD>(data.size() - done), &wrote, nullptr))
        done += wrote;
}

// Once the last write end is closed ReadFile fails, which is the normal end of the loop.
void ReadAll(Handle handle, std::string& data) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0)
        data.append(buffer, got);
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring Quote(const std::wstring& argument) {
    // An empty argument needs its quotes too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    // Backslashes are held back until the next character shows whether they precede a quote: a\"b
    // becomes "a\\\"b", one backslash doubled and one more to escape the quote.
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes double only in front of a quote.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

#else

using Handle = int;

// Zero is a valid descriptor, so -1 marks a closed one.
void CloseOne(Handle& handle) {
    if (handle >= 0) close(handle);
    handle = -1;
}

void WriteAll(Handle handle, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t wrote = write(handle, data.data() + done, data.size() - done);
        // A signal arrived before anything was written; the same bytes are tried again.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;  // the program closed its input early
        done += static_cast<size_t>(wrote);
    }
}

void ReadAll(Handle handle, std::string& data) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(handle, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        data.append(buffer, static_cast<size_t>(got));
    }
}

#endif

// The parent's and the child's end of one pipe.
struct Pipe {
#ifdef _WIN32
    Handle parent = nullptr, child = nullptr;
#else
    Handle parent = -1, child = -1;
#endif
    ~Pipe() {
        CloseOne(parent);
        CloseOne(child);
    }
    // toChild: the child reads (its standard input).
    bool Open(bool toChild) {
#ifdef _WIN32
        // CreatePipe takes one set of attributes for both ends, so both start inheritable. A child
        // that kept the write end of its own input would never see that input end.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        Handle read = nullptr, write = nullptr;
        if (!CreatePipe(&read, &write, &inherit, 0)) return false;
        parent = toChild ? write : read;
        child = toChild ? read : write;
        // Only the child's end is inherited.
        return SetHandleInformation(parent, HANDLE_FLAG_INHERIT, 0) != 0;
#else
        int ends[2];
        // The flag closes the original descriptors when the child's program starts; the copies
        // made by dup2 do not carry it, so 0, 1 and 2 stay open.
        if (pipe2(ends, O_CLOEXEC) != 0) return false;
        parent = toChild ? ends[1] : ends[0];
        child = toChild ? ends[0] : ends[1];
        return true;
#endif
    }
};

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input) {
    ProcessResult result;
    Pipe in, out, err;
    // Every early return hands back exitStatus -1 and empty output.
    if (!in.Open(true) || !out.Open(false) || !err.Open(false)) return result;

#ifdef _WIN32
    std::wstring commandLine = Quote(FromUtf8Lossy(program));
    for (const std::string& argument : arguments)
        commandLine += L" " + Quote(FromUtf8Lossy(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.child;
    startup.hStdOutput = out.child;
    startup.hStdError = err.child;
    PROCESS_INFORMATION process{};
    // With no application name given, the program is taken from the quoted first word. The call
    // may write to the command line, so it needs a mutable buffer.
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process))
        return result;
    CloseHandle(process.hThread);
#else
    // A program that stops reading early must not end this one.
    signal(SIGPIPE, SIG_IGN);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.child, 0);
    posix_spawn_file_actions_adddup2(&actions, out.child, 1);
    posix_spawn_file_actions_adddup2(&actions, err.child, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return result;
#endif
    CloseOne(in.child);
    CloseOne(out.child);
    CloseOne(err.child);

    // All three at once, so that neither side waits on a full pipe.
    std::thread writer([&] {
        WriteAll(in.parent, input);
        // Closing is what tells the child its input is over; one that reads to the end would
        // otherwise wait forever.
        CloseOne(in.parent);
    });
    // The two readers fill different strings of result, so no lock is needed, and both threads are
    // joined before it is returned.
    std::thread errorReader([&] { ReadAll(err.parent, result.err); });
    ReadAll(out.parent, result.out);
    errorReader.join();
    writer.join();

#ifdef _WIN32
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) result.exitStatus = static_cast<int>(code);
    CloseHandle(process.hProcess);
#else
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status and leaves the -1.
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
#endif
    return result;
}
