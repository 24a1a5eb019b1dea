#include "masks/matcher.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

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
// matching. So trying is only given masks of fewer than two dozen units
// from the first star, and gives up once it has compared more units than it
// has passed over, plus a small allowance and a little for each failed try
// from a set. A try that runs out of text ends the match with 0: every
// later place runs out sooner.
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
// A call compares the first segment in place, each of its units read once,
// and then tries a short mask. The upper-casing call, which knows the
// text's length, first answers an extension mask such as "*.exe" by the end
// of the text. For a long mask, and where trying gives up, a probe such as
// "*?????b*" is answered by one search for its unit; any other mask is
// first searched for its zero alone, and a text whose last unit is not the
// unit the mask ends in is rejected there; else it is read whole, once (by
// blocks of units where the processor can): its length, its stars, whether
// it holds sets or escapes; the upper-casing call upper-cases it there, into
// a copy on the stack. Cheap rejections follow: a text shorter than the
// mask's least length, a last segment that does not match the end of the
// text, and a text without a unit that a middle segment requires (one
// search, from the end); then the middle segments.
//
// Nothing recurses or allocates; a call uses a fixed amount of stack. A run
// of stars before more mask acts as one star; a run of two or more stars at
// the end of the mask needs at least one more code unit, as each of its
// stars but the last must leave one.

// Blocks of units may be read past a text's zero where they lie in one
// page: the page holds the text's units, so it is mapped. AddressSanitizer
// would take that for a read out of bounds, so its builds read unit by
// unit, as do processors without SSE2.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVEL_MATCHER_UNIT_READS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || !defined(__SSE2__)
#define KORVEL_MATCHER_UNIT_READS 1
#endif

// Long searches for a text's zero (and a unit) go by 64 units a step where
// the processor has AVX2, as the run-time check finds; the first units of a
// search, where file names end, and processors without it, go by SSE2.
// KORVEL_MATCHER_NO_WIDE_READS builds without them, for the tests of the
// SSE2 reads on a processor that has AVX2.
#if !defined(KORVEL_MATCHER_UNIT_READS) && defined(__GNUC__) && \
    !defined(KORVEL_MATCHER_NO_WIDE_READS)
#define KORVEL_MATCHER_WIDE_READS 1
#endif
#ifdef KORVEL_MATCHER_WIDE_READS
#include <immintrin.h>
#endif

namespace {

#ifndef KORVEL_MATCHER_UNIT_READS
// Whether units bytes from at lie in one page.
template <size_t units>
inline bool InOnePage(const WChar* at) {
    constexpr uintptr_t kPage = 4096;
    return (reinterpret_cast<uintptr_t>(at) & (kPage - 1)) <= kPage - units * sizeof(WChar);
}

inline __m128i Load(const WChar* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

inline __m128i ZeroUnits(__m128i units) {
    return _mm_cmpeq_epi16(units, _mm_setzero_si128());
}

// The sum of the eight 16-bit counts.
inline size_t LaneSum(__m128i counts) {
    __m128i sums = _mm_madd_epi16(counts, _mm_set1_epi16(1));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, 0x4E));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, 0xB1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sums));
}
#endif

#ifdef KORVEL_MATCHER_WIDE_READS
inline bool HasWideReads() {
    return __builtin_cpu_supports("avx2");
}

// Searches of fewer units stay with SSE2: the wide reads' call and their
// first group cost more than they save there.
constexpr size_t kWideReadUnits = 128;

// What a wide search stops at: the zero, the zero or a unit, or any other
// unit than one (the zero too).
enum class Stop { kZero, kZeroOrUnit, kOtherUnit };

// The stops among the 16 units at the aligned at: all bits of a stop's lane
// set.
template <Stop kStop>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i WideStops(const char* at,
                                                                     __m256i wanted) {
    const __m256i units = _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
    if (kStop == Stop::kOtherUnit) {
        return _mm256_xor_si256(_mm256_cmpeq_epi16(units, wanted), _mm256_set1_epi16(-1));
    }
    const __m256i zeros = _mm256_cmpeq_epi16(units, _mm256_setzero_si256());
    if (kStop == Stop::kZero) return zeros;
    return _mm256_or_si256(zeros, _mm256_cmpeq_epi16(units, wanted));
}

[[gnu::target("avx2"), gnu::always_inline]] inline uint64_t WideBits(__m256i lanes) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(lanes));
}

// The first place from from on that holds a stop (unit is the one of
// kZeroOrUnit and kOtherUnit). By groups of 64 units aligned on 128 bytes,
// which never reach into the next page: the page holds the units up to the
// stop, which the zero is one of.
template <Stop kStop>
[[gnu::target("avx2"), gnu::noinline]] const WChar* FindStopWide(const WChar* from, uint32_t unit) {
    const __m256i wanted = _mm256_set1_epi16(static_cast<short>(unit));
    const uintptr_t skipped = reinterpret_cast<uintptr_t>(from) & 127;
    const char* group = reinterpret_cast<const char*>(from) - skipped;
    // A bit per byte of the group's two halves; the bytes before from hold
    // no stop of this search.
    uint64_t low = skipped < 64 ? ~uint64_t{0} << skipped : 0;
    uint64_t high = skipped < 64 ? ~uint64_t{0} : ~uint64_t{0} << (skipped - 64);
    for (;; group += 128) {
        const __m256i first = WideStops<kStop>(group, wanted);
        const __m256i second = WideStops<kStop>(group + 32, wanted);
        const __m256i third = WideStops<kStop>(group + 64, wanted);
        const __m256i fourth = WideStops<kStop>(group + 96, wanted);
        const __m256i any =
            _mm256_or_si256(_mm256_or_si256(first, second), _mm256_or_si256(third, fourth));
        if (!_mm256_testz_si256(any, any)) {
            low &= WideBits(first) | WideBits(second) << 32;
            high &= WideBits(third) | WideBits(fourth) << 32;
            if (low != 0) return reinterpret_cast<const WChar*>(group + __builtin_ctzll(low));
            if (high != 0) {
                return reinterpret_cast<const WChar*>(group + 64 + __builtin_ctzll(high));
            }
        }
        low = high = ~uint64_t{0};
    }
}

