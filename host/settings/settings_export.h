// A settings tree written as a settings file: reading the file back gives
// the same tree, member for member and kind for kind.
#pragma once

#include "host/settings/json_writer.h"
#include "params/qxcp.h"

// Writes the tree as the JSON object of a settings file. Integers of kind 4
// and 5 are written in their tagged forms ({"$int64": N}, {"$kind5": N}), so
// that their kind survives whatever their size. Throws ToolFailure, with
// part of the object written, when the tree holds what a settings file
// cannot give back: a node whose only member is named "$int64" or "$kind5"
// (it would read as a tagged integer), or text with a code unit that has no
// UTF-8 form (a lone surrogate).
void ExportSettings(ParamNode* tree, JsonWriter& out);

// Writes one value of a tree as ExportSettings writes it; path names it in a
// failure.
void ExportSettingValue(ParamValue* value, const WString& path, JsonWriter& out);
