#include "masks/matcher.h"

#include <cstddef>
#include <string>

#include "platform/wide_runtime.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Every element of a mask other than a star takes exactly one code unit, and
// none takes the end of the text. Two ways of matching rest on that.
//
// Trying: one pass with a single backtracking point, the latest star: when
// the mask after it can start at some text position, it can also start at
// every later one that an earlier star would allow, so only the latest star
// ever needs to give up more text. Fastest on file names, but up to
// len(text) x len(mask) work when the mask after a star keeps nearly
// matching. So trying gives up once it has compared more units than it has
// passed over, plus a small allowance, and the match starts anew by segments.
//
// By segments: a mask S0*S1*...*Sn, each S a segment of one-unit elements,
// matches when S0 matches at the start of the text, Sn at its end, and each
// middle segment at its leftmost place after the one before: moving a
// segment to the left never hurts the segments after it. Each middle segment
// is searched once, from left to right: places of its first unit are tried
// until that too has cost more than the text passed over, and the rest is
// read by a bit-parallel automaton (segments of up to 64 elements) that reads
// every unit once. Longer segments stay with trying each place, at most
// len(text) x len(segment) comparisons.
//
// Before either, where the text's length is known (the upper-casing call),
// two quick answers: a first element (a plain unit or a single range) is
// tested once, answering 0 when it rejects the first unit of the text; and
// an extension mask such as "*.exe", there or after that first element,
// matches when the text ends with its units.
//
// Neither recurses or allocates; both use a fixed amount of stack. A run of
// stars before more mask acts as one star; a run of two or more stars at the
// end of the mask needs at least one more code unit, as each of its stars
// but the last must leave one.