// Whether the 64 units from at hold wanted.
[[gnu::target("avx2"), gnu::always_inline]] inline bool WideGroupHolds(const WChar* at,
                                                                       __m256i wanted) {
    __m256i any = _mm256_setzero_si256();
    for (int part = 0; part < 4; ++part) {
        const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 16 * part));
        any = _mm256_or_si256(any, _mm256_cmpeq_epi16(units, wanted));
    }
    return !_mm256_testz_si256(any, any);
}

// Whether [from, limit), of 64 units or more, holds unit: groups of 64 from
// the end, and the rest as the first 64 units, read again in part.
[[gnu::target("avx2"), gnu::noinline]] bool HoldsUnitWide(const WChar* from, const WChar* limit,
                                                          uint32_t unit) {
    const __m256i wanted = _mm256_set1_epi16(static_cast<short>(unit));
    for (; limit - from >= 64; limit -= 64) {
        if (WideGroupHolds(limit - 64, wanted)) return true;
    }
    return limit != from && WideGroupHolds(from, wanted);
}
#endif

// Masks from this many units on (from the first star) are read whole at
// once, without trying: trying them costs more than the read and its
// rejections. The masks of a file-name list are shorter.
constexpr size_t kLongMaskUnits = 24;

// Whether the mask holds kLongMaskUnits units or more before its zero.
inline bool IsLongMask(const WChar* mask) {
#ifndef KORVEL_MATCHER_UNIT_READS
    if (InOnePage<kLongMaskUnits>(mask)) {
        const __m128i zeros =
            _mm_or_si128(_mm_or_si128(ZeroUnits(Load(mask)), ZeroUnits(Load(mask + 8))),
                         ZeroUnits(Load(mask + 16)));
        return _mm_movemask_epi8(zeros) == 0;
    }
#endif
    for (size_t i = 0; i < kLongMaskUnits; ++i) {
        if (mask[i] == 0) return false;
    }
    return true;
}

// How mask units are read: as they are, or upper-cased one by one as
// WideUpper would upper-case the mask. The upper-casing call reads a mask
// that fits its stack copy from the copy, as it is; only a longer mask that
// upper-casing changes is read unit by unit.
struct AsGiven {
    static uint32_t Unit(WChar c) { return static_cast<uint16_t>(c); }
};
struct UpperCased {
    static uint32_t Unit(WChar c) { return static_cast<uint16_t>(WideUnitUpper(c)); }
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

// Reads the set whose "[" is at open, element by element: negated tells
// whether it starts with "!", and visit(lower, upper, range) is called for
// each range (its bounds) and each single character (lower, as it is);
// visit answers true to stop the reading. The mask just past the set, or
// null when the reading stopped or the mask ends inside the set.
template <class Read, class Visit>
inline const WChar* ReadSet(const WChar* open, bool& negated, Visit&& visit) {
    const WChar* at = open + 1;
    negated = (Read::Unit(*at) == '!');
    if (negated) ++at;
    uint32_t lower = 0x7FFF;  // lower bound of a range with no single character before it
    for (;;) {
        uint32_t element = Read::Unit(*at);
        if (element == 0) return nullptr;
        if (element == ']') return at + 1;
        if (element == '-') {
            // The upper bound is taken literally, "]" and "\\" included.
            const uint32_t upper = Read::Unit(at[1]);
            if (upper == 0) return nullptr;
            at += 2;
            if (visit(lower, upper, true)) return nullptr;
        } else {
            if (element == '\\') {
                element = Read::Unit(at[1]);
                if (element == 0) return nullptr;
                ++at;
            }
            ++at;
            lower = element;
            if (visit(element, element, false)) return nullptr;
        }
    }
}

// The set whose "[" is at open against one code unit (0 for the end of the
// text): the mask past the set when it accepts the unit, else null. A set
// that never closes accepts nothing.
template <class Read>
const WChar* SetStep(const WChar* open, uint32_t unit) {
    if (unit == 0) return nullptr;
    bool negated = false;
    bool any = false;    // the set holds at least one element
    bool holds = false;  // an element holds the unit
    const WChar* const end =
        ReadSet<Read>(open, negated, [&](uint32_t lower, uint32_t upper, bool range) {
            const bool hit = range ? InCharRange(lower, unit, upper) != 0 : lower == unit;
            holds |= hit;
            any = true;
            // A negated set that holds the unit rejects it, whatever follows.
            return hit && negated;
        });
    if (end == nullptr) return nullptr;
    return (negated ? any : holds) ? end : nullptr;
}

// Whether the count units from known, which hold no zero, are those from
// at, whose zero may come sooner (and differs from the unit there).
inline bool SameUnits(const WChar* at, const WChar* known, size_t count) {
#ifndef KORVEL_MATCHER_UNIT_READS
    // Up to eight units, as most sets have, by one comparison of blocks that
    // lie in one page each.
    if (count <= 8 && InOnePage<8>(at) && InOnePage<8>(known)) {
        const unsigned equal =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(Load(at), Load(known))));
        const unsigned wanted = (1u << (2 * count)) - 1;
        return (equal & wanted) == wanted;
    }
