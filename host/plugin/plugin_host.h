// One plug-in instance over a settings tree, driven as the mail-scanning host
// drives it: through the entry points and the callbacks of its table.
//
// Every call may let an error object leave the plug-in; it reaches the caller
// as a thrown QXERR::Error*, whose reference the catcher owns.
#pragma once

#include <cstdint>

#include "host/plugin/plugin_loader.h"
#include "params/qxcp.h"
#include "params/qxref.h"

class PluginHost {
  public:
    // Creates the instance over settings, which the host keeps alive (and
    // the plug-in borrows) until the instance is destroyed.
    PluginHost(const PluginEntryPoints& entries, QXPAR::ValuesFactory* factory,
               QxRef<ParamNode> settings);
    ~PluginHost();  // destroys the instance
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // "CheckIncludeMask" / "CheckExcludeMask" for a file name: true when the
    // callback answered 1 and stored true in the output node.
    bool CheckInclude(const WString& fileName);
    bool CheckExclude(const WString& fileName);
    // "SFDBMaskList" and "TempFileName": the text stored in the output node.
    WString MaskList();
    WString TempFileName();

    // The settings callbacks. The string one assigns to a host string that
    // starts as initial.
    WString GetString(const WString& name, const WString& defaultValue, const WString& initial);
    int32_t GetInt(const WString& name, int32_t defaultValue);
    bool GetBool(const WString& name, bool defaultValue);

    // The filter query entry point.
    bool FilterEnabled(const WString& filterName);
    // The update-settings entry point; newSettings is only read.
    void UpdateSettings(ParamNode* newSettings);

    // The settings node the instance was created over, as the plug-in has
    // left it.
    ParamNode* Settings() const { return settings_.Get(); }

  private:
    bool Check(const WChar* request, const WString& fileName);
    WString ComputeText(const WChar* request);

    PluginEntryPoints entries_;
    QXPAR::ValuesFactory* factory_;
    QxRef<ParamNode> settings_;
    ParamNode* settingsHandle_;  // the location whose first word is the settings node
    CallbackTable table_{};
    void* instance_ = nullptr;
};
