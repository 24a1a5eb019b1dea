// Masks and names from a few code units that the matcher treats in every way
// there is: plain, special in masks and sets, and units from 256 up whose
// range keys fall beside those below. The analysis tests compare their
// answers with the matcher over every name of this alphabet up to a length.
#pragma once

#include <cstddef>
#include <vector>

#include "params/wide.h"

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