#endif
    for (size_t i = 0; i < count; ++i) {
        if (at[i] != known[i]) return false;
    }
    return true;
}

// A set read once for many units: which units below 256 it accepts, one bit
// each; units from 256 up, rare in file names, are read from the set. Its
// members are set by Compile alone, so that an array of them costs nothing
// before use.
template <class Read>
class CompiledSet {
  public:
    // The mask past the set, or null when it never closes.
    const WChar* Compile(const WChar* open) {
        for (uint64_t& bits : low_) bits = 0;
        open_ = open;
        bool negated = false;
        bool any = false;
        end_ = ReadSet<Read>(open, negated, [&](uint32_t lower, uint32_t upper, bool range) {
            any = true;
            if (!range) {
                if (lower < 256) low_[lower / 64] |= uint64_t{1} << (lower % 64);
                return false;
            }
            // Below 256 a unit's key is the unit itself.
            for (uint32_t unit = RangeKey(lower); unit <= RangeKey(upper) && unit < 256; ++unit) {
                low_[unit / 64] |= uint64_t{1} << (unit % 64);
            }
            return false;
        });
        if (negated) {
            for (uint64_t& bits : low_) bits = any ? ~bits : 0;
        }
        return end_;
    }

    // A unit of the text, never its end (which no set accepts).
    bool Accepts(uint32_t unit) const {
        if (unit < 256) return (low_[unit / 64] >> (unit % 64)) & 1;
        return SetStep<Read>(open_, unit) != nullptr;
    }

    // Whether the set at open is written as this one is, unit for unit.
    bool SameAs(const WChar* open) const { return SameUnits(open, open_, units()); }

    const WChar* end() const { return end_; }
    size_t units() const { return static_cast<size_t>(end_ - open_); }

  private:
    uint64_t low_[4];
    const WChar* open_;
    const WChar* end_;
};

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
            if (const WChar* end = RangeSetEnd<Read>(mask))
                return RangeSetStep<Read>(mask, end, unit);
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

// Whether the segment from segment on (up to a star or the end of the mask)
// matches the text from at on, which holds a unit for each of its elements.
template <class Read>
bool SegmentMatchesAt(const WChar* segment, const WChar* at) {
    for (const WChar* element = segment; !IsSegmentEnd(Read::Unit(*element)); ++at) {
        element = Step<Read>(element, static_cast<uint16_t>(*at));
        if (element == nullptr) return false;
    }
    return true;
}

// The first place in [from, limit) that holds unit, or limit. A null limit
// is the end of the text: the place of its zero then, if unit is not there.
// Eight units are compared at a time where the processor can; without a
// limit by aligned blocks, which never reach into the next page, after the
// first four units, where a probe after a star mostly stops.
inline const WChar* FindUnit(const WChar* from, const WChar* limit, uint32_t unit) {
    if (limit == nullptr) {
        // Each unit is read only after the one before it was found to lie
        // inside the text.
        auto stops = [unit](WChar c) { return c == 0 || static_cast<uint16_t>(c) == unit; };
#ifndef KORVEL_MATCHER_UNIT_READS
        if (stops(from[0])) return from;
        if (stops(from[1])) return from + 1;
        if (stops(from[2])) return from + 2;
        if (stops(from[3])) return from + 3;
        from += 4;
        const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
        const uintptr_t skipped = reinterpret_cast<uintptr_t>(from) & 15;
        const WChar* block =
            reinterpret_cast<const WChar*>(reinterpret_cast<const char*>(from) - skipped);
        // The bytes before from hold no stop of this search.
        unsigned found = ~0u << skipped;
        for (;; block += 8) {
            const __m128i units = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
            found &= static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                _mm_cmpeq_epi16(units, wanted), _mm_cmpeq_epi16(units, _mm_setzero_si128()))));
            if (found != 0) return block + __builtin_ctz(found) / 2;
            found = ~0u;
        }
#else
        for (;; from += 4) {
            if (stops(from[0])) return from;
            if (stops(from[1])) return from + 1;
            if (stops(from[2])) return from + 2;
            if (stops(from[3])) return from + 3;
        }
#endif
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

// How far into the mask trying goes before it gives up. The calls give
// trying only masks shorter than kLongMaskUnits, so neither this bound nor
// the ones on kLongMaskUnits in the loop below is reached from them, and the
// loop's IsLongMask test never holds; they stay as trying's own limits, at
// no cost where plain units are compared. Taking them out changes no answer
// but moved the code so that typical masks ran up to a fifth slower.
constexpr ptrdiff_t kTryMaskUnits = 64;

// What a failed try costs beyond the units it compared where no fixed unit
// finds the places to try (a set after the star): every place would be
// tried, each reading its sets again. As much as the slack, so that trying
// gives up about at the first such try that fails: the whole read of the
// mask reads each set once and compares the last segment at the end of the
// text first, which answered masks such as "*[0-9].jpg" on file names in
// half the time of trying on.
constexpr ptrdiff_t kTryCost = kTrySlack;

