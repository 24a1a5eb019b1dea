// The plug-in instance, setting-name splitting and the presence tests of the
// settings callbacks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "params/paramhelper.h"
#include "params/wide.h"
#include "platform/wide_runtime.h"

// What the create entry point hands to the host as the callbacks' context.
struct PluginInstance {
    // The host's location whose first word is its settings node; stored as
    // it came and not read again after creation.
    ParamNode** settingsHandle;
    // Owned; over the settings node found at creation. Null when its
    // allocation failed: every call then reports that (see Korvel.cpp).
    ParamHelper* settings;
};

// Defaults no real setting is expected to hold, with which the presence
// tests read: "-NeG" as text, and the same four characters as a 32-bit
// multi-character constant.
constexpr int32_t kIntSentinel = 0x2D4E6547;
inline constexpr WChar kStringSentinel[] = WTXT("-NeG");

// The members at the top of the settings tree that the entry points read:
// the filter switch, and in a new tree the time limit that makes an update
// count. Each with the path that reads it.
inline constexpr WChar kFilterSwitch[] = WTXT("UseAVFilter");
inline constexpr WChar kFilterSwitchPath[] = WTXT("\\UseAVFilter");
inline constexpr WChar kTimeLimit[] = WTXT("QXMT_SE_TIME_LIMIT");
inline constexpr WChar kTimeLimitPath[] = WTXT("\\QXMT_SE_TIME_LIMIT");

// A section or a key holds at most this many code units plus its terminator.
constexpr size_t kSettingNamePartSize = 100;

// The section "ROOT" names the top of the tree; every other section lies in
// FILTER_LIST.
inline bool IsRootSection(const WChar* section) {
    return WideEqual(section, WTXT("ROOT"));
}

// The path a setting name reads: \KEY for the section "ROOT", else
// FILTER_LIST\SECTION\KEY.
inline WString SettingNamePath(const WChar* section, const WChar* key) {
    if (IsRootSection(section)) return WString(WTXT("\\")) + key;
    return WString(WTXT("FILTER_LIST\\")) + section + WTXT("\\") + key;
}

// Splits SECTION\KEY at its first backslash; the key keeps any further
// backslashes. Answers false, with both buffers empty, when the name has no
// backslash or either part does not fit its buffer.
bool SplitSettingName(WChar (&section)[kSettingNamePartSize], WChar (&key)[kSettingNamePartSize],
                      const WChar* name);

// Whether a setting of that type is present at the path. A member of another
// kind counts as absent, and so does anything the reads raise (reported).
bool BoolSettingExists(ParamHelper& settings, const WString& path);
bool IntSettingExists(ParamHelper& settings, const WString& path);
bool StringSettingExists(ParamHelper& settings, const WString& path);
