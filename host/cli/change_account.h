// The account of what a change of the settings tree does, as `diff` prints
// it between two files and `update --dry-run` between the instance's tree
// and the update: the filter switch, the names whose list answers change
// (each example checked against the plug-in on both trees), the settings
// whose answers change, and the members of the trees.
#pragma once

#include <cstddef>
#include <string>

#include "host/cli/command_table.h"
#include "host/plugin/plugin_host.h"
#include "host/settings/settings_file.h"

// One of the two trees: the plug-in's instance over it, and where its
// members lie in its file (null when unknown).
struct AccountSide {
    PluginHost* host;
    const SettingsLocations* locations;
    std::string file;  // as positions name it
};

struct AccountOptions {
    size_t limit = 3;     // example names per change
    bool update = false;  // the new tree replaces the old one: removed members are dropped
};

// What the account found.
enum class AccountVerdict {
    kSame,       // no answer of the plug-in changes
    kChanged,    // some answer changes
    kUndecided,  // none is shown to change, and some comparison ran past the bound
};

// With a JSON writer in the context, writes the account as the elements of
// the array it has open, one object per line of the account; else appends
// its text lines to answer.
AccountVerdict AccountChanges(const ToolContext& context, const AccountSide& before,
                              const AccountSide& after, const AccountOptions& options,
                              std::string& answer);

// The --limit value of a command: a decimal count of example names.
size_t LimitArgument(const std::string& word);