// The whole match by trying, or kGaveUp; end is null when the text's length
// is not known. Only for a mask of fewer than kLongMaskUnits units from its
// first star, where mask is. Trying gives up once the tries that failed
// have compared kTrySlack units more than the latest star has passed over,
// and kTryCost more for each from a set: there, the cheap rejections of a
// whole read of the mask pay more than trying on.
template <class Read>
[[gnu::always_inline]] inline int32_t MatchByTrying(const WChar* text, const WChar* end,
                                                    const WChar* mask) {
    const WChar* const start = text;
    const WChar* const maskStart = mask;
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
            if (mask - maskStart > kTryMaskUnits) return kGaveUp;
            resumeMask = mask;
            questions = 0;
            while (Read::Unit(mask[questions]) == '?') {
                if (++questions > kTryMaskUnits) return kGaveUp;
            }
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
            if (mask - maskStart > static_cast<ptrdiff_t>(kLongMaskUnits)) return kGaveUp;
            if (unit != 0) {
                ++text;
                ++mask;
                continue;
            }
        } else if (element == 0) {
            if (unit == 0) return 1;
        } else if (mask - maskStart > kTryMaskUnits || (spent == 0 && IsLongMask(mask))) {
            return kGaveUp;
        } else if (const WChar* next = SpecialStep<Read>(mask, unit)) {
            ++text;
            mask = next;
            continue;
        }
        // Let the latest star take one more code unit, if there is one. A
        // try that ran out of text fails from every later place too: no
        // star lies between the latest one and the element that failed.
        if (resumeMask == nullptr || unit == 0) return 0;
        if (mask - maskStart >= static_cast<ptrdiff_t>(kLongMaskUnits)) return kGaveUp;
        from = resumeUnit == 0 ? resumeText : probe;
        spent += text - from + (resumeUnit == 0 ? kTryCost : 0);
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

constexpr int32_t kGoOn = -2;

// The first segment, compared in place at the start of the text, each of
// its units read once: the answer when it decides one, else kGoOn with text
// and mask moved past it (mask at its first star). Most masks of a list fail
// there on most names, before the rest of the mask is read.
template <class Read>
inline int32_t MatchFirstSegment(const WChar*& text, const WChar*& mask) {
    while (Read::Unit(*mask) != '*') {
        if (Read::Unit(*mask) == 0) return *text == 0 ? 1 : 0;
        mask = Step<Read>(mask, static_cast<uint16_t>(*text));
        if (mask == nullptr) return 0;
        ++text;
    }
    return kGoOn;
}

// A mask from a run of stars on whose rest is one segment of plain units and
// "?"s that starts with ".", such as "*.exe" or "*.xls?", the most common
// kind: the text matches when its end matches that segment. The answer, or
// kGaveUp for any other mask; only masks that go on with "." are read on,
// so that other masks with a leading star, which mostly hold more stars,
// pay nothing for it.
template <class Read>
inline int32_t MatchStarSuffix(const WChar* text, const WChar* end, const WChar* mask) {
    while (Read::Unit(*mask) == '*') ++mask;
    if (Read::Unit(*mask) != '.') return kGaveUp;
    const WChar* at = mask;
    for (uint32_t unit; (unit = Read::Unit(*at)) == '?' || IsPlain(unit);) ++at;
    if (Read::Unit(*at) != 0) return kGaveUp;
    const size_t length = static_cast<size_t>(at - mask);
    if (static_cast<size_t>(end - text) < length) return 0;
    // Plain units and "?"s only, each compared directly.
    const WChar* tail = end - length;
    for (size_t i = 0; i < length; ++i) {
        const uint32_t unit = Read::Unit(mask[i]);
        if (unit != '?' && unit != static_cast<uint16_t>(tail[i])) return 0;
    }
    return 1;
}

// Where the last run of stars starts and ends, how many stars it holds, and
// how many elements follow it.
struct MaskTail {
    const WChar* lastRun;
    const WChar* tail;
    size_t stars;
    size_t elements;
};

// Whether [from, limit) holds unit, searched from its end: a unit that the
// middle segments require is often near the end of a text that holds it.
inline bool HoldsUnit(const WChar* from, const WChar* limit, uint32_t unit) {
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    while (limit - from >= 16) {
        limit -= 16;
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(limit));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(limit + 8));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(first, wanted),
                                           _mm_cmpeq_epi16(second, wanted))) != 0) {
            return true;
        }
    }
#endif
    while (limit != from) {
        if (static_cast<uint16_t>(*--limit) == unit) return true;
    }
    return false;
}

// The last segment as the walk over a mask reads it, for one comparison at
// the end of the text that reads no set a second time: per element a unit
// that must be equal, kAnyUnit for a "?", or kSetElement and the number of a
// set read once. Sets written alike (as in "[ab][ab]") share one. Within a
// fixed bound; a longer segment, or one of more distinct sets, is compared
// from the mask (complete false).
template <class Read>
class CompiledTail {
  public:
    // Starts the segment after a run of stars.
    void Restart() {
        count_ = 0;
        sets_ = 0;
        complete_ = true;
    }