namespace {

// How mask units are read: as they are, or upper-cased one by one as
// WideUpper would upper-case the mask, so that no upper-cased copy is needed.
// kQuickAnswers: whether the quick answers below (a single range set, a
// rejected first element, an extension mask) are tried before the whole
// match. They pay for the plug-in's call, which knows the text's length;
// MatchMask measured slower with them on typical masks, so it goes without.
struct AsGiven {
    static uint32_t Unit(WChar c) { return static_cast<uint16_t>(c); }
    static constexpr bool kQuickAnswers = false;
};
struct UpperCased {
    static uint32_t Unit(WChar c) { return static_cast<uint16_t>(WideUnitUpper(c)); }
    static constexpr bool kQuickAnswers = true;
};

// The mask just past the set whose "[" is at open, or null when the mask
// ends inside it (such a set accepts nothing).
template <class Read>
const WChar* SetEnd(const WChar* open) {
    const WChar* at = open + 1;
    if (Read::Unit(*at) == '!') ++at;
    for (;;) {
        const uint32_t element = Read::Unit(*at);
        if (element == 0) return nullptr;
        if (element == ']') return at + 1;
        if (element == '-' || element == '\\') {
            if (Read::Unit(at[1]) == 0) return nullptr;
            at += 2;
        } else {
            ++at;
        }
    }
}

// The set whose "[" is at open against one code unit (0 for the end of the
// text): the mask past the set when it accepts the unit, else null. A set
// that never closes accepts nothing.
template <class Read>
const WChar* SetStep(const WChar* open, uint32_t unit) {
    if (unit == 0) return nullptr;
    const WChar* at = open + 1;
    const bool negated = (Read::Unit(*at) == '!');
    if (negated) ++at;
    bool any = false;         // the set holds at least one element
    bool holds = false;       // an element holds the unit
    uint32_t lower = 0x7FFF;  // lower bound of a range with no single character before it
    for (;;) {
        uint32_t element = Read::Unit(*at);
        if (element == 0) return nullptr;
        if (element == ']') break;
        bool hit;
        if (element == '-') {
            // The upper bound is taken literally, "]" and "\\" included.
            const uint32_t upper = Read::Unit(at[1]);
            if (upper == 0) return nullptr;
            hit = InCharRange(lower, unit, upper) != 0;
            at += 2;
        } else {
            if (element == '\\') {
                element = Read::Unit(at[1]);
                if (element == 0) return nullptr;
                ++at;
            }
            ++at;
            lower = element;
            hit = element == unit;
        }
        // A negated set that holds the unit rejects it, whatever follows.
        if (hit && negated) return nullptr;
        holds |= hit;
        any = true;
    }
    return (negated ? any : holds) ? at + 1 : nullptr;
}

// The most common set, one range such as "[a-c]" or "[!a-c]": the mask just
// past it, or null for any other set. Each unit is read only after the one
// before it was found not to end the mask.
template <class Read>
inline const WChar* RangeSetEnd(const WChar* open) {
    const WChar* at = open + 1;
    if (Read::Unit(*at) == '!') ++at;
    const uint32_t lower = Read::Unit(at[0]);
    if (lower == 0 || lower == ']' || lower == '-' || lower == '\\') return nullptr;
    if (Read::Unit(at[1]) != '-' || Read::Unit(at[2]) == 0 || Read::Unit(at[3]) != ']') {
        return nullptr;
    }
    return at + 4;
}

// The range set from open to end (as RangeSetEnd found it) against one code
// unit: SetStep's answer, without its loop.
template <class Read>
inline const WChar* RangeSetStep(const WChar* open, const WChar* end, uint32_t unit) {
    const uint32_t lower = Read::Unit(end[-4]);
    const bool hit = lower == unit || InCharRange(lower, unit, Read::Unit(end[-2])) != 0;
    const bool negated = end - open == 6;
    return unit != 0 && hit != negated ? end : nullptr;
}

// Whether a mask unit is an element of its own that requires itself.
bool IsPlain(uint32_t unit) {
    return unit != '?' && unit != '[' && unit != '\\' && unit != '*' && unit != 0;
}

// Step for the elements that are not plain units.
template <class Read>
[[gnu::always_inline]] inline const WChar* SpecialStep(const WChar* mask, uint32_t unit) {
    switch (Read::Unit(*mask)) {
        case '?':
            return unit != 0 ? mask + 1 : nullptr;
        case '\\': {
            // A lone "\" at the end of the mask matches nothing.
            const uint32_t escaped = Read::Unit(mask[1]);
            return escaped != 0 && escaped == unit ? mask + 2 : nullptr;
        }
        default:
            if (Read::kQuickAnswers) {
                if (const WChar* end = RangeSetEnd<Read>(mask))
                    return RangeSetStep<Read>(mask, end, unit);
            }
            return SetStep<Read>(mask, unit);
    }
}

// The element at mask (not a star, not the end) against one code unit
// (0 for the end of the text): the mask after the element when it matches,
// else null. Plain units, most of any mask, take the short way.
template <class Read>
inline const WChar* Step(const WChar* mask, uint32_t unit) {
    const uint32_t element = Read::Unit(*mask);
    if (IsPlain(element)) return element == unit ? mask + 1 : nullptr;
    return SpecialStep<Read>(mask, unit);
}

// The mask after the element at mask (not a star, not the end), or null when
// it can never match: a set that never closes, a lone "\" at the end.
template <class Read>
inline const WChar* ElementEnd(const WChar* mask) {
    switch (Read::Unit(*mask)) {
        case '\\':
            return Read::Unit(mask[1]) != 0 ? mask + 2 : nullptr;
        case '[':
            return SetEnd<Read>(mask);
        default:
            return mask + 1;
    }
}

bool IsSegmentEnd(uint32_t unit) {
    return unit == '*' || unit == 0;
}

// The first place in [from, limit) that holds unit, or limit. A null limit
// is the end of the text: the place of its zero then, if unit is not there.
// With a limit, eight units are compared at a time where the processor can.
inline const WChar* FindUnit(const WChar* from, const WChar* limit, uint32_t unit) {
    if (limit == nullptr) {
        // Four at a time, each read only after the one before it was found
        // to lie inside the text.
        auto stops = [unit](WChar c) { return c == 0 || static_cast<uint16_t>(c) == unit; };
        for (;; from += 4) {
            if (stops(from[0])) return from;
            if (stops(from[1])) return from + 1;
            if (stops(from[2])) return from + 2;
            if (stops(from[3])) return from + 3;
        }
    }
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    while (limit - from >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const int hits = _mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted));
        if (hits != 0) return from + __builtin_ctz(static_cast<unsigned>(hits)) / 2;
        from += 8;
    }
#endif
    while (from < limit && static_cast<uint16_t>(*from) != unit) ++from;
    return from;
}

// The one unit the element at mask requires, or 0 when it accepts several.
template <class Read>
uint32_t FixedUnit(const WChar* element) {
    switch (Read::Unit(*element)) {
        case '?':
        case '[':
            return 0;
        case '\\':
            return Read::Unit(element[1]);
        default:
            return Read::Unit(*element);
    }
}

