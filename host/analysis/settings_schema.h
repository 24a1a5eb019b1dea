// The settings a host reads beside the mask lists, as an administrator
// describes them to `korvel lint --schema FILE`: each setting's tree path
// and the kinds of value the host expects there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "params/wide.h"

struct SchemaSetting {
    WString path;                // backslash-joined tree path, as FILTER_LIST\AV_FILTER\Action
    std::vector<int32_t> kinds;  // value kinds the host expects (VK_BOOL, ...)
};

struct SettingsSchema {
    std::vector<SchemaSetting> settings;
};

// Reads a schema file's text: {"settings": {PATH: KIND or [KIND...]...}},
// each KIND one of "empty", "text", "bool", "int32", "int64", "kind5",
// "node" and "array". On failure answers false with what is wrong in error.
bool ReadSettingsSchema(const std::string& text, SettingsSchema& schema, std::string& error);

// "kind 2 (bool)", or "kind 3 (32-bit integer) or kind 4 (64-bit integer)".
std::string KindsPhrase(const std::vector<int32_t>& kinds);