    // Adds the element at mask, and after a set the sets written as it is
    // that follow it: the mask after them, or null when the element can
    // never match. added is how many elements were added.
    const WChar* Add(const WChar* mask, size_t& added) {
        added = 1;
        const uint32_t unit = Read::Unit(*mask);
        if (!complete_ || count_ == kElements || (unit != '[' && unit != '?')) {
            if (complete_ && count_ < kElements) elements_[count_++] = FixedUnit<Read>(mask);
            complete_ &= count_ < kElements;
            return ElementEnd<Read>(mask);
        }
        if (unit == '?') {
            elements_[count_++] = kAnyUnit;
            return mask + 1;
        }
        if (sets_ == 0 || !set_[sets_ - 1].SameAs(mask)) {
            if (sets_ == kSets) {
                complete_ = false;
                return SetEnd<Read>(mask);
            }
            mask = set_[sets_].Compile(mask);
            elements_[count_++] = kSetElement + sets_++;
            if (mask == nullptr) return nullptr;
        } else {
            elements_[count_++] = kSetElement + (sets_ - 1);
            mask += set_[sets_ - 1].units();
        }
        // The sets after it written alike, as a run of sets mostly is, each
        // compared once and added without going through the walk again.
        const CompiledSet<Read>& set = set_[sets_ - 1];
        while (Read::Unit(*mask) == '[' && count_ < kElements && set.SameAs(mask)) {
            elements_[count_++] = kSetElement + (sets_ - 1);
            mask += set.units();
            ++added;
        }
        return mask;
    }

    bool complete() const { return complete_; }

    // Whether the segment matches the text from at on, which holds a unit
    // for each of its elements.
    bool MatchesAt(const WChar* at) const {
        for (size_t i = 0; i < count_; ++i) {
            const uint32_t element = elements_[i];
            const uint32_t unit = static_cast<uint16_t>(at[i]);
            if (element < kAnyUnit) {
                if (element != unit) return false;
            } else if (element != kAnyUnit && !set_[element - kSetElement].Accepts(unit)) {
                return false;
            }
        }
        return true;
    }

  private:
    static constexpr size_t kElements = 1024;
    static constexpr size_t kSets = 8;
    static constexpr uint32_t kAnyUnit = 0x10000;
    static constexpr uint32_t kSetElement = 0x10001;

    uint32_t elements_[kElements];
    size_t count_ = 0;
    CompiledSet<Read> set_[kSets];
    size_t sets_ = 0;
    bool complete_ = true;
};

// The whole match by segments; end is null when the text's length is not
// known yet. known, when not null, is the mask's tail, which the caller has
// found to match at the end of a text that holds the mask's least length.
template <class Read>
int32_t MatchBySegments(const WChar* text, const WChar* end, const WChar* mask,
                        const MaskTail* known) {
    const int32_t first = MatchFirstSegment<Read>(text, mask);
    if (first != kGoOn) return first;

    MaskTail found{mask, mask, 0, 0};
    uint32_t required = 0;  // the last unit that a middle segment requires, or 0
    if (end == nullptr) end = text + std::char_traits<WChar>::length(text);
    if (known != nullptr) {
        found = *known;
        // Each unit but a star and a "?" of a plain mask requires itself.
        for (const WChar* at = found.lastRun; at != mask && required == 0;) {
            const uint32_t unit = Read::Unit(*--at);
            if (unit != '*' && unit != '?') required = unit;
        }
    } else {
        // An element that can never match decides the answer here.
        size_t elements = 0;  // after the first segment
        uint32_t fixed = 0;   // the last unit that an element so far requires
        CompiledTail<Read> tail;
        for (const WChar* at = mask; Read::Unit(*at) != 0;) {
            if (Read::Unit(*at) == '*') {
                found.lastRun = at;
                while (Read::Unit(*at) == '*') ++at;
                found.tail = at;
                found.stars = static_cast<size_t>(at - found.lastRun);
                found.elements = 0;
                required = fixed;
                tail.Restart();
                continue;
            }
            if (const uint32_t unit = FixedUnit<Read>(at)) fixed = unit;
            size_t added = 0;
            at = tail.Add(at, added);
            if (at == nullptr) return 0;
            found.elements += added;
            elements += added;
        }
        if (static_cast<size_t>(end - text) < elements) return 0;
        // The last segment, in place at the end.
        const WChar* const tailText = end - found.elements;
        if (tail.complete() ? !tail.MatchesAt(tailText)
                            : !SegmentMatchesAt<Read>(found.tail, tailText)) {
            return 0;
        }
    }

    // The middle segments end where the last one starts; before a trailing
    // run of several stars, one unit earlier.
    const WChar* limit = end - found.elements;
    if (found.elements == 0 && found.stars > 1) {
        if (text == end) return 0;
        limit = end - 1;
    }
    // One search for a unit that every match requires, before the segments.
    if (required != 0 && !HoldsUnit(text, limit, required)) return 0;

    while (mask != found.lastRun) {
        while (Read::Unit(*mask) == '*') ++mask;
        text = FindSegment<Read>(text, limit, mask);
        if (text == nullptr) return 0;
        while (Read::Unit(*mask) != '*') mask = ElementEnd<Read>(mask);
    }
    return text <= limit ? 1 : 0;
}

// What one read of the mask tells.
struct MaskScan {
    size_t length = 0;     // the units before its zero
    size_t stars = 0;      // the stars among them
    bool plain = true;     // no set and no escape: each unit but a star is an element
    bool changed = false;  // upper-casing changes some unit (upper-casing call only)
    bool copied = false;   // the upper-cased mask was copied whole (the same)
};

