// The rows the matcher's benchmarks time, for bench_masks and matcher_ab
// alike: typical file-name masks against realistic names, and families of
// masks that are hard for matchers that try every split.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "params/wide.h"
#include "platform/wide_runtime.h"

// text upper-cased as a request upper-cases a file name.
inline WString Upper(const WChar* text) {
    WString copy = text;
    WideUpper(copy);
    return copy;
}

inline WString Repeat(const WString& piece, int64_t times) {
    WString out;
    for (int64_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Typical masks, each against the same realistic names, some matching.
inline const WChar* const kTypicalMasks[] = {WTXT("*.exe"), WTXT("a?.doc"), WTXT("[a-c]*.tmp"),
                                             WTXT("*report*2024*.xls?"), WTXT("*.*")};

inline const WChar* const kNames[] = {
    WTXT("setup.exe"),
    WTXT("invoice.exe.txt"),
    WTXT("a1.doc"),
    WTXT("abc.doc"),
    WTXT("beta_backup.tmp"),
    WTXT("draft.tmp"),
    WTXT("Quarterly report 2024 final.xlsx"),
    WTXT("report_2023_q4.xlsx"),
    WTXT("IMG_20240611_123456.jpg"),
    WTXT("very_long_attachment_name_with_many_parts_2024.tar.gz"),
};

// Families: masks that make a matcher which tries every split do work of
// about n x k or worse, against n units "A", with the mask's last letter
// absent (no match) or planted as the text's last unit. k = n / 4, at most
// 1000. The masks are written in lower case (the case-sensitive table
// upper-cases them).
//
//   ManyStars     (*a)^k b       every star can give up text to the next
//   LongTail      * a^k b        each place after the star runs k units
//   QuestionTail  * ?^k b*       a run of "?" that any place can start
//   PairTail      * (a?)^50 b    the same with a fixed k
//   SetTail       * [ab]^k c     a run of sets

struct Family {
    const char* name;
    WString (*mask)(int64_t k);
    const WChar* planted;  // the text's last unit when planted
};

inline WString ManyStarsMask(int64_t k) {
    return Repeat(WTXT("*a"), k) + WTXT("b");
}
inline WString LongTailMask(int64_t k) {
    return WTXT("*") + Repeat(WTXT("a"), k) + WTXT("b");
}
inline WString QuestionTailMask(int64_t k) {
    return WTXT("*") + Repeat(WTXT("?"), k) + WTXT("b*");
}
inline WString PairTailMask(int64_t) {
    return WTXT("*") + Repeat(WTXT("a?"), 50) + WTXT("b");
}
inline WString SetTailMask(int64_t k) {
    return WTXT("*") + Repeat(WTXT("[ab]"), k) + WTXT("c");
}

inline const Family kFamilies[] = {
    {"ManyStars", ManyStarsMask, WTXT("B")},       {"LongTail", LongTailMask, WTXT("B")},
    {"QuestionTail", QuestionTailMask, WTXT("B")}, {"PairTail", PairTailMask, WTXT("B")},
    {"SetTail", SetTailMask, WTXT("C")},
};

inline constexpr int64_t kLengths[] = {10, 100, 1000, 10000, 100000, 1000000};
inline constexpr int64_t kMaxK = 1000;

// The mask of the family's row of n units of text.
inline WString FamilyMask(const Family& family, int64_t n) {
    return family.mask(std::max<int64_t>(1, std::min(n / 4, kMaxK)));
}

// The text of the family's row of n units.
inline WString FamilyText(const Family& family, bool planted, int64_t n) {
    return planted ? Repeat(WTXT("A"), n - 1) + family.planted : Repeat(WTXT("A"), n);
}
