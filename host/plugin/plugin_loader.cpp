/*
 * Keeps one library handle and turns exported names into typed function pointers. Load must
 * succeed before Resolve or the Find methods can return anything, since without a handle each
 * lookup gives null. The pointers handed out stay usable only while the library remains loaded, so
 * a PluginLibrary must outlive whatever calls through them. The path helpers at the end build the
 * default location from the executable's own.
 */
#include "host/plugin/plugin_loader.h"

#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "platform/utf8.h"
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// The system's text for an error code, without its line end.
std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // A length of 0 means the system has no text for the code, so code 5 would become "error 5".
    std::string message = length ? ToUtf8(text, length) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    // Trims the full stop too, since the text ends a longer message: "Access is denied.\r\n"
    // becomes "Access is denied".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}
#endif

void Unload(void* handle) {
    if (!handle) return;
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

template <class Fn>
bool ResolveOne(const PluginLibrary& library, const char* name, Fn& entry, std::string& error) {
    void* found = library.FindByName(name);
    if (!found) {
        error = std::string("the plug-in has no entry point ") + name;
        return false;
    }
    // Fn is deduced from the field passed in. The cast checks no signature, so the field's type
    // must agree with the export.
    entry = reinterpret_cast<Fn>(found);
    return true;
}

}  // namespace

PluginLibrary::~PluginLibrary() {
    Unload(handle_);
}

bool PluginLibrary::Load(const std::string& path, std::string& error) {
    // The old library goes first, so a failed load leaves none loaded and earlier entry points
    // dangle. Clearing the handle keeps the destructor from unloading it a second time.
    Unload(handle_);
    handle_ = nullptr;
#ifdef _WIN32
    WString widePath;
    if (!FromUtf8(path, widePath)) {
        error = "cannot load " + path + ": the path is not valid UTF-8";
        return false;
    }
    handle_ = LoadLibraryW(widePath.c_str());
    if (!handle_) {
        error = "cannot load " + path + ": " + SystemMessage(GetLastError());
        return false;
    }
#else
    // RTLD_NOW makes an unresolved function symbol fail here, with a reason, instead of at its
    // first call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = dlerror();
        error = "cannot load " + path + ": " + (reason ? reason : "unknown reason");
        return false;
    }
#endif
    return true;
}

bool PluginLibrary::Resolve(PluginEntryPoints& entries, std::string& error) const {
    // Filled in a local copy so that entries stays unchanged unless all lookups succeed. The &&
    // chain stops at the first failure, which keeps that name in error.
    PluginEntryPoints found;
    const bool complete =
        ResolveOne(*this, KORVEL_ENTRY_CREATE, found.create, error) &&
        ResolveOne(*this, KORVEL_ENTRY_UPDATE_SETTINGS, found.updateSettings, error) &&
        ResolveOne(*this, KORVEL_ENTRY_FILTER_QUERY, found.filterQuery, error) &&
        ResolveOne(*this, KORVEL_ENTRY_FLAG_ANSWER, found.flagAnswer, error) &&
        ResolveOne(*this, KORVEL_ENTRY_NO_OP_5, found.noOp5, error) &&
        ResolveOne(*this, KORVEL_ENTRY_CONSTANT_ANSWER, found.constantAnswer, error) &&
        ResolveOne(*this, KORVEL_ENTRY_NO_OP_7, found.noOp7, error) &&
        ResolveOne(*this, KORVEL_ENTRY_DESTROY, found.destroy, error);
    if (complete) entries = found;
    return complete;
}

void* PluginLibrary::FindByName(const char* name) const {
    if (!handle_) return nullptr;
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

void* PluginLibrary::FindByOrdinal(int ordinal) const {
#ifdef _WIN32
    // An ordinal occupies 16 bits; without the upper bound 0x10001 would be cut down to 1 and find
    // another function.
    if (!handle_ || ordinal < 1 || ordinal > 0xFFFF) return nullptr;
    return reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(ordinal)));
#else
    (void)ordinal;
    return nullptr;
#endif
}

bool PluginLibrary::HasOrdinals() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

// Empty when the system cannot tell.
std::string ExecutableDirectory() {
    std::string path;
#ifdef _WIN32
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::string();
        // A name that was cut short gives a length equal to the buffer's size, so only a smaller
        // length proves it complete.
        if (length < buffer.size()) {
            path = ToUtf8(buffer.data(), length);
            break;
        }
        buffer.resize(buffer.size() * 2);  // the name was cut short
    }
    const size_t separator = path.find_last_of("\\/");
#else
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::string();
        // readlink neither ends the text with a null nor reports truncation. A result of 256 in
        // 256 bytes is therefore ambiguous and is read again with 512.
        if (static_cast<size_t>(length) < buffer.size()) {
            path.assign(buffer.data(), static_cast<size_t>(length));
            break;
        }
        buffer.resize(buffer.size() * 2);  // the link may have been cut short
    }
    const size_t separator = path.find_last_of('/');
#endif
    // The separator is kept so a file name can be appended directly: "/opt/app/host" gives
    // "/opt/app/".
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string DefaultPluginPath() {
    // With an empty directory this is the bare file name, which the system's loader then looks up
    // by its own search rules.
    return ExecutableDirectory() + KORVEL_PLUGIN_FILE;
}