// The units of text before its zero. Out of line, so that its loop runs
// alike for every caller: inlined, its speed over long texts changed by up
// to two fifths with the code around it.
[[gnu::noinline]] size_t TextLength(const WChar* text) {
    const WChar* at = text;
#ifndef KORVEL_MATCHER_UNIT_READS
    // 32 units a time while they lie in one page; then, and across a page's
    // end, unit by unit until the next 32. Past the first kWideReadUnits,
    // by the wide reads where the processor has them.
    for ([[maybe_unused]] unsigned blocks = 0;;) {
        if (InOnePage<32>(at)) {
            const uint64_t zeros =
                static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(
                    _mm_packs_epi16(ZeroUnits(Load(at)), ZeroUnits(Load(at + 8)))))) |
                static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(
                    _mm_packs_epi16(ZeroUnits(Load(at + 16)), ZeroUnits(Load(at + 24))))))
                    << 16;
            if (zeros != 0) return static_cast<size_t>(at - text) + __builtin_ctzll(zeros);
            at += 32;
#ifdef KORVEL_MATCHER_WIDE_READS
            if (++blocks == kWideReadUnits / 32 && HasWideReads()) {
                return static_cast<size_t>(FindStopWide<Stop::kZero>(at, 0) - text);
            }
#endif
            continue;
        }
        for (const WChar* stop = at + 32; at != stop; ++at) {
            if (*at == 0) return static_cast<size_t>(at - text);
        }
    }
#else
    while (*at != 0) ++at;
    return static_cast<size_t>(at - text);
#endif
}

// The upper-casing call's copy of the mask: 8 KiB of stack, room for every
// mask of a file-name list and for the long masks of the benchmarks.
constexpr size_t kMaskCopyUnits = 4096;
// A copy takes the last block of a mask that fits it whole.
static_assert(kMaskCopyUnits % 16 == 0, "the copy holds whole blocks of 16 units");

#ifndef KORVEL_MATCHER_UNIT_READS
// The mask of length units by blocks of 16 into the scan, and into the copy
// (of kMaskCopyUnits units, which the mask fits) when there is one: the
// units read. The last units, fewer than 16, are read as one more block
// where it lies in the mask's page: there stars count before the zero
// alone, while a set, an escape or a lower-case letter past the zero only
// sends the mask the slower way, and the copy takes the block whole (the
// caller writes the zero after the mask's last unit).
template <class Read>
size_t ScanBlocks(const WChar* mask, size_t length, MaskScan& scan, WChar* copy) {
    const __m128i star = _mm_set1_epi16('*');
    const __m128i open = _mm_set1_epi16('[');
    const __m128i escape = _mm_set1_epi16('\\');
    // Lower-case letters: unit - 'a' below 26, compared unsigned by moving
    // both sides into signed order.
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000 - 'a'));
    const __m128i letters = _mm_set1_epi16(static_cast<short>(26 - 0x8000));
    const __m128i caseBit = _mm_set1_epi16('a' - 'A');
    __m128i special = _mm_setzero_si128();
    __m128i lower = _mm_setzero_si128();
    // Each lane counts at most 2 stars a block; the counts are summed every
    // kBlocksPerSum blocks, far within 16 bits.
    constexpr size_t kBlocksPerSum = 4096;
    __m128i stars = _mm_setzero_si128();
    size_t blocks = 0;
    // The block at at, its stars in the lanes that keep holds.
    auto read = [&](size_t at, __m128i keepFirst, __m128i keepSecond) {
        const __m128i first = Load(mask + at);
        const __m128i second = Load(mask + at + 8);
        stars = _mm_sub_epi16(
            _mm_sub_epi16(stars, _mm_and_si128(_mm_cmpeq_epi16(first, star), keepFirst)),
            _mm_and_si128(_mm_cmpeq_epi16(second, star), keepSecond));
        special = _mm_or_si128(
            special, _mm_or_si128(_mm_cmpeq_epi16(first, open), _mm_cmpeq_epi16(first, escape)));
        special = _mm_or_si128(
            special, _mm_or_si128(_mm_cmpeq_epi16(second, open), _mm_cmpeq_epi16(second, escape)));
        if constexpr (std::is_same<Read, UpperCased>::value) {
            const __m128i lowerFirst = _mm_cmplt_epi16(_mm_add_epi16(first, bias), letters);
            const __m128i lowerSecond = _mm_cmplt_epi16(_mm_add_epi16(second, bias), letters);
            lower = _mm_or_si128(lower, _mm_or_si128(lowerFirst, lowerSecond));
            if (copy != nullptr) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + at),
                                 _mm_sub_epi16(first, _mm_and_si128(lowerFirst, caseBit)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + at + 8),
                                 _mm_sub_epi16(second, _mm_and_si128(lowerSecond, caseBit)));
            }
        }
        if (++blocks == kBlocksPerSum) {
            scan.stars += LaneSum(stars);
            stars = _mm_setzero_si128();
            blocks = 0;
        }
    };
    const __m128i all = _mm_set1_epi16(-1);
    size_t at = 0;
    for (; length - at >= 16; at += 16) read(at, all, all);
    if (at < length && InOnePage<16>(mask + at)) {
        const __m128i count = _mm_set1_epi16(static_cast<short>(length - at));
        read(at, _mm_cmplt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), count),
             _mm_cmplt_epi16(_mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15), count));
        at = length;
    }
    scan.stars += LaneSum(stars);
    scan.plain &= _mm_movemask_epi8(special) == 0;
    scan.changed |= _mm_movemask_epi8(lower) != 0;
    return at;
}
#endif

