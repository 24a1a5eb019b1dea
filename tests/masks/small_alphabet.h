// What the mask analysis tests share: masks and names from a few code units
// that the matcher treats in every way there is (plain, special in masks and
// sets, and units from 256 up whose range keys fall beside those below), over
// which the analysis is compared with the matcher, and two helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "masks/matcher.h"
#include "params/wide.h"
#include "platform/utf8.h"

inline WString W(const char* utf8) {
    WString wide;
    EXPECT_TRUE(FromUtf8(utf8, wide));
    return wide;
}

inline bool Match(const WString& name, const WString& mask) {
    return MatchMask(name.c_str(), mask.c_str()) != 0;
}

inline const WChar kMaskUnits[] = {'A', 'B', '.', '*',  '*',    '?',    '[',
                                   ']', '!', '-', '\\', 0x0100, 0x4100, 0x4200};
inline const WChar kNameUnits[] = {'A', 'B', '.', '!', ']', 0x0100, 0x4100};

// Every name of kNameUnits up to maxLength units, the empty one first.
inline std::vector<WString> AllNames(size_t maxLength) {
    std::vector<WString> names{WString()};
    for (size_t start = 0; names.back().size() < maxLength;) {
        const size_t end = names.size();
        for (size_t i = start; i < end; ++i)
            for (WChar unit : kNameUnits) names.push_back(names[i] + unit);
        start = end;
    }
    return names;
}