// Comparisons that trying (a whole match, or the places of one segment) may
// spend beyond one per unit passed over before it gives up.
constexpr ptrdiff_t kTrySlack = 16;

constexpr int32_t kGaveUp = -1;

// The whole match by trying, or kGaveUp; end is null when the text's length
// is not known.
template <class Read>
int32_t MatchByTrying(const WChar* text, const WChar* end, const WChar* mask) {
    const WChar* const start = text;
    // After the latest run of stars: the mask there and the place where it
    // is tried next. When it starts with a fixed unit after some "?"s, the
    // place of that unit (probe) is found first, and the comparisons go on
    // after it with the mask after the unit (afterUnit): places whose unit
    // after the "?"s is another would fail at once.
    const WChar* resumeMask = nullptr;
    const WChar* resumeText = nullptr;
    const WChar* probe = nullptr;
    const WChar* afterUnit = nullptr;
    size_t questions = 0;     // the "?"s before the fixed unit
    uint32_t resumeUnit = 0;  // the fixed unit, or 0 when there is none
    ptrdiff_t spent = 0;      // units compared in tries that failed

    for (;;) {
        const uint32_t element = Read::Unit(*mask);
        const uint32_t unit = static_cast<uint16_t>(*text);
        const WChar* from;  // where the next try starts looking
        if (IsPlain(element)) {
            if (element == unit) {
                ++text;
                ++mask;
                continue;
            }
        } else if (element == '*') {
            const WChar* run = mask;
            while (Read::Unit(*mask) == '*') ++mask;
            if (Read::Unit(*mask) == 0) return (mask - run == 1 || unit != 0) ? 1 : 0;
            resumeMask = mask;
            questions = 0;
            while (Read::Unit(mask[questions]) == '?') ++questions;
            resumeUnit =
                IsSegmentEnd(Read::Unit(mask[questions])) ? 0 : FixedUnit<Read>(mask + questions);
            if (resumeUnit == 0) {
                questions = 0;
            } else {
                // The "?"s need that many units of text before the fixed one.
                for (size_t i = 0; i < questions; ++i) {
                    if (text[i] == 0) return 0;
                }
                afterUnit = ElementEnd<Read>(mask + questions);
            }
            from = text + questions;
            goto next_try;
        } else if (element == '?') {
            if (unit != 0) {
                ++text;
                ++mask;
                continue;
            }
        } else if (element == 0) {
            if (unit == 0) return 1;
        } else if (const WChar* next = SpecialStep<Read>(mask, unit)) {
            ++text;
            mask = next;
            continue;
        }
        // Let the latest star take one more code unit, if there is one.
        if (resumeMask == nullptr) return 0;
        from = resumeUnit == 0 ? resumeText : probe;
        spent += text - from;
        if (spent > (resumeText - start) + kTrySlack) return kGaveUp;
        ++from;
    next_try:
        if (resumeUnit == 0) {
            if (*from == 0) return 0;
            resumeText = from;
            text = from;
            mask = resumeMask;
        } else {
            probe = FindUnit(from, end, resumeUnit);
            if (*probe == 0) return 0;
            resumeText = probe - questions;
            text = probe + 1;
            mask = afterUnit;
        }
    }
}

// The bit-parallel search of one segment of up to 64 elements: bit i of the
// state says that the elements 0 to i match the units just read. Which
// elements accept a unit is worked out on the unit's first appearance and
// kept for the search: in a table for units below 256, in a small
// direct-mapped cache for the others.
template <class Read>
class SegmentAutomaton {
  public:
    static constexpr size_t kMaxElements = 64;

    // False when the segment has more elements than the state has bits.
    bool Build(const WChar* segment) {
        for (const WChar* at = segment; !IsSegmentEnd(Read::Unit(*at)); at = ElementEnd<Read>(at)) {
            if (count_ == kMaxElements) return false;
            elements_[count_++] = at;
        }
        return true;
    }

    // The text after the leftmost match in [from, limit), or null.
    const WChar* Find(const WChar* from, const WChar* limit) {
        const uint64_t last = uint64_t{1} << (count_ - 1);
        const uint32_t first = FixedUnit<Read>(elements_[0]);
        uint64_t state = 0;
        for (const WChar* at = from; at < limit; ++at) {
            // With no partial match, only a place holding the first element's
            // unit can start one.
            if (state == 0 && first != 0) {
                at = FindUnit(at, limit, first);
                if (at == limit) return nullptr;
            }
            state = ((state << 1) | 1) & Accepting(static_cast<uint16_t>(*at));
            if (state & last) return at + 1;
        }
        return nullptr;
    }

