#include "module/global.h"

#include <algorithm>
#include <string>

#include "params/guard.h"
#include "platform/wide_runtime.h"

namespace {

constexpr GuardSite kBoolExistsSite{"QXSTD", "global", 27};
constexpr GuardSite kIntExistsSite{"QXSTD", "global", 45};
constexpr GuardSite kStringExistsSite{"QXSTD", "global", 66};

// Copies [begin, end) into part with its terminator; false when it does not fit.
bool CopyNamePart(WChar (&part)[kSettingNamePartSize], const WChar* begin, const WChar* end) {
    const size_t length = static_cast<size_t>(end - begin);
    if (length >= kSettingNamePartSize) return false;
    std::copy(begin, end, part);
    part[length] = 0;
    return true;
}

// Runs the reads of one presence test; anything they raise reads as absent.
template <class Reads>
bool RunPresenceTest(const GuardSite& site, Reads&& reads) {
    bool present = false;
    const QxRef<QXERR::Error> held = RunGuarded(site, [&] { present = reads(); });
    return !held && present;
}

}  // namespace

bool SplitSettingName(WChar (&section)[kSettingNamePartSize], WChar (&key)[kSettingNamePartSize],
                      const WChar* name) {
    const WChar* backslash = name;
    while (*backslash && *backslash != '\\') ++backslash;
    if (*backslash) {
        const WChar* keyBegin = backslash + 1;
        const WChar* keyEnd = keyBegin + std::char_traits<WChar>::length(keyBegin);
        if (CopyNamePart(section, name, backslash) && CopyNamePart(key, keyBegin, keyEnd)) {
            return true;
        }
    }
    // Each part is read up to its terminator, so emptying them is enough.
    section[0] = 0;
    key[0] = 0;
    return false;
}

bool BoolSettingExists(ParamHelper& settings, const WString& path) {
    return RunPresenceTest(kBoolExistsSite, [&] {
        if (settings.GetBoolValue(path, false)) return true;
        // The default true coming back means there is no boolean; false is stored.
        return !settings.GetBoolValue(path, true);
    });
}

bool IntSettingExists(ParamHelper& settings, const WString& path) {
    return RunPresenceTest(
        kIntExistsSite, [&] { return settings.GetIntValue(path, kIntSentinel) != kIntSentinel; });
}

bool StringSettingExists(ParamHelper& settings, const WString& path) {
    return RunPresenceTest(kStringExistsSite, [&] {
        const WString value = settings.GetStringValue(path, kStringSentinel);
        // A stored empty text counts as absent as well.
        return !value.empty() && !WideEqual(value.c_str(), kStringSentinel);
    });
}