// Reads the mask of length units once. With a copy of kMaskCopyUnits
// units, also writes the units there as Read reads them, and its zero, when
// they fit (scan.copied).
template <class Read>
MaskScan ScanMask(const WChar* mask, size_t length, WChar* copy) {
    MaskScan scan;
    scan.length = length;
    scan.copied = copy != nullptr && length < kMaskCopyUnits;
    WChar* const into = scan.copied ? copy : nullptr;
    size_t at = 0;
#ifndef KORVEL_MATCHER_UNIT_READS
    // The blocks are upper-cased as the default locale does; on Windows the
    // runtime's upper-casing is read unit by unit.
#ifdef _WIN32
    if constexpr (std::is_same<Read, AsGiven>::value)
#endif
        at = ScanBlocks<Read>(mask, length, scan, into);
#endif
    // The units after the last whole block, or all of them where blocks are
    // not read.
    bool special = false;
    bool changed = false;
    for (; at < length; ++at) {
        const WChar unit = mask[at];
        const WChar read = static_cast<WChar>(Read::Unit(unit));
        scan.stars += unit == '*';
        special |= unit == '[' || unit == '\\';
        changed |= read != unit;
        if (into != nullptr) into[at] = read;
    }
    scan.plain &= !special;
    scan.changed |= changed;
    if (into != nullptr) into[length] = 0;
    return scan;
}

// The tail of a mask without sets and escapes, found from its end.
template <class Read>
MaskTail PlainMaskTail(const WChar* mask, const WChar* maskEnd) {
    MaskTail found;
    found.tail = maskEnd;
    while (found.tail != mask && Read::Unit(found.tail[-1]) != '*') --found.tail;
    found.lastRun = found.tail;
    while (found.lastRun != mask && Read::Unit(found.lastRun[-1]) == '*') --found.lastRun;
    found.stars = static_cast<size_t>(found.tail - found.lastRun);
    found.elements = static_cast<size_t>(maskEnd - found.tail);
    return found;
}

// The whole match of a read mask, from its first star on, against a text of
// length units that EndRejects let through: the cheap rejections, then by
// segments.
template <class Read>
int32_t MatchScanned(const WChar* text, size_t length, const WChar* mask, const MaskScan& scan) {
    const WChar* const maskEnd = mask + scan.length;
    const WChar* const end = text + length;
    MaskTail tail;
    if (scan.plain) {
        // Each unit but a star takes one unit of text.
        if (length < scan.length - scan.stars) return 0;
        // The last segment, in place at the end.
        tail = PlainMaskTail<Read>(mask, maskEnd);
        if (!SegmentMatchesAt<Read>(tail.tail, end - tail.elements)) return 0;
    }
    return MatchBySegments<Read>(text, end, mask, scan.plain ? &tail : nullptr);
}

// The end of the run of units '?' from at. Where blocks may be read, eight
// units are compared at a time; the units that end the run are read one by
// one, so that any unit that Read takes for a '?' counts too.
template <class Read>
inline const WChar* QuestionRunEnd(const WChar* at) {
#ifndef KORVEL_MATCHER_UNIT_READS
    const __m128i question = _mm_set1_epi16('?');
    // 16 units a time while they lie in one page; past the first
    // kWideReadUnits, by the wide reads where the processor has them.
    for ([[maybe_unused]] unsigned blocks = 0; InOnePage<16>(at); at += 16) {
        const unsigned others =
            ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(
                _mm_cmpeq_epi16(Load(at), question), _mm_cmpeq_epi16(Load(at + 8), question)))) &
            0xFFFF;
        if (others != 0) {
            at += __builtin_ctz(others);
            break;
        }
#ifdef KORVEL_MATCHER_WIDE_READS
        if (++blocks == kWideReadUnits / 16 && HasWideReads()) {
            at = FindStopWide<Stop::kOtherUnit>(at + 16, '?');
            break;
        }
#endif
    }
#endif
    while (Read::Unit(*at) == '?') ++at;
    return at;
}

// The mask from its first star (at mask) as a probe, such as
// "*?????b*": one star, "?"s, one plain unit, and a run of stars that ends
// the mask. The text from the star on matches when it holds the unit at a
// place with at least as many units before it as there are "?"s, and,
// before a run of two or more stars, one unit after it. One search for the
// unit from the end of the text answers, where the read of the mask would
// add its read and the search of its segment to it. The answer, or kGaveUp
// for any other mask; only a mask that goes on with "?" after its first
// star asks, out of line, so that the read of other masks stays as it is.
template <class Read>
[[gnu::noinline]] int32_t MatchProbe(const WChar* text, const WChar* end, const WChar* mask) {
    const WChar* const questions = mask + 1;
    mask = QuestionRunEnd<Read>(questions);
    const uint32_t unit = Read::Unit(*mask);
    if (!IsPlain(unit) || Read::Unit(mask[1]) != '*') return kGaveUp;
    const WChar* const run = mask + 1;
    for (mask = run; Read::Unit(*mask) == '*';) ++mask;
    if (Read::Unit(*mask) != 0) return kGaveUp;

    // The places the unit may take: after the "?"s' units, and before the
    // last unit of the text when the stars must leave one.
    const size_t before = static_cast<size_t>(run - 1 - questions);
    const size_t after = mask - run > 1 ? 1 : 0;
    if (end == nullptr) {
        const WChar* measured = text;
#ifdef KORVEL_MATCHER_WIDE_READS
        // Without the text's end, where the processor has the wide reads,
        // one search from the start for the unit or the zero answers a text
        // without the unit, or one where the unit first stands at one of its
        // places; only a text that holds it earlier is measured on and
        // searched from the end. (SSE2 measures a text faster than it finds
        // two kinds of unit.)
        if (HasWideReads()) {
            const WChar* const stop = FindStopWide<Stop::kZeroOrUnit>(text, unit);
            if (*stop == 0) return 0;
            if (static_cast<size_t>(stop - text) >= before) {
                return after != 0 && stop[1] == 0 ? 0 : 1;
            }
            measured = stop + 1;
        }
#endif
        end = measured + TextLength(measured);
    }
    if (static_cast<size_t>(end - text) < before + 1 + after) return 0;
    const WChar* const from = text + before;
#ifdef KORVEL_MATCHER_WIDE_READS
    // Here rather than in HoldsUnit: inlined into the segment search, the
    // test moved that loop's code and made it slower.
    if (end - after - from >= static_cast<ptrdiff_t>(kWideReadUnits) && HasWideReads()) {
        return HoldsUnitWide(from, end - after, unit) ? 1 : 0;
    }
#endif
    return HoldsUnit(from, end - after, unit) ? 1 : 0;
}

