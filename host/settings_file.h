// Settings files: a JSON object read into a new settings tree built through
// the parameter library.
//
// Each member becomes a member of the node, in the order of the file. Kinds
// follow the JSON type: string 1, true/false 2, integers in the 32-bit range
// 3, other integers that fit a signed 64-bit integer 4, {"$int64": N} 4,
// {"$kind5": N} 5 (N from 0 to 4294967295), null 0, object 10, array 11.
// Fractions, exponents, out-of-range integers, duplicate names, text that is
// not UTF-8, text holding U+0000 (which a setting cannot store), and nesting
// deeper than kMaxSettingsDepth are errors with the line and column where
// they occur. The names "$int64" and "$kind5" are reserved: an object that
// holds either must hold nothing else.
#pragma once

#include <cstddef>
#include <string>

#include "params/qxcp.h"
#include "params/qxref.h"

// Objects and arrays nest at most this deep, the top object counting as one
// level. Copying and releasing a tree take a constant stack at any depth;
// the bound keeps trees shallow enough for the dump, which recurses once per
// level, to stay well within the stack.
constexpr size_t kMaxSettingsDepth = 256;

struct SettingsError {
    std::string source;  // the file name as given, or "standard input"
    size_t line = 0;     // 1-based; 0 when the file could not be read at all
    size_t column = 0;   // 1-based, counted in characters
    std::string message;

    // "source:line:column: message", or "source: message" without a position.
    std::string Describe() const;
};

// Parses text as a settings file named source. On success tree holds the new
// top node. On failure tree is empty, error says why, and every object the
// parse made has been released.
bool ParseSettings(const std::string& text, const std::string& source,
                   QXPAR::ValuesFactory* factory, QxRef<ParamNode>& tree, SettingsError& error);

// Reads the file at path (UTF-8; "-" is standard input) and parses it.
bool LoadSettingsFile(const std::string& path, QXPAR::ValuesFactory* factory,
                      QxRef<ParamNode>& tree, SettingsError& error);