  private:
    static constexpr size_t kHighSlots = 64;

    // The elements that accept the unit, one bit each.
    uint64_t Bits(uint32_t unit) const {
        uint64_t bits = 0;
        for (size_t i = 0; i < count_; ++i) {
            if (Step<Read>(elements_[i], unit) != nullptr) bits |= uint64_t{1} << i;
        }
        return bits;
    }

    uint64_t Accepting(uint32_t unit) {
        if (unit < 256) {
            uint64_t& known = lowKnown_[unit / 64];
            const uint64_t flag = uint64_t{1} << (unit % 64);
            if (!(known & flag)) {
                low_[unit] = Bits(unit);
                known |= flag;
            }
            return low_[unit];
        }
        // Slots start at unit 0, which no text unit from 256 up is.
        const size_t slot = unit % kHighSlots;
        if (highUnit_[slot] != unit) {
            highUnit_[slot] = static_cast<uint16_t>(unit);
            highBits_[slot] = Bits(unit);
        }
        return highBits_[slot];
    }

    const WChar* elements_[kMaxElements];
    size_t count_ = 0;
    uint64_t lowKnown_[4] = {};  // which entries of low_ are set
    uint64_t low_[256];
    uint16_t highUnit_[kHighSlots] = {};
    uint64_t highBits_[kHighSlots];
};

// The text after the leftmost match of the segment at mask (up to the next
// star) that lies wholly in [from, limit), or null when there is none. The
// segment holds at least one element, each of which can match.
template <class Read>
const WChar* FindSegment(const WChar* from, const WChar* limit, const WChar* segment) {
    // Leading "?"s only move the place where the rest can start.
    while (Read::Unit(*segment) == '?') {
        if (from == limit) return nullptr;
        ++from;
        ++segment;
    }
    if (IsSegmentEnd(Read::Unit(*segment))) return from;

    const uint32_t first = FixedUnit<Read>(segment);
    const WChar* const start = from;
    ptrdiff_t spent = 0;
    bool tryEachPlace = true;  // false for a segment too long for the automaton
    for (const WChar* place = from;; ++place) {
        if (first != 0) place = FindUnit(place, limit, first);
        if (place == limit) return nullptr;
        if (tryEachPlace && spent > (place - start) + kTrySlack) {
            SegmentAutomaton<Read> automaton;
            if (automaton.Build(segment)) return automaton.Find(place, limit);
            tryEachPlace = false;
        }
        const WChar* at = place;
        const WChar* element = segment;
        while (at < limit) {
            element = Step<Read>(element, static_cast<uint16_t>(*at));
            if (element == nullptr) break;
            ++at;
            if (IsSegmentEnd(Read::Unit(*element))) return at;
        }
        // Past the limit, every later place is too.
        if (at == limit) return nullptr;
        spent += at - place + 1;
    }
}

// The whole match by segments; end is null when the text's length is not
// known yet. Out of line, so that the common case, trying, keeps a small
// frame.
template <class Read>
[[gnu::noinline]] int32_t MatchBySegments(const WChar* text, const WChar* end, const WChar* mask) {
    // The first segment, in place at the start.
    while (Read::Unit(*mask) != '*') {
        if (Read::Unit(*mask) == 0) return *text == 0 ? 1 : 0;
        mask = Step<Read>(mask, static_cast<uint16_t>(*text));
        if (mask == nullptr) return 0;
        ++text;
    }

    // Where the last run of stars starts and ends, how many stars it holds,
    // and how many elements follow it. An element that can never match
    // decides the answer here.
    const WChar* lastRun = mask;
    const WChar* tail = mask;
    size_t tailStars = 0;
    size_t tailElements = 0;
    for (const WChar* at = mask; Read::Unit(*at) != 0;) {
        if (Read::Unit(*at) == '*') {
            lastRun = at;
            while (Read::Unit(*at) == '*') ++at;
            tail = at;
            tailStars = static_cast<size_t>(at - lastRun);
            tailElements = 0;
            continue;
        }
        at = ElementEnd<Read>(at);
        if (at == nullptr) return 0;
        ++tailElements;
    }

    if (end == nullptr) end = text + std::char_traits<WChar>::length(text);
    if (static_cast<size_t>(end - text) < tailElements) return 0;
    // The last segment, in place at the end.
    const WChar* tailText = end - tailElements;
    for (const WChar *element = tail, *at = tailText; Read::Unit(*element) != 0; ++at) {
        element = Step<Read>(element, static_cast<uint16_t>(*at));
        if (element == nullptr) return 0;
    }
    // The middle segments end where the last one starts; before a trailing
    // run of several stars, one unit earlier.
    const WChar* limit = tailText;
    if (tailElements == 0 && tailStars > 1) {
        if (text == end) return 0;
        limit = end - 1;
    }

    while (mask != lastRun) {
        while (Read::Unit(*mask) == '*') ++mask;
        text = FindSegment<Read>(text, limit, mask);
        if (text == nullptr) return 0;
        while (Read::Unit(*mask) != '*') mask = ElementEnd<Read>(mask);
    }
    return text <= limit ? 1 : 0;
}

