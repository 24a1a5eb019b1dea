// Shell scripts run by the system beneath the tests: natively the system's
// own shell, under Wine the Unix shell, for what a Windows program cannot do
// there (plant symbolic links) or does slowly (make many thousands of files
// in one folder, each of which Wine checks against every name already there).
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/scratch_folder.h"

#ifdef _WIN32
#include "platform/win32.h"
#else
#include <sys/wait.h>
#endif

// path as the system beneath names it; empty when it has no such name.
inline std::string HostPath(const std::filesystem::path& path) {
#ifdef _WIN32
    using UnixName = char*(__cdecl*)(const WCHAR*);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) return std::string();
    char* name = unixName(std::filesystem::absolute(path).c_str());
    if (!name) return std::string();
    const std::string host(name);
    HeapFree(GetProcessHeap(), 0, name);
    return host;
#else
    return std::filesystem::absolute(path).string();
#endif
}

// path as a word of a shell script: in single quotes (paths holding a single
// quote are not supported).
inline std::string ShellWord(const std::filesystem::path& path) {
    return "'" + HostPath(path) + "'";
}

// Runs script with /bin/sh and answers its exit status, or -1 when it could
// not be run (as on Windows without Wine). Wine starts a Unix program but
// cannot wait for it, so the script's status is written to a file, moved
// into place whole once written, and awaited for up to two minutes.
inline int RunHostShell(const std::string& script) {
    ScratchFolder work("shell");
    const std::filesystem::path body = work.Path() / "body.sh";
    std::ofstream(body, std::ios::binary) << script << "\n";
#ifdef _WIN32
    const std::filesystem::path status = work.Path() / "status";
    const std::filesystem::path wrapper = work.Path() / "wrapper.sh";
    const std::string hostWrapper = HostPath(wrapper);
    if (hostWrapper.empty()) return -1;
    const std::string writing = ShellWord(work.Path() / "writing");
    std::ofstream(wrapper, std::ios::binary)
        << "/bin/sh " << ShellWord(body) << "\necho $? >" << writing << " && mv " << writing << " "
        << ShellWord(status) << "\n";
    // Wine splits the command line as Windows does: double quotes.
    std::wstring command = L"/bin/sh \"" + std::filesystem::u8path(hostWrapper).wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return -1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(status)) {
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int code = -1;
    std::ifstream(status) >> code;
    return code;
#else
    const int result = std::system(("/bin/sh " + ShellWord(body)).c_str());
    return result != -1 && WIFEXITED(result) ? WEXITSTATUS(result) : -1;
#endif
}
