// The JSON values of the tool's output and settings files.
#pragma once

#include <nlohmann/json_fwd.hpp>

// Members in the order they are set, so that output and exported settings
// keep the order of the tree.
using Json = nlohmann::ordered_json;
