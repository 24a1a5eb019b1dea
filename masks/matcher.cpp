#include "masks/matcher.h"

#include <cstddef>

// The matcher works in one pass with a single backtracking point instead of
// trying every split of the text at every star. That is enough here because
// every element other than a star takes exactly one code unit and none takes
// the end of the text: when the part of the mask after the latest star can
// start at some text position, it can also start at every later one that an
// earlier star would allow, so only the latest star ever needs to give up
// more text. Work is bounded by len(text) x len(mask) code units, with no
// recursion and no allocation, however many stars a mask holds.

namespace {

enum class SetAnswer {
    kAccepted,     // the code unit is in the set; *end is past the closing "]"
    kRejected,     // the code unit is not in the set
    kNeverCloses,  // the mask ends inside the set: the set accepts nothing
};

// Evaluates the set whose "[" is at open on the code unit unit (0 for the
// end of the text).
SetAnswer EvaluateSet(const WChar* open, uint32_t unit, const WChar** end) {
    const WChar* at = open + 1;
    const bool negated = (*at == '!');
    if (negated) ++at;
    uint32_t count = 0;
    uint32_t lower = 0x7FFF;  // lower bound of a range with no single character before it
    for (;;) {
        uint32_t element = static_cast<uint16_t>(*at);
        if (element == 0) return SetAnswer::kNeverCloses;
        if (element == ']') break;
        if (element == '-') {
            // The upper bound is taken literally, "]" and "\" included.
            const uint32_t upper = static_cast<uint16_t>(at[1]);
            if (upper == 0) return SetAnswer::kNeverCloses;
            at += 2;
            const bool holds = InCharRange(lower, unit, upper) != 0;
            if (negated && holds) return SetAnswer::kRejected;
            if (negated || holds) ++count;
            continue;
        }
        if (element == '\\') {
            element = static_cast<uint16_t>(at[1]);
            if (element == 0) return SetAnswer::kNeverCloses;
            ++at;
        }
        ++at;
        lower = element;
        if (negated) {
            if (unit == 0 || element == unit) return SetAnswer::kRejected;
            ++count;
        } else if (element == unit) {
            ++count;
        }
    }
    if (count == 0 || (negated && unit == 0)) return SetAnswer::kRejected;
    *end = at + 1;
    return SetAnswer::kAccepted;
}

// The one code unit that the element at mask requires, or 0 when it accepts
// more than one ("?", a set) or can never match (a lone "\").
uint32_t FixedUnit(const WChar* mask) {
    switch (*mask) {
        case '?':
        case '[':
            return 0;
        case '\\':
            return static_cast<uint16_t>(mask[1]);
        default:
            return static_cast<uint16_t>(*mask);
    }
}

// The first position from text on where an element requiring unit can match,
// or null when there is none. Positions holding another unit would fail at
// once, so skipping them changes no answer.
const WChar* NextCandidate(const WChar* text, uint32_t unit) {
    if (unit == 0) return text;
    while (*text != 0 && static_cast<uint16_t>(*text) != unit) ++text;
    return *text != 0 ? text : nullptr;
}

}  // namespace

uint16_t RangeKey(uint32_t unit) {
    unit &= 0xFFFF;  // one UTF-16 code unit
    if (unit < 256) return static_cast<uint16_t>(unit);
    return static_cast<uint16_t>(((unit & 0xFF) << 8) | (unit >> 8));
}

int32_t InCharRange(uint32_t lower, uint32_t unit, uint32_t upper) {
    const uint16_t key = RangeKey(unit);
    return (RangeKey(lower) <= key && key <= RangeKey(upper)) ? 1 : 0;
}

int32_t MatchMask(const WChar* text, const WChar* mask) {
    // The mask just after the latest run of stars, and the text position
    // from which the rest of the mask is tried next.
    const WChar* resumeMask = nullptr;
    const WChar* resumeText = nullptr;
    uint32_t resumeUnit = 0;  // the unit the mask there requires, if only one

    for (;;) {
        if (*mask == '*') {
            const WChar* run = mask;
            while (*mask == '*') ++mask;
            if (*mask == 0) {
                // A single trailing star takes any rest, the empty one too;
                // a longer trailing run needs at least one more code unit.
                return (mask - run == 1 || *text != 0) ? 1 : 0;
            }
            resumeMask = mask;
            resumeUnit = FixedUnit(mask);
            resumeText = NextCandidate(text, resumeUnit);
            if (resumeText == nullptr) return 0;
            text = resumeText;
            continue;
        }

        const uint32_t unit = static_cast<uint16_t>(*text);
        bool matched = false;
        const WChar* next = mask + 1;
        switch (*mask) {
            case 0:
                if (unit == 0) return 1;
                break;
            case '?':
                matched = (unit != 0);
                break;
            case '\\':
                // A lone "\" at the end of the mask matches nothing.
                if (mask[1] == 0) return 0;
                matched = (static_cast<uint16_t>(mask[1]) == unit);
                next = mask + 2;
                break;
            case '[':
                switch (EvaluateSet(mask, unit, &next)) {
                    case SetAnswer::kAccepted:
                        matched = true;
                        break;
                    case SetAnswer::kRejected:
                        break;
                    case SetAnswer::kNeverCloses:
                        return 0;
                }
                break;
            default:
                matched = (static_cast<uint16_t>(*mask) == unit);
                break;
        }

        if (matched) {
            ++text;
            mask = next;
            continue;
        }
        // Let the latest star take one more code unit, if there is one.
        if (resumeMask == nullptr || *resumeText == 0) return 0;
        resumeText = NextCandidate(resumeText + 1, resumeUnit);
        if (resumeText == nullptr) return 0;
        text = resumeText;
        mask = resumeMask;
    }
}