// Whether the last unit of the mask, whose zero is at maskEnd, rejects a text
// of length units: it must end the text unless it is a star, a "?" or the
// "]" of a set. A plain or escaped unit requires itself, and any other last
// unit ends a malformed mask, which matches nothing anyway. The first of the
// cheap rejections: it reads the mask only for its end, faster than the
// whole read that the others need.
template <class Read>
inline bool EndRejects(const WChar* text, size_t length, const WChar* maskEnd) {
    const uint32_t last = Read::Unit(maskEnd[-1]);
    if (last == '*' || last == '?' || last == ']') return false;
    return length == 0 || static_cast<uint16_t>(text[length - 1]) != last;
}

// Where trying gave up, or for a long mask: a probe by its one search;
// else the mask's last unit against the text's, then the mask from its
// first star on read once, the other cheap rejections and the whole match
// by segments. With the text's end (the upper-casing call), the rest of the
// mask is upper-cased once, into a copy on the stack, so that the retries
// and the segment searches read each unit as it is; a rest that
// upper-casing leaves alone is read where it lies, and only a longer one
// that it changes is upper-cased unit by unit as it is read. Out of line,
// so that the common case keeps a small frame.
[[gnu::noinline]] int32_t MatchReadMask(const WChar* text, const WChar* end, const WChar* mask) {
    if (end == nullptr) {
        if (mask[1] == '?') {
            const int32_t probed = MatchProbe<AsGiven>(text, nullptr, mask);
            if (probed != kGaveUp) return probed;
        }
        const size_t length = TextLength(text);
        const size_t maskLength = TextLength(mask);
        if (EndRejects<AsGiven>(text, length, mask + maskLength)) return 0;
        const MaskScan scan = ScanMask<AsGiven>(mask, maskLength, nullptr);
        return MatchScanned<AsGiven>(text, length, mask, scan);
    }
    if (mask[1] == '?') {
        const int32_t probed = MatchProbe<UpperCased>(text, end, mask);
        if (probed != kGaveUp) return probed;
    }
    const size_t length = static_cast<size_t>(end - text);
    const size_t maskLength = TextLength(mask);
    if (EndRejects<UpperCased>(text, length, mask + maskLength)) return 0;
    WChar copy[kMaskCopyUnits];
    const MaskScan scan = ScanMask<UpperCased>(mask, maskLength, copy);
    if (!scan.changed) return MatchScanned<AsGiven>(text, length, mask, scan);
    if (scan.copied) return MatchScanned<AsGiven>(text, length, copy, scan);
    return MatchScanned<UpperCased>(text, length, mask, scan);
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
    const int32_t first = MatchFirstSegment<AsGiven>(text, mask);
    if (first != kGoOn) return first;
    // Without the text's length, trying first: on file names it answers
    // before reading the mask and the text whole would. A long mask is read
    // whole at once.
    if (IsLongMask(mask)) return MatchReadMask(text, nullptr, mask);
    const int32_t tried = MatchByTrying<AsGiven>(text, nullptr, mask);
    return tried != kGaveUp ? tried : MatchReadMask(text, nullptr, mask);
}

namespace {

// The upper-casing call past its quick answers. Trying, upper-casing each
// unit as it is read, answers most names of a list; where it gives up, the
// mask is read whole, once. Out of line, so that the quick answers keep a
// small frame.
[[gnu::noinline]] int32_t MatchRestUpperCased(const WChar* upperText, const WChar* end,
                                              const WChar* mask) {
    if (IsLongMask(mask)) return MatchReadMask(upperText, end, mask);
    const int32_t tried = MatchByTrying<UpperCased>(upperText, end, mask);
    return tried != kGaveUp ? tried : MatchReadMask(upperText, end, mask);
}

}  // namespace

int32_t MatchMaskUpperCased(const WChar* upperText, size_t length, const WChar* mask) {
    const WChar* const end = upperText + length;
    const int32_t first = MatchFirstSegment<UpperCased>(upperText, mask);
    if (first != kGoOn) return first;
    const int32_t suffix = MatchStarSuffix<UpperCased>(upperText, end, mask);
    if (suffix != kGaveUp) return suffix;
    return MatchRestUpperCased(upperText, end, mask);
}

int32_t MatchMaskBySegments(const WChar* text, const WChar* mask) {
    return MatchBySegments<AsGiven>(text, nullptr, mask, nullptr);
}