// The first element of the mask, a plain unit or a range set, against the
// first unit of the text: the mask after it when it accepts the unit, null
// when it rejects it, and mask itself for any other element. Most masks of a
// list fail there on most names; answering that before the whole match sets
// up saves most of a call.
template <class Read>
[[gnu::always_inline]] inline const WChar* FirstElementStep(const WChar* text, const WChar* mask) {
    const uint32_t element = Read::Unit(*mask);
    const uint32_t unit = static_cast<uint16_t>(*text);
    if (IsPlain(element)) return element == unit ? mask + 1 : nullptr;
    if (element != '[') return mask;
    const WChar* end = RangeSetEnd<Read>(mask);
    return end != nullptr ? RangeSetStep<Read>(mask, end, unit) : mask;
}

// A mask that starts with a star: when it is an extension mask, "*." and
// plain units alone such as "*.exe", the most common kind, the text matches
// when it ends with the units after the star. The answer, or kGaveUp for any
// other mask, and when the text's length is not known (end null): measuring
// the text would cost more than matching it. Only masks that go on with "."
// are scanned for the rest, so that other masks with a leading star, which
// mostly hold more stars, pay nothing for the scan.
template <class Read>
[[gnu::always_inline]] inline int32_t MatchStarSuffix(const WChar* text, const WChar* end,
                                                      const WChar* mask) {
    if (end == nullptr || Read::Unit(mask[1]) != '.') return kGaveUp;
    const WChar* const suffix = mask + 1;
    const WChar* at = suffix;
    while (IsPlain(Read::Unit(*at))) ++at;
    if (at == suffix || Read::Unit(*at) != 0) return kGaveUp;
    const size_t length = static_cast<size_t>(at - suffix);
    if (static_cast<size_t>(end - text) < length) return 0;
    const WChar* tail = end - length;
    for (size_t i = 0; i < length; ++i) {
        if (Read::Unit(suffix[i]) != static_cast<uint16_t>(tail[i])) return 0;
    }
    return 1;
}

// The whole match: trying, and by segments when trying gives up.
template <class Read>
inline int32_t MatchInFull(const WChar* text, const WChar* end, const WChar* mask) {
    const int32_t tried = MatchByTrying<Read>(text, end, mask);
    return tried != kGaveUp ? tried : MatchBySegments<Read>(text, end, mask);
}

// The quick answers first, then the whole match.
template <class Read>
inline int32_t Match(const WChar* text, const WChar* end, const WChar* mask) {
    if (!Read::kQuickAnswers) return MatchInFull<Read>(text, end, mask);
    if (Read::Unit(*mask) != '*') {
        const WChar* next = FirstElementStep<Read>(text, mask);
        if (next == nullptr) return 0;
        // An accepted element took the text's first unit, which the rest of
        // the mask matches against the rest of the text.
        if (next != mask) {
            ++text;
            mask = next;
        }
    }
    if (Read::Unit(*mask) == '*') {
        const int32_t suffix = MatchStarSuffix<Read>(text, end, mask);
        if (suffix != kGaveUp) return suffix;
    }
    return MatchInFull<Read>(text, end, mask);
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
    return Match<AsGiven>(text, nullptr, mask);
}

int32_t MatchMaskUpperCased(const WChar* upperText, size_t length, const WChar* mask) {
    return Match<UpperCased>(upperText, upperText + length, mask);
}

int32_t MatchMaskBySegments(const WChar* text, const WChar* mask) {
    return MatchBySegments<AsGiven>(text, nullptr, mask);
}
