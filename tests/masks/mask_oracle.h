// The reference matcher that the wildcard matcher is checked against: the
// recursive algorithm, step by step, with a recursive call for every text
// position a star tries. Exponential in the number of stars, so it is only
// ever given short masks.
#pragma once

#include <cstdint>

#include "masks/matcher.h"
#include "params/wide.h"

// Walks text and mask together by 16-bit units, one mask element per turn of the loop, and answers
// 0 at the first element that refuses its unit. The answer is 1 when both end together or a final
// star takes the rest. Only a star recurses; both strings must be zero-terminated.
inline int32_t ReferenceMatch(const WChar* text, const WChar* mask) {
    for (;;) {
        const uint32_t p = static_cast<uint16_t>(*mask);
        const uint32_t s = static_cast<uint16_t>(*text);
        if (p == 0) return s == 0 ? 1 : 0;
        if (p == '*') {
            if (mask[1] == 0) return 1;
            // Stops before the terminator, so a star with more mask after it needs a unit left:
            // "**" refuses an empty text.
            for (const WChar* from = text; *from != 0; ++from) {
                if (ReferenceMatch(from, mask + 1)) return 1;
            }
            return 0;
        }
        if (p == '?') {
            if (s == 0) return 0;
            ++text;
            ++mask;
            continue;
        }
        if (p == '\\') {
            if (mask[1] == 0) return 0;
            if (static_cast<uint16_t>(mask[1]) != s) return 0;
            ++text;
            mask += 2;
            continue;
        }
        if (p == '[') {
            const WChar* at = mask + 1;
            bool negated = false;
            if (*at == '!') {
                negated = true;
                ++at;
            }
            // Counts accepting members, or in a negated set the members passed; zero at the end
            // refuses "[]" and "[!]".
            int count = 0;
            uint32_t lower = 0x7FFF;
            for (;;) {
                uint32_t c = static_cast<uint16_t>(*at);
                if (c == 0) return 0;
                if (c == ']') break;
                if (c == '-') {
                    const uint32_t upper = static_cast<uint16_t>(at[1]);
                    if (upper == 0) return 0;
                    // A range leaves lower alone: "[a-c-e]" tests a to c, then a to e, and so
                    // accepts d.
                    const bool holds = InCharRange(lower, s, upper) == 1;
                    if (!negated) {
                        if (holds) ++count;
                    } else {
                        if (holds) return 0;
                        ++count;
                    }
                    at += 2;
                    continue;
                }
                if (c == '\\') {
                    c = static_cast<uint16_t>(at[1]);
                    if (c == 0) return 0;
                    at += 2;
                } else {
                    at += 1;
                }
                lower = c;
                if (!negated) {
                    if (c == s) ++count;
                } else {
                    if (s == 0) return 0;
                    if (c == s) return 0;
                    ++count;
                }
            }
            if (count == 0) return 0;
            // A negated set of ranges alone can get here at the end of text; advancing would step
            // past the terminator.
            if (negated && s == 0) return 0;
            ++text;
            mask = at + 1;
            continue;
        }
        if (p != s) return 0;
        ++text;
        ++mask;
    }
}
