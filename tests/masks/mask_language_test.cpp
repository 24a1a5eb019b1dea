// The analysis of what a mask matches, against the matcher itself: defects,
// inclusion on chosen pairs, and on generated masks and names.
#include "host/analysis/mask_language.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "masks/matcher.h"
#include "platform/utf8.h"
#include "tests/masks/small_alphabet.h"

namespace {

struct DefectCase {
    const char* mask;
    MaskDefect defect;
    size_t at;
};

TEST(MaskLanguageTest, DefectsOfMasksThatMatchNothing) {
    const DefectCase cases[] = {
        {"*.EXE", MaskDefect::kNone, 0},
        {"*.[CH", MaskDefect::kUnclosedSet, 2},
        {"[X-]", MaskDefect::kUnclosedSet, 0},  // "]" is the range's upper bound
        {"A[\\", MaskDefect::kUnclosedSet, 1},
        {"C:\\", MaskDefect::kLoneBackslash, 2},
        {"[]X", MaskDefect::kEmptySet, 0},
        {"X[!]", MaskDefect::kEmptySet, 1},
        {"[-Z]", MaskDefect::kEmptySet, 0},  // from 0x7FFF: no key below 256
        {"X[-A-B]", MaskDefect::kEmptySet, 1},
        {"[C-A]", MaskDefect::kNone, 0},  // C itself; the range is empty
        {"[!-Z]", MaskDefect::kNone, 0},  // every code unit
        {"[A-]]", MaskDefect::kNone, 0},
        {"[-\xE7\xBF\xBF]", MaskDefect::kNone, 0},  // from U+7FFF to U+7FFF: bounds are inclusive
        {"[a]", MaskDefect::kNoName, 0},            // upper-cased names hold no a
        {"", MaskDefect::kNone, 0},
    };
    for (const DefectCase& c : cases) {
        SCOPED_TRACE(c.mask);
        const MaskLanguage mask(W(c.mask));
        EXPECT_EQ(mask.defect(), c.defect);
        if (c.defect != MaskDefect::kNone) {
            EXPECT_EQ(mask.defectAt(), c.at);
        }
    }
}

struct InclusionCase {
    const char* inner;
    const char* outer;
    bool included;
};

TEST(MaskLanguageTest, InclusionOnChosenPairs) {
    const InclusionCase cases[] = {
        {"A.EXE", "*.EXE", true},
        {"*.EXE", "*.EX?", true},
        {"*.EX?", "*.EXE", false},
        {"*.EXE", "*", true},
        {"", "*", true},
        {"", "**", false},
        {"**A", "*A", true},  // a run of stars before more mask is one star
        {"*A", "**A", true},
        {"*.ZIP**", "*.ZIP*", true},
        {"*.ZIP*", "*.ZIP**", false},  // the run at the end needs one more unit
        {"[A-C]X", "[A-D]X", true},
        {"[A-D]X", "[A-C]X", false},
        {"[!A]", "?", true},
        {"?", "[!A]", false},
        {"[AB]*", "A*", false},
        {"A*B", "A*", true},
        {"*A*B*", "*B*", true},
        {"*B*", "*A*B*", false},
        {"\xE4\x84\x80", "[A-Z]", true},    // U+4100 has the key of "A"
        {"\xC4\x80", "[\x01-\x02]", true},  // U+0100 has the key 1
        {"[\xD0\x90-\xD0\xAF]", "[\xD0\x90-\xD0\xAF]", true},
        {"\xD4\xA0", "[\xD0\x90-\xD0\xAF]", true},  // U+0520 lies between the keys
        {"\xCC\x90", "[\xD0\x90-\xD0\xAF]", false},
        {"[\\]]", "]", true},
        {"\\*", "[*]", true},
        {"*", "[!A]*", false},
    };
    for (const InclusionCase& c : cases) {
        SCOPED_TRACE(std::string(c.inner) + " in " + c.outer);
        WString witness;
        const Inclusion answer =
            LanguageIncluded(MaskLanguage(W(c.inner)), MaskLanguage(W(c.outer)), &witness);
        ASSERT_NE(answer, Inclusion::kUndecided);
        EXPECT_EQ(answer == Inclusion::kIncluded, c.included);
        if (answer == Inclusion::kNotIncluded) {
            EXPECT_TRUE(Match(witness, W(c.inner))) << ToUtf8(witness);
            EXPECT_FALSE(Match(witness, W(c.outer))) << ToUtf8(witness);
        }
    }
}

TEST(MaskLanguageTest, MasksThatMatchEveryName) {
    struct Case {
        const char* mask;
        bool every;  // every name of at least one code unit
    };
    const Case cases[] = {
        {"*", true},      {"?*", true},     {"*?*", true},  {"**", true},
        {"*?", true},     {"[!-Z]*", true}, {"*.*", false}, {"?", false},
        {"[!A]*", false}, {"", false},      {"??*", false}, {"*A*", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        WString witness;
        const Inclusion answer = EveryNameIncluded(MaskLanguage(W(c.mask)), &witness);
        ASSERT_NE(answer, Inclusion::kUndecided);
        EXPECT_EQ(answer == Inclusion::kIncluded, c.every);
        if (!c.every) {
            EXPECT_FALSE(witness.empty());
            EXPECT_FALSE(Match(witness, W(c.mask))) << ToUtf8(witness);
        }
    }
}

TEST(MaskLanguageTest, WhatAMaskForces) {
    struct Case {
        const char* mask;
        size_t minLength;
        bool star;
        const char* prefix;
        const char* suffix;
    };
    const Case cases[] = {
        {"A000123*.X", 9, true, "A000123", ".X"},
        {"*.EXE", 4, true, "", ".EXE"},
        {"AB", 2, false, "AB", "AB"},
        {"[A]?[AA]", 3, false, "A", "A"},
        {"\\\\*.ZIP**", 6, true, "\\", ""},
        {"?[A-A]", 2, false, "", ""},  // U+4100 has the key of A
        {"[AB]*", 1, true, "", ""},
        {"[Aa]X", 2, false, "AX", "AX"},  // a is no upper-cased name's unit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const MaskLanguage mask(W(c.mask));
        ASSERT_FALSE(mask.matchesNothing());
        EXPECT_EQ(mask.minLength(), c.minLength);
        EXPECT_EQ(mask.hasStar(), c.star);
        EXPECT_EQ(ToUtf8(mask.forcedPrefix()), c.prefix);
        EXPECT_EQ(ToUtf8(mask.forcedSuffix()), c.suffix);
    }
}

TEST(MaskLanguageTest, CheapAnswersForPairsThatCannotMeet) {
    struct Case {
        const char* inner;
        const char* outer;
        bool plainly;  // plainly not included
    };
    const Case cases[] = {
        {"BA*", "AB*", true},  // the forced starts differ, the units are the same
        {"*AB", "*BA", true}, {"A", "AB", true},    {"A*", "?", true},    {"AB", "A*", false},
        {"A?", "??", false},  {"*A*", "*B*", true}, {"AB*", "A*", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.inner) + " in " + c.outer);
        EXPECT_EQ(PlainlyNotIncluded(MaskLanguage(W(c.inner)), MaskLanguage(W(c.outer))),
                  c.plainly);
    }
    // Masks whose lengths, starts or ends cannot meet are told apart
    // without a search, within a bound too small for one.
    const std::pair<const char*, const char*> disjoint[] = {
        {"??", "???"}, {"A*", "B*"}, {"*A", "*B"}, {"AB*", "AC*"}};
    for (const auto& [a, b] : disjoint) {
        SCOPED_TRACE(std::string(a) + " and " + b);
        EXPECT_EQ(LanguagesOverlap(MaskLanguage(W(a)), MaskLanguage(W(b)), nullptr, 10),
                  Overlap::kDisjoint);
    }
}

TEST(MaskLanguageTest, ABoundTooSmallLeavesThePairUndecided) {
    EXPECT_EQ(LanguageIncluded(MaskLanguage(W("*A*B*C*D")), MaskLanguage(W("*D")), nullptr, 10),
              Inclusion::kUndecided);
    EXPECT_EQ(LanguagesOverlap(MaskLanguage(W("*A*B*C*D")), MaskLanguage(W("*D*")), nullptr, 10),
              Overlap::kUndecided);
    // All of a pair's work counts, the quick answers' and the automata's
    // too: two long masks with many stars are given up within the bound.
    WString longMask;
    for (int i = 0; i < 60000; ++i) longMask += WTXT("*A");
    const MaskLanguage a(longMask + WTXT("B"));
    const MaskLanguage b(longMask + WTXT("*"));
    size_t spent = 0;
    EXPECT_EQ(LanguageIncluded(a, b, nullptr, kInclusionBudget, &spent), Inclusion::kUndecided);
    EXPECT_EQ(spent, kInclusionBudget);
    WString witness;
    EXPECT_EQ(LanguageIncluded(a, b, &witness, kInclusionBudget, &spent), Inclusion::kUndecided);
    EXPECT_EQ(spent, kInclusionBudget);
    EXPECT_EQ(LanguagesOverlap(a, b, &witness, kInclusionBudget, &spent), Overlap::kUndecided);
    EXPECT_EQ(spent, kInclusionBudget);
}

TEST(MaskLanguageTest, AgreesWithTheMatcherOnGeneratedMasks) {
    std::mt19937 random(20261224);
    std::uniform_int_distribution<size_t> pick(0, sizeof kMaskUnits / sizeof kMaskUnits[0] - 1);
    std::uniform_int_distribution<size_t> length(0, 6);
    const std::vector<WString> names = AllNames(4);
    const MaskLanguage nothing(W("["));
    size_t included = 0;
    size_t notIncluded = 0;
    size_t overlapping = 0;
    size_t disjoint = 0;
    for (int round = 0; round < 3000; ++round) {
        WString masks[2];
        for (WString& mask : masks)
            for (size_t n = length(random); n > 0; --n) mask += kMaskUnits[pick(random)];
        const MaskLanguage inner(masks[0]);
        const MaskLanguage outer(masks[1]);
        SCOPED_TRACE(ToUtf8(masks[0]) + " in " + ToUtf8(masks[1]));

        // A mask that matches nothing matches no name; any other matches
        // the witness that tells it from one that matches nothing.
        WString witness;
        if (inner.matchesNothing()) {
            for (const WString& name : names) ASSERT_FALSE(Match(name, masks[0])) << ToUtf8(name);
        } else {
            ASSERT_EQ(LanguageIncluded(inner, nothing, &witness), Inclusion::kNotIncluded);
            ASSERT_TRUE(Match(witness, masks[0])) << ToUtf8(witness);
        }

        const Inclusion answer = LanguageIncluded(inner, outer, &witness);
        ASSERT_NE(answer, Inclusion::kUndecided);
        // The quick answers without a witness are the same.
        ASSERT_EQ(LanguageIncluded(inner, outer), answer);
        if (answer == Inclusion::kNotIncluded) {
            ++notIncluded;
            ASSERT_TRUE(Match(witness, masks[0])) << ToUtf8(witness);
            ASSERT_FALSE(Match(witness, masks[1])) << ToUtf8(witness);
        } else {
            ++included;
            for (const WString& name : names)
                if (Match(name, masks[0])) {
                    ASSERT_TRUE(Match(name, masks[1])) << ToUtf8(name);
                }
        }

        // A shared name is matched by both; disjoint masks share none.
        const Overlap overlap = LanguagesOverlap(inner, outer, &witness);
        ASSERT_NE(overlap, Overlap::kUndecided);
        ASSERT_EQ(LanguagesOverlap(outer, inner), overlap);
        if (overlap == Overlap::kOverlap) {
            ++overlapping;
            ASSERT_TRUE(Match(witness, masks[0]) && Match(witness, masks[1])) << ToUtf8(witness);
        } else {
            ++disjoint;
            for (const WString& name : names)
                ASSERT_FALSE(Match(name, masks[0]) && Match(name, masks[1])) << ToUtf8(name);
        }
    }
    EXPECT_GT(overlapping, 200u);
    EXPECT_GT(disjoint, 300u);
    // Both answers were given often enough for the comparison to mean something.
    EXPECT_GT(included, 300u);
    EXPECT_GT(notIncluded, 300u);
}

}  // namespace
