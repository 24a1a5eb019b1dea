// Loading the plug-in as a host does: by file name at run time, entry points
// looked up by their exported names (and, on Windows, by ordinal).
#pragma once

#include <string>

#include "module/korvel_plugin.h"

struct PluginEntryPoints {
    KorvelCreateFn create = nullptr;
    KorvelUpdateSettingsFn updateSettings = nullptr;
    KorvelFilterQueryFn filterQuery = nullptr;
    KorvelFlagAnswerFn flagAnswer = nullptr;
    KorvelNoOpFn noOp5 = nullptr;
    KorvelConstantAnswerFn constantAnswer = nullptr;
    KorvelNoOpFn noOp7 = nullptr;
    KorvelDestroyFn destroy = nullptr;
};

class PluginLibrary {
  public:
    PluginLibrary() = default;
    ~PluginLibrary();  // unloads
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads the library at path (UTF-8). On failure answers false and puts
    // a message naming the path and the system's reason into error.
    bool Load(const std::string& path, std::string& error);
    // Looks up all eight entry points by name; false with a message naming
    // the first one missing.
    bool Resolve(PluginEntryPoints& entries, std::string& error) const;

    // The exported function of that name, or null.
    void* FindByName(const char* name) const;
    // The exported function of that ordinal, or null; always null where the
    // platform has no ordinals.
    void* FindByOrdinal(int ordinal) const;
    static bool HasOrdinals();

  private:
    void* handle_ = nullptr;
};

// The directory of the running executable, with a trailing separator (UTF-8).
std::string ExecutableDirectory();
// The plug-in beside the running executable.
std::string DefaultPluginPath();
