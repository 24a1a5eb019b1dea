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
// they occur, and so is any byte after the top object but white space. The names "$int64" and
// "$kind5" are reserved: an object that holds either must hold nothing else.
// The mistakes people make in JSON by hand are named in plain words at the
// character that is wrong: a comma before the closing bracket, a comment, a
// backslash that starts no escape, and a file saved as UTF-16.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "params/qxcp.h"
#include "params/qxref.h"

// Objects and arrays nest at most this deep, the top object counting as one
// level. Copying and releasing a tree take a constant stack at any depth;
// the bound keeps trees shallow enough for the dump, which recurses once per
// level, to stay well within the stack.
constexpr size_t kMaxSettingsDepth = 256;

// The names of the tagged forms, {"$int64": N} and {"$kind5": N}: the
// reader takes them, and the export writes them for values a plain JSON
// number would not read back as the same kind.
inline constexpr char kTagInt64[] = "$int64";
inline constexpr char kTagKind5[] = "$kind5";

// Every duplicate name of a file is an error of its own, listed up to this
// many; the parse goes on to the end of the file to count the rest.
constexpr size_t kMaxListedDuplicates = 20;

// One thing wrong with a settings file.
struct SettingsProblem {
    size_t line = 0;    // 1-based; 0 when it has no position (the file could not be read)
    size_t column = 0;  // 1-based, counted in characters
    std::string message;
};

// Why a settings file was refused: its first problem, and any further ones.
struct SettingsError : SettingsProblem {
    std::string source;  // the file name as given, or "standard input"
    // In the order of the file: duplicate names after the first, how many
    // more there were, and what stopped the parse after them.
    std::vector<SettingsProblem> further;
    // Set when memory ran out while the file was read: nothing is wrong with
    // the file itself.
    bool outOfMemory = false;

    // A line per problem: "source:line:column: message", or "source: message"
    // without a position.
    std::string Describe() const;
};

struct SettingsLocation {
    size_t line = 0;    // 1-based
    size_t column = 0;  // 1-based, counted in characters
};

// Where each member and array element of a parsed file starts: a member at
// its name, an element at its value. Keyed by the tree path, the names from
// the top joined by backslashes, an array element named by its decimal index
// (as in FILTER_LIST\AV_FILTER\QXMT_SE_INCLUDE_LIST\Program).
class SettingsLocations {
  public:
    // Which members to keep the locations of: those for which keep answers
    // true, given the member's path, its own name (an element's index) and
    // its depth (1 for a member of the top node). All are kept by default.
    using Filter = bool (*)(const WString& path, const WString& name, size_t depth);
    explicit SettingsLocations(Filter keep = nullptr) : keep_(keep) {}

    // Null when no member kept has that path.
    const SettingsLocation* Find(const WString& path) const;

    bool Wanted(const WString& path, const WString& name, size_t depth) const {
        return !keep_ || keep_(path, name, depth);
    }
    // Sets the locations of the (path, byte offset) pairs in text, in place
    // of any before.
    void Fill(std::string_view text, std::vector<std::pair<WString, size_t>> offsets);
    void Clear() { byPath_.clear(); }

  private:
    Filter keep_;
    std::map<WString, SettingsLocation> byPath_;
};

// Parses text as a settings file named source. On success tree holds the new
// top node, and locations, when given, where each of its members lies. On
// failure tree is empty, error says why, and every object the parse made has
// been released. Running out of memory is a failure without a position.
bool ParseSettings(std::string_view text, const std::string& source, QXPAR::ValuesFactory* factory,
                   QxRef<ParamNode>& tree, SettingsError& error,
                   SettingsLocations* locations = nullptr);

// Reads the file at path (UTF-8; "-" is standard input) and parses it. The
// file's text is not kept in memory as a whole where the system can map it.
bool LoadSettingsFile(const std::string& path, QXPAR::ValuesFactory* factory,
                      QxRef<ParamNode>& tree, SettingsError& error,
                      SettingsLocations* locations = nullptr);

// The tool's settings: the file at path (as LoadSettingsFile reads it), or
// without one the built-in example, examples/settings.json embedded at build
// time, named "built-in example".
bool LoadToolSettings(const std::optional<std::string>& path, QXPAR::ValuesFactory* factory,
                      QxRef<ParamNode>& tree, SettingsError& error,
                      SettingsLocations* locations = nullptr);
