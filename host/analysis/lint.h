// The findings of `korvel lint`: what the plug-in will do with a settings
// tree where that is probably not what was meant. Every finding states a
// fact about the plug-in, decided with the code the plug-in runs (path
// resolution, getters, upper-casing, matcher) or, for what masks match, with
// an exact analysis of the matcher's language.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/analysis/settings_schema.h"
#include "host/settings/settings_file.h"
#include "params/qxcp.h"
#include "params/wide.h"

enum class Severity { kNote, kWarning, kError };

struct Finding {
    Severity severity = Severity::kNote;
    const char* code = "";  // stable, as "mask-shadowed"
    // The tree path: the names from the top down to the member, joined by
    // backslashes, no leading backslash; empty for the tree as a whole.
    WString path;
    std::string message;  // what the plug-in will do, and what was probably meant
    std::string file;     // the settings file's name as the tool reports it
    size_t line = 0;      // 1-based; 0 when unknown
    size_t column = 0;
    // The other member a finding names (the mask that shadows, the earlier
    // duplicate, the mask of the other list), in the same file; an empty
    // path when there is none, a line of 0 when its position is unknown.
    WString relatedPath;
    size_t relatedLine = 0;
    size_t relatedColumn = 0;
};

// One parsed settings file with where its members lie.
struct LintedTree {
    ParamNode* tree;
    const SettingsLocations* locations;
    std::string file;
};

// Whether a finding may name the member's position: the locations a lint
// needs, as a filter for SettingsLocations, so that a large tree keeps only
// those of the members near the top and of the two lists.
bool LintNeedsLocation(const WString& path, const WString& name, size_t depth);

// The bound of all the work of the mask analysis of one tree, in the units
// of LanguageIncluded: past it, one note says what was not decided.
constexpr size_t kLintWorkBound = 300000000;

struct LintOptions {
    // Compare every pair of masks, not only those that the index of what
    // masks force leaves: the same findings, slower; the reference that the
    // index is measured and checked against.
    bool allPairs = false;
    size_t workBound = kLintWorkBound;
    // The settings a host reads beside the lists, for the checks of their
    // kinds and names; none without one.
    const SettingsSchema* schema = nullptr;
};

// The findings about a settings tree, in the order of the file (findings
// without a position last).
std::vector<Finding> LintSettings(const LintedTree& settings, const LintOptions& options = {});

// The findings about a tree given to update settings: whether the plug-in
// applies it, and the same list checks as for the settings.
std::vector<Finding> LintUpdate(const LintedTree& update, const LintOptions& options = {});
