#include "masks/matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "params/wide.h"
#include "platform/wide_runtime.h"
#include "tests/masks/mask_oracle.h"

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

std::string Describe(const WString& s) {
    std::string out;
    for (WChar c : s) {
        const auto unit = static_cast<uint16_t>(c);
        if (unit >= 0x20 && unit < 0x7F) {
            out += static_cast<char>(unit);
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "<%04X>", unit);
            out += hex;
        }
    }
    return out.empty() ? "(empty)" : out;
}

WString Repeat(const WString& piece, size_t times) {
    WString out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// ---------------------------------------------------------------------------
// Differential test against the reference on generated pairs.

// Units that generated texts and masks are made of: the special characters,
// ASCII letters and code units from 256 up, whose range keys differ from
// their code order. The surrogate pair is emitted as two units in a row.
const std::vector<uint16_t>& Alphabet() {
    static const std::vector<uint16_t> units = {
        '*', '?', '[',    ']',    '!',    '-',    '\\',   'a',    'b',    'c',    'x',    'z',
        'A', 'Z', 0x0100, 0x0101, 0x0410, 0x042F, 0x0441, 0x6100, 0x7A00, 0x7B00, 0xD83D, 0xDE00,
    };
    return units;
}

void AppendRandomUnit(WString& out, std::mt19937& rng) {
    const auto& units = Alphabet();
    const uint16_t unit = units[std::uniform_int_distribution<size_t>(0, units.size() - 1)(rng)];
    if (unit == 0xD83D || unit == 0xDE00) {
        // Mostly as a well-formed pair, sometimes alone.
        if (rng() % 4 != 0) {
            out += static_cast<WChar>(0xD83D);
            out += static_cast<WChar>(0xDE00);
            return;
        }
    }
    out += static_cast<WChar>(unit);
}

WString RandomMask(std::mt19937& rng, size_t maxLength, int maxStars) {
    const size_t length = std::uniform_int_distribution<size_t>(0, maxLength)(rng);
    WString mask;
    int stars = 0;
    while (mask.size() < length) {
        // Favour the characters that shape a mask so that sets, ranges and
        // star runs come up often.
        const uint32_t pick = rng() % 10;
        if (pick < 2) {
            if (stars < maxStars) {
                mask += WTXT('*');
                ++stars;
            }
        } else if (pick == 2) {
            mask += WTXT('[');
        } else if (pick == 3) {
            mask += WTXT('-');
        } else {
            AppendRandomUnit(mask, rng);
            if (mask.back() == WTXT('*')) {
                if (stars < maxStars) {
                    ++stars;
                } else {
                    mask.back() = WTXT('a');
                }
            }
        }
    }
    return mask;
}

// A text that the mask would roughly spell out: each element replaced by a
// unit it may accept, each star by a short random run. Sets are spelled by
// one of their own units, which is often, but not always, accepted.
WString SpelledText(std::mt19937& rng, const WString& mask) {
    WString text;
    for (size_t i = 0; i < mask.size(); ++i) {
        const WChar p = mask[i];
        if (p == WTXT('*')) {
            for (uint32_t n = rng() % 3; n > 0; --n) AppendRandomUnit(text, rng);
        } else if (p == WTXT('?')) {
            AppendRandomUnit(text, rng);
        } else if (p == WTXT('\\') && i + 1 < mask.size()) {
            text += mask[++i];
        } else if (p == WTXT('[')) {
            size_t close = mask.find(WTXT(']'), i + 2);
            if (close == WString::npos) close = mask.size();
            const size_t from = std::min(i + 1, close - 1);
            text += mask[std::uniform_int_distribution<size_t>(from, close - 1)(rng)];
            i = close;
        } else {
            text += p;
        }
    }
    // An occasional slip, so that near misses are tried too.
    if (!text.empty() && rng() % 4 == 0) {
        text[std::uniform_int_distribution<size_t>(0, text.size() - 1)(rng)] = WTXT('b');
    }
    return text;
}

// Texts are either spelled from the mask or drawn half from the mask's own
// units, so that matches are common enough to exercise every path.
WString RandomText(std::mt19937& rng, const WString& mask, size_t maxLength) {
    if (rng() % 3 == 0) return SpelledText(rng, mask);
    const size_t length = std::uniform_int_distribution<size_t>(0, maxLength)(rng);
    WString text;
    while (text.size() < length) {
        if (!mask.empty() && rng() % 2 == 0) {
            text += mask[std::uniform_int_distribution<size_t>(0, mask.size() - 1)(rng)];
        } else {
            AppendRandomUnit(text, rng);
        }
    }
    return text;
}

struct GeneratedRun {
    const char* name;
    uint32_t seed;
    int pairs;
    size_t maxMask;
    size_t maxText;
    int maxStars;         // keeps the reference's recursion affordable
    bool search = false;  // pairs of AppendSearchPair, maxMask elements per segment
};

void PrintTo(const GeneratedRun& run, std::ostream* os) {
    *os << run.name;
}

// A mask of a few stars between segments of a small alphabet, and a text that
// spells it with runs of the same letters for the stars, so that segment
// searches meet many near misses before a match (or none): long enough to
// leave trying each place for the bit-parallel search, and with segments
// longer than that search takes. Lower-case letters let the upper-casing
// matcher differ from the plain one.
void AppendSearchPair(std::mt19937& rng, size_t maxSegment, int maxStars, WString& mask,
                      WString& text) {
    // Each token with a unit it accepts (the first of its set, if a set).
    struct Token {
        const WChar* mask;
        WChar accepted;
    };
    static const Token kTokens[] = {
        {WTXT("a"), 'a'},
        {WTXT("a"), 'a'},
        {WTXT("a"), 'a'},
        {WTXT("b"), 'b'},
        {WTXT("b"), 'b'},
        {WTXT("A"), 'A'},
        {WTXT("?"), 'b'},
        {WTXT("?"), 0x0416},
        {WTXT("[ab]"), 'a'},
        {WTXT("[!a]"), 'b'},
        {WTXT("[a-b]"), 'b'},
        {WTXT("\\b"), 'b'},
        {WTXT("[A]"), 'A'},
        {WTXT("\u0416"), 0x0416},
        {WTXT("[\u0100-\u6100]"), 0x6100},
        {WTXT("[!\u0416]"), 0x0417},
    };
    const int stars = static_cast<int>(rng() % (maxStars + 1));
    for (int segment = 0; segment <= stars; ++segment) {
        if (segment > 0) {
            mask += rng() % 5 == 0 ? WTXT("**") : WTXT("*");
            for (uint32_t n = rng() % 24; n > 0; --n) text += rng() % 3 ? WTXT('a') : WTXT('b');
        }
        for (size_t n = std::uniform_int_distribution<size_t>(0, maxSegment)(rng); n > 0; --n) {
            const Token& token = kTokens[rng() % (sizeof kTokens / sizeof *kTokens)];
            mask += token.mask;
            text += token.accepted;
        }
    }
    // Slips, so that near misses end in both answers.
    static const WChar kSlips[] = {'a', 'b', 0x0416};
    for (uint32_t slips = rng() % 3; slips > 0 && !text.empty(); --slips) {
        text[std::uniform_int_distribution<size_t>(0, text.size() - 1)(rng)] = kSlips[rng() % 3];
    }
}
WString UpperCopy(const WString& text) {
    WString upper = text;
    WideUpper(upper);
    return upper;
}

// Both calls on one pair: MatchMask as given, the upper-casing call on the
// upper-cased text and the mask as given.
void AssertBothCalls(const WString& text, const WString& mask, int32_t expected) {
    ASSERT_EQ(MatchMask(text.c_str(), mask.c_str()), expected)
        << Describe(mask) << " " << Describe(text);
    const WString upper = UpperCopy(text);
    ASSERT_EQ(MatchMaskUpperCased(upper.c_str(), upper.size(), mask.c_str()), expected)
        << Describe(mask) << " " << Describe(text);
}

class MatcherDifferential : public ::testing::TestWithParam<GeneratedRun> {};

// The matchers against the reference: MatchMask and MatchMaskBySegments on
// the pair as given, and MatchMaskUpperCased on the upper-cased text and the
// mask as given against the reference on both upper-cased.
TEST_P(MatcherDifferential, AgreesWithReference) {
    const GeneratedRun& run = GetParam();
    std::mt19937 rng(run.seed);
    int matches = 0;
    int mismatches = 0;
    for (int i = 0; i < run.pairs; ++i) {
        WString mask;
        WString text;
        if (run.search) {
            AppendSearchPair(rng, run.maxMask, run.maxStars, mask, text);
        } else {
            mask = RandomMask(rng, run.maxMask, run.maxStars);
            text = RandomText(rng, mask, run.maxText);
        }
        const int32_t expected = ReferenceMatch(text.c_str(), mask.c_str());
        const int32_t actual = MatchMask(text.c_str(), mask.c_str());
        const int32_t bySegments = MatchMaskBySegments(text.c_str(), mask.c_str());
        matches += expected;
        if ((actual != expected || bySegments != expected) && ++mismatches <= 10) {
            ADD_FAILURE() << "text " << Describe(text) << " mask " << Describe(mask)
                          << ": expected " << expected << ", got " << actual << ", by segments "
                          << bySegments;
        }
        const WString upperText = UpperCopy(text);
        const int32_t upperExpected = ReferenceMatch(upperText.c_str(), UpperCopy(mask).c_str());
        const int32_t upperActual =
            MatchMaskUpperCased(upperText.c_str(), upperText.size(), mask.c_str());
        if (upperActual != upperExpected && ++mismatches <= 10) {
            ADD_FAILURE() << "upper-cased: text " << Describe(text) << " mask " << Describe(mask)
                          << ": expected " << upperExpected << ", got " << upperActual;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The generator must produce both answers in fair numbers, or the
    // comparison proves little.
    EXPECT_GT(matches, run.pairs / 20);
    EXPECT_LT(matches, run.pairs - run.pairs / 20);
}

INSTANTIATE_TEST_SUITE_P(Generated, MatcherDifferential,
                         ::testing::Values(GeneratedRun{"Short", 20240611u, 300000, 6, 6, 6},
                                           GeneratedRun{"Longer", 977u, 100000, 12, 14, 3},
                                           GeneratedRun{"Search", 4242u, 20000, 24, 0, 3, true},
                                           GeneratedRun{"LongSegments", 77u, 2000, 90, 0, 2, true}),
                         [](const ::testing::TestParamInfo<GeneratedRun>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Listed cases.

struct MatchCase {
    const WChar* text;
    const WChar* mask;
    int32_t answer;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << "text " << Describe(c.text) << " mask " << Describe(c.mask);
}

class MatcherCases : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatcherCases, Answers) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(MatchMask(c.text, c.mask), c.answer)
        << "text " << Describe(c.text) << " mask " << Describe(c.mask);
    EXPECT_EQ(MatchMaskBySegments(c.text, c.mask), c.answer)
        << "by segments: text " << Describe(c.text) << " mask " << Describe(c.mask);
    // The cases double as a check of the reference itself.
    EXPECT_EQ(ReferenceMatch(c.text, c.mask), c.answer)
        << "reference: text " << Describe(c.text) << " mask " << Describe(c.mask);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MatcherCases,
    ::testing::Values(
        MatchCase{WTXT(""), WTXT(""), 1}, MatchCase{WTXT("a"), WTXT(""), 0},
        MatchCase{WTXT(""), WTXT("*"), 1}, MatchCase{WTXT(""), WTXT("**"), 0},
        MatchCase{WTXT("a"), WTXT("a**"), 0}, MatchCase{WTXT("ab"), WTXT("a**"), 1},
        MatchCase{WTXT("abc"), WTXT("*b"), 0}, MatchCase{WTXT("abc"), WTXT("*b*"), 1},
        MatchCase{WTXT("abc"), WTXT("*.*"), 0}, MatchCase{WTXT("abc."), WTXT("*.*"), 1},
        MatchCase{WTXT("a"), WTXT("a?"), 0}, MatchCase{WTXT("xbc"), WTXT("[!abc]bc"), 1},
        MatchCase{WTXT("abc"), WTXT("[!abc]bc"), 0}, MatchCase{WTXT("abc"), WTXT("[]bc"), 0},
        MatchCase{WTXT("abc"), WTXT("[!]bc"), 0},
        // The first "]" closes an empty set.
        MatchCase{WTXT("]"), WTXT("[]]"), 0}, MatchCase{WTXT("]"), WTXT("[\\]]"), 1},
        // The second range starts from the last single character, a.
        MatchCase{WTXT("d"), WTXT("[a-c-e]"), 1}, MatchCase{WTXT("c"), WTXT("[a-c]"), 1},
        MatchCase{WTXT("b"), WTXT("[c-a]"), 0}, MatchCase{WTXT("b"), WTXT("[-c]"), 0},
        MatchCase{WTXT("b"), WTXT("[!-c]"), 1}, MatchCase{WTXT("abc"), WTXT("abc[!-z]"), 0},
        // A negated range accepts no end of text.
        MatchCase{WTXT(""), WTXT("[!a-c]"), 0}, MatchCase{WTXT("ab"), WTXT("ab[!c-d]"), 0},
        // "\" and "]" right after "-" are upper bounds.
        MatchCase{WTXT("\\"), WTXT("[a-\\]"), 0}, MatchCase{WTXT("x"), WTXT("[a-]x]"), 1},
        MatchCase{WTXT("x"), WTXT("[x-]"), 0}, MatchCase{WTXT("a*c"), WTXT("a\\*c"), 1},
        MatchCase{WTXT("abc"), WTXT("a\\*c"), 0}, MatchCase{WTXT("a"), WTXT("a\\"), 0},
        MatchCase{WTXT("ABC"), WTXT("abc"), 0},
        MatchCase{WTXT("\u0410"), WTXT("[\u0410-\u042F]"), 1},
        MatchCase{WTXT("\u0441"), WTXT("[\u0410-\u042F]"), 0},
        MatchCase{WTXT("\u6100"), WTXT("[a-z]"), 1}, MatchCase{WTXT("\u0101"), WTXT("[a-z]"), 0},
        MatchCase{WTXT("\u0100"), WTXT("[\x01-\x02]"), 1},
        // Malformed masks match nothing.
        MatchCase{WTXT("a"), WTXT("[a"), 0}, MatchCase{WTXT("b"), WTXT("[!a"), 0},
        MatchCase{WTXT("a"), WTXT("[a-"), 0}, MatchCase{WTXT("a"), WTXT("[a\\"), 0},
        MatchCase{WTXT("ab"), WTXT("*[a"), 0}, MatchCase{WTXT("ab"), WTXT("*\\"), 0},
        // Escapes inside sets, and "!" away from the start.
        MatchCase{WTXT("-"), WTXT("[\\-]"), 1}, MatchCase{WTXT("!"), WTXT("[a!]"), 1},
        MatchCase{WTXT("!"), WTXT("[!!]"), 0}, MatchCase{WTXT("b"), WTXT("[!\\!]"), 1},
        // "^" is an ordinary member of a set, never a negation.
        MatchCase{WTXT("^"), WTXT("[^a]"), 1}, MatchCase{WTXT("a"), WTXT("[^a]"), 1},
        MatchCase{WTXT("b"), WTXT("[^a]"), 0}, MatchCase{WTXT("^"), WTXT("[!^]"), 0},
        // Stars that must give text back, and star runs before more mask.
        MatchCase{WTXT("aab"), WTXT("*ab"), 1}, MatchCase{WTXT("abcabd"), WTXT("*ab?"), 1},
        MatchCase{WTXT("xay"), WTXT("**a**y"), 1}, MatchCase{WTXT("ab"), WTXT("*a*b**"), 0},
        MatchCase{WTXT("abc"), WTXT("*a*b**"), 1},
        // A surrogate pair is two code units.
        MatchCase{WTXT("\U0001F600"), WTXT("?"), 0}, MatchCase{WTXT("\U0001F600"), WTXT("??"), 1}));

// The upper-casing call on masks it answers without the whole match: one star
// and plain units after it, or a first element that rejects the first unit.
TEST(MatchMaskUpperCased, AnswersOfStarSuffixesAndLeadingRanges) {
    const MatchCase cases[] = {
        {WTXT("SETUP.EXE"), WTXT("*.exe"), 1},
        {WTXT("INVOICE.EXE.TXT"), WTXT("*.exe"), 0},
        {WTXT(".EXE"), WTXT("*.exe"), 1},
        {WTXT("EXE"), WTXT("*.exe"), 0},
        {WTXT(""), WTXT("*.exe"), 0},
        {WTXT("SETUP.EXF"), WTXT("*.exe"), 0},
        {WTXT("SETUPXEXE"), WTXT("*.exe"), 0},
        {WTXT("A."), WTXT("*."), 1},
        {WTXT("A"), WTXT("*."), 0},
        {WTXT("A.EXE"), WTXT("*.e?e"), 1},
        {WTXT("A.EXE.TXT"), WTXT("*.exe*"), 1},
        {WTXT("A.EXE"), WTXT("*.[d-f]xe"), 1},
        {WTXT("B1"), WTXT("[a-c]?"), 1},
        {WTXT("D1"), WTXT("[a-c]?"), 0},
        {WTXT("D"), WTXT("[!a-c]"), 1},
        {WTXT("B"), WTXT("[!a-c]"), 0},
        {WTXT(""), WTXT("[!a-c]"), 0},
        {WTXT("AB"), WTXT("ab[!c-d]"), 0},
        {WTXT("ABX"), WTXT("ab[!c-d]"), 1},
        {WTXT("X"), WTXT("x*"), 1},
        {WTXT("Y"), WTXT("x*"), 0},
    };
    for (const MatchCase& c : cases) {
        const WString text = c.text;
        EXPECT_EQ(MatchMaskUpperCased(text.c_str(), text.size(), c.mask), c.answer)
            << "text " << Describe(c.text) << " mask " << Describe(c.mask);
    }
    // A text shorter than the suffix, right after units that would complete
    // it: the comparison must not reach before the text.
    const WString units = WTXT(".EXE");
    EXPECT_EQ(MatchMaskUpperCased(units.c_str() + 1, 3, WTXT("*.exe")), 0);
}

// The cheap rejections, on masks that trying gives up on (long ones), with
// the same pairs through both calls: a last unit that must end the text (but
// not after a star, a "?" or a set), the least length, the last segment.
TEST(MatchMask, LongMasksAnswerAsTheReferenceWould) {
    const WString a70 = Repeat(WTXT("a"), 70);
    const struct {
        WString text;
        WString mask;
        int32_t answer;
    } cases[] = {
        {a70 + WTXT("b"), WTXT("*") + a70 + WTXT("b"), 1},
        {a70 + WTXT("c"), WTXT("*") + a70 + WTXT("b"), 0},
        {a70, WTXT("*") + a70 + WTXT("b"), 0},  // shorter than the mask's least length
        {a70 + WTXT("*"), WTXT("*") + a70 + WTXT("\\*"), 1},
        {a70 + WTXT("x"), WTXT("*") + a70 + WTXT("\\*"), 0},
        {a70 + WTXT("x"), WTXT("*") + a70 + WTXT("?"), 1},
        {a70 + WTXT("x"), WTXT("*") + a70 + WTXT("[x-z]"), 1},
        {a70 + WTXT("]"), WTXT("*") + a70 + WTXT("[]"), 0},
        {a70 + WTXT("]"), WTXT("*") + a70 + WTXT("\\]"), 1},
        {a70 + WTXT("\\"), WTXT("*") + a70 + WTXT("\\\\"), 1},
        {a70 + WTXT("\\"), WTXT("*") + a70 + WTXT("\\"), 0},  // a lone "\" matches nothing
        {a70 + WTXT("b"), WTXT("*") + a70 + WTXT("[b"), 0},
        {a70 + WTXT("xy"), WTXT("*") + a70 + WTXT("**"), 1},
        {a70, WTXT("*") + a70 + WTXT("**"), 0},
        {a70 + WTXT("ba"), WTXT("*a*") + a70 + WTXT("?a"), 0},
        {WTXT("b") + a70 + WTXT("b"), WTXT("*b") + Repeat(WTXT("?"), 69) + WTXT("ab"), 1},
        {WTXT("b") + a70 + WTXT("b"), WTXT("*b") + Repeat(WTXT("?"), 70) + WTXT("ab"), 0},
        {Repeat(WTXT("ab"), 40), Repeat(WTXT("*a"), 40) + WTXT("*b"), 1},
        {Repeat(WTXT("ab"), 40), Repeat(WTXT("*a"), 41) + WTXT("*b"), 0},
        {a70 + a70, WTXT("*") + Repeat(WTXT("[ab]"), 70) + WTXT("a"), 1},
        {a70 + a70, WTXT("*") + Repeat(WTXT("[ab]"), 70) + WTXT("c"), 0},
        // The last unit and the least length hold, the last segment does not.
        {Repeat(WTXT("x"), 80) + WTXT("b"), WTXT("*") + a70 + WTXT("b"), 0},
        {a70 + WTXT("aacb"), WTXT("*") + a70 + WTXT("b"), 0},
        // One unit of text left for a long run of stars and the last unit.
        {WTXT("a"), Repeat(WTXT("*"), 70) + WTXT("a"), 1},
        {WTXT("xa"), WTXT("x") + Repeat(WTXT("*"), 70) + WTXT("a"), 1},
    };
    for (const auto& c : cases) {
        const std::string what = Describe(c.mask);
        // The reference, exponential in the stars, checks the few-star cases.
        if (std::count(c.mask.begin(), c.mask.end(), WTXT('*')) <= 3) {
            ASSERT_EQ(ReferenceMatch(c.text.c_str(), c.mask.c_str()), c.answer) << what;
        }
        EXPECT_EQ(MatchMask(c.text.c_str(), c.mask.c_str()), c.answer) << what;
        EXPECT_EQ(MatchMaskBySegments(c.text.c_str(), c.mask.c_str()), c.answer) << what;
        const WString upperText = UpperCopy(c.text);
        EXPECT_EQ(MatchMaskUpperCased(upperText.c_str(), upperText.size(), c.mask.c_str()),
                  c.answer)
            << what;
    }
}

// Long masks of "?"s and one unit between stars, answered by one search for
// the unit: the unit at every place of texts about as long as the "?"s, so
// that it comes too early, just in time, last, or not at all; runs of "?"s
// that end at every place of a block, also past the first 128 units, where
// the wide reads take over; and masks that only start alike.
TEST(MatchMask, LongQuestionRunsBeforeOneUnit) {
    std::vector<size_t> runs;
    for (size_t k = 20; k <= 40; ++k) runs.push_back(k);
    for (const size_t k : {127u, 128u, 129u, 143u, 144u, 145u, 160u, 191u, 192u, 193u, 300u}) {
        runs.push_back(k);
    }
    for (const size_t k : runs) {
        const WString questions = WTXT("*") + Repeat(WTXT("?"), k);
        const WString masks[] = {
            questions + WTXT("b*"),   questions + WTXT("b**"), questions + WTXT("b***"),
            questions + WTXT("b*c"),  questions + WTXT("b"),   questions + WTXT("[b]*"),
            questions + WTXT("\\b*"), questions + WTXT("*"),   questions + WTXT("bb*")};
        for (const WString& mask : masks) {
            for (const size_t length : {k - 1, k, k + 1, k + 2, k + 5}) {
                for (size_t place = 0; place <= length; ++place) {
                    // Long runs: the places near either end, and a few.
                    if (k > 40 && place > 2 && place + 3 < k && place % 29 != 0) continue;
                    // The unit at place (none when place is the length),
                    // and a second one at the end for the early places.
                    WString text = Repeat(WTXT("a"), length);
                    if (place < length) text[place] = WTXT('b');
                    if (place + 3 < length && place % 2 == 0) text[length - 1] = WTXT('b');
                    ASSERT_NO_FATAL_FAILURE(
                        AssertBothCalls(text, mask, ReferenceMatch(text.c_str(), mask.c_str())));
                }
            }
        }
    }
    // The unit only before the "?"s' units, and the text too short.
    const WString mask = WTXT("*") + Repeat(WTXT("?"), 30) + WTXT("b*");
    const WString early = WTXT("b") + Repeat(WTXT("A"), 30);
    EXPECT_EQ(MatchMaskUpperCased(early.c_str(), early.size(), mask.c_str()), 0);
    EXPECT_EQ(MatchMask(early.c_str(), UpperCopy(mask).c_str()), 0);
    const WString late = Repeat(WTXT("A"), 30) + WTXT("B");
    EXPECT_EQ(MatchMaskUpperCased(late.c_str(), late.size(), mask.c_str()), 1);
    EXPECT_EQ(MatchMaskUpperCased(late.c_str(), late.size() - 1, mask.c_str()), 0);
}

// The upper-casing call upper-cases a mask once into a copy of bounded size:
// a mask longer than the copy holds is read where it lies when upper-casing
// leaves it alone, and upper-cased unit by unit when it does not. The same
// pairs on both sides of the bound, with the lower-case letter early or late.
TEST(MatchMaskUpperCased, MasksLongerThanTheCopy) {
    for (const size_t length : {4000u, 4095u, 4096u, 4097u, 9000u}) {
        const WString text = Repeat(WTXT("A"), length) + WTXT("B");
        for (const WChar* last : {WTXT("b"), WTXT("B")}) {
            WString mask = WTXT("*") + Repeat(WTXT("A"), length - 1) + last;
            EXPECT_EQ(MatchMaskUpperCased(text.c_str(), text.size(), mask.c_str()), 1) << length;
            mask[1] = WTXT('a');
            EXPECT_EQ(MatchMaskUpperCased(text.c_str(), text.size(), mask.c_str()), 1) << length;
            mask[1] = WTXT('c');
            EXPECT_EQ(MatchMaskUpperCased(text.c_str(), text.size(), mask.c_str()), 0) << length;
        }
        // Stars and sets far into a long mask, in lower case.
        const WString starry = Repeat(WTXT("*a"), length / 2) + WTXT("*[a-b]");
        EXPECT_EQ(MatchMaskUpperCased(text.c_str(), text.size(), starry.c_str()), 1) << length;
        const WString tooMany = Repeat(WTXT("*a"), length + 1) + WTXT("b");
        EXPECT_EQ(MatchMaskUpperCased(text.c_str(), text.size(), tooMany.c_str()), 0) << length;
    }
    // The first and the last letter, and the units beside them, which stay,
    // also where the mask is upper-cased by blocks of units.
    const WString edges = WTXT("*") + Repeat(WTXT("`az{"), 40);
    const WString upperEdges = Repeat(WTXT("`AZ{"), 40);
    EXPECT_EQ(MatchMaskUpperCased(upperEdges.c_str(), upperEdges.size(), edges.c_str()), 1);
    const WString shifted = Repeat(WTXT("@AZ{"), 40);
    EXPECT_EQ(MatchMaskUpperCased(shifted.c_str(), shifted.size(), edges.c_str()), 0);
}

// A mask of many more stars than a page of it holds: the least length must
// count every one of them, also where a block's count per lane would pass
// 16 bits (a run of 600,000 stars puts 75,000 in each).
TEST(MatchMask, LeastLengthOfAMaskOfManyStars) {
    const WString mask = WTXT("*") + Repeat(WTXT("a*"), 140000) + WTXT("a");
    const WString text = Repeat(WTXT("a"), 140001);
    EXPECT_EQ(MatchMask(text.c_str(), mask.c_str()), 1);
    EXPECT_EQ(MatchMask(text.c_str() + 1, mask.c_str()), 0);
    EXPECT_EQ(MatchMaskUpperCased(WTXT("A"), 1, mask.c_str()), 0);
    const WString upper = Repeat(WTXT("A"), 140001);
    EXPECT_EQ(MatchMaskUpperCased(upper.c_str(), upper.size(), mask.c_str()), 1);

    const WString run = Repeat(WTXT("*"), 600000) + WTXT("a");
    EXPECT_EQ(MatchMask(WTXT("a"), run.c_str()), 1);
    EXPECT_EQ(MatchMask(WTXT("ba"), run.c_str()), 1);
    EXPECT_EQ(MatchMaskUpperCased(WTXT("A"), 1, run.c_str()), 1);
    EXPECT_EQ(MatchMaskUpperCased(WTXT("B"), 1, run.c_str()), 0);
}

#ifndef _WIN32
// Masks and texts that end right before an unreadable page, at every offset
// from it: reading a block of units past a zero must stay inside the page.
TEST(MatchMask, ReadsNoUnitPastThePageOfAZero) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* const pages =
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(pages) + page, page, PROT_NONE), 0);
    WChar* const pageEnd = reinterpret_cast<WChar*>(static_cast<char*>(pages) + page);
    const WString a70 = Repeat(WTXT("a"), 70);
    const WString masks[] = {WTXT("*") + a70 + WTXT("b"),
                             WTXT("*a*") + a70 + WTXT("?"),
                             WTXT("*[a-b]") + a70,
                             WTXT("*") + Repeat(WTXT("?"), 29) + WTXT("a*"),
                             WTXT("*") + Repeat(WTXT("?"), 150) + WTXT("b*"),
                             WTXT("*") + a70 + WTXT("[ab][ab]")};
    for (const WString& mask : masks) {
        for (size_t units = 1; units <= 300; ++units) {
            // The text, units of "a" and its zero, ends at the page's end.
            WChar* const text = pageEnd - units - 1;
            std::fill(text, text + units, WTXT('a'));
            text[units] = 0;
            const int32_t expected = ReferenceMatch(text, mask.c_str());
            ASSERT_EQ(MatchMask(text, mask.c_str()), expected) << units;
            const WString upperMask = UpperCopy(mask);
            std::fill(text, text + units, WTXT('A'));
            ASSERT_EQ(MatchMaskUpperCased(text, units, mask.c_str()),
                      ReferenceMatch(text, upperMask.c_str()))
                << units;
        }
        // The mask itself at the page's end.
        WChar* const moved = pageEnd - mask.size() - 1;
        std::copy(mask.begin(), mask.end(), moved);
        moved[mask.size()] = 0;
        const WString text = a70 + a70 + WTXT("b");
        EXPECT_EQ(MatchMask(text.c_str(), moved), ReferenceMatch(text.c_str(), mask.c_str()));
        const WString upperText = UpperCopy(text);
        EXPECT_EQ(MatchMaskUpperCased(upperText.c_str(), upperText.size(), moved),
                  ReferenceMatch(upperText.c_str(), UpperCopy(mask).c_str()));
    }
    munmap(pages, 2 * page);
}
#endif

// The searches read whole aligned blocks around a text: a zero or the unit
// searched for just before the text, in the same block, must not count.
TEST(MatchMask, StopsBeforeTheTextInItsBlock) {
    alignas(128) WChar buffer[512];
    const WString masks[] = {WTXT("*") + Repeat(WTXT("?"), 30) + WTXT("B*"),
                             WTXT("*") + Repeat(WTXT("?"), 30) + WTXT("B**"),
                             WTXT("*") + Repeat(WTXT("A"), 30) + WTXT("C")};
    for (size_t offset = 1; offset <= 64; ++offset) {
        for (size_t i = 0; i < offset; ++i) buffer[i] = i % 2 == 0 ? WTXT('B') : 0;
        WChar* const text = buffer + offset;
        for (const size_t length : {20u, 40u, 250u}) {
            for (const size_t place : {length, size_t{5}, size_t{31}, length - 1}) {
                std::fill(text, text + length, WTXT('A'));
                if (place < length) text[place] = WTXT('B');
                text[length] = 0;
                for (const WString& mask : masks) {
                    const int32_t expected = ReferenceMatch(text, mask.c_str());
                    ASSERT_EQ(MatchMask(text, mask.c_str()), expected)
                        << Describe(mask) << " " << offset << " " << length << " " << place;
                    ASSERT_EQ(MatchMaskUpperCased(text, length, mask.c_str()), expected)
                        << Describe(mask) << " " << offset << " " << length << " " << place;
                }
            }
        }
    }
}

// A set written as the one before it is read once for both: sets of two to
// nine units, the next one differing from it at each unit, shorter, longer,
// or unclosed, each with a text that only the second set accepts.
TEST(MatchMask, SetsWrittenAlmostAlike) {
    const WString run = WTXT("*") + Repeat(WTXT("?"), 20);
    const WString text = Repeat(WTXT("q"), 20) + WTXT("aZx");
    for (size_t members = 0; members <= 7; ++members) {
        const WString first = WTXT("[a") + WString(WTXT("bcdefg")).substr(0, members) + WTXT("]");
        std::vector<WString> seconds = {first, first.substr(0, first.size() - 1) + WTXT("Z]"),
                                        first.substr(0, first.size() - 1) + WTXT("Z"),
                                        WTXT("[Z") + first.substr(1)};
        for (size_t at = 1; at + 1 < first.size(); ++at) {
            WString second = first;
            second[at] = WTXT('Z');
            seconds.push_back(second);
        }
        if (first.size() > 3) seconds.push_back(first.substr(0, first.size() - 2) + WTXT("]"));
        for (const WString& second : seconds) {
            for (const WString& mask :
                 {run + first + second + WTXT("x"), run + first + second + WTXT("x") + first}) {
                ASSERT_NO_FATAL_FAILURE(
                    AssertBothCalls(text, mask, ReferenceMatch(text.c_str(), mask.c_str())));
            }
        }
    }
}

// Runs of one set, read as one: on both sides of the bound of the last
// segment's compiled elements (1,024), with a unit the set refuses at its
// first or last place or none, and runs broken by another set.
TEST(MatchMask, RunsOfOneSet) {
    for (const size_t run : {3u, 1023u, 1024u, 1025u, 1100u}) {
        const WString mask = WTXT("*") + Repeat(WTXT("[ab]"), run) + WTXT("c");
        for (const size_t refused : {run, size_t{0}, run - 1}) {
            WString text = WTXT("cc") + Repeat(WTXT("a"), run) + WTXT("c");
            if (refused < run) text[2 + refused] = WTXT('c');
            ASSERT_NO_FATAL_FAILURE(
                AssertBothCalls(text, mask, ReferenceMatch(text.c_str(), mask.c_str())));
        }
    }
    const WString broken =
        WTXT("*") + Repeat(WTXT("[ab]"), 5) + WTXT("[ac]") + Repeat(WTXT("[ab]"), 3) + WTXT("[ab");
    for (const WChar* text : {WTXT("xaaaaacaaa"), WTXT("xaaaaabaaa"), WTXT("xaaaacaaaa")}) {
        ASSERT_NO_FATAL_FAILURE(AssertBothCalls(text, broken, 0));
        const WString closed = broken + WTXT("]");
        const WString longer = WString(text) + WTXT("a");
        ASSERT_NO_FATAL_FAILURE(
            AssertBothCalls(longer, closed, ReferenceMatch(longer.c_str(), closed.c_str())));
    }
}

// The unit at every place of a text much longer than the "?"s: the search
// for it goes by groups of units, from the end with the text's length and
// from the start without it.
TEST(MatchMask, QuestionRunBeforeOneUnitAnywhereInALongText) {
    const WString run = WTXT("*") + Repeat(WTXT("?"), 30);
    for (const WString& mask : {run + WTXT("b*"), run + WTXT("b**")}) {
        for (size_t place = 0; place < 300; ++place) {
            WString text = Repeat(WTXT("a"), 300);
            text[place] = WTXT('b');
            ASSERT_NO_FATAL_FAILURE(
                AssertBothCalls(text, mask, ReferenceMatch(text.c_str(), mask.c_str())));
        }
    }
}

// A negated set whose range has no lower bound holds no end of text, also
// where the buffer goes on past the text's terminator.
TEST(MatchMask, NegatedSetWithoutLowerBoundAcceptsNoEndOfText) {
    const WChar lower[] = {'a', 'b', 'c', 0, 'x', 'y', 0};
    const WChar upper[] = {'A', 'B', 'C', 0, 'X', 'Y', 0};
    for (const WChar* mask : {WTXT("abc[!-z]"), WTXT("abc[!-z]*"), WTXT("abc[!-z]?")}) {
        SCOPED_TRACE(Describe(mask));
        EXPECT_EQ(MatchMask(lower, mask), 0);
        EXPECT_EQ(MatchMaskBySegments(lower, mask), 0);
        EXPECT_EQ(MatchMaskUpperCased(upper, 3, mask), 0);
    }
}

// A middle segment's unit that the text lacks, or holds only where the last
// segment lies, rejects the text; found anywhere before that, the text
// matches. The same through a plain mask and through one with an escape,
// which is read element by element.
TEST(MatchMask, UnitThatAMiddleSegmentRequires) {
    const WString tail = Repeat(WTXT("a"), 30);
    for (const WString& mask : {WTXT("*b*") + tail, WTXT("*\\b*") + tail}) {
        // 80 units: the middle segment lies in the first 50.
        for (const int at : {-1, 0, 1, 2, 17, 33, 48, 49, 50, 64, 79}) {
            WString text = Repeat(WTXT("a"), 80);
            if (at >= 0) text[static_cast<size_t>(at)] = WTXT('b');
            const int32_t expected = at >= 0 && at < 50 ? 1 : 0;
            ASSERT_EQ(ReferenceMatch(text.c_str(), mask.c_str()), expected) << at;
            EXPECT_EQ(MatchMask(text.c_str(), mask.c_str()), expected) << Describe(mask) << at;
            EXPECT_EQ(MatchMaskBySegments(text.c_str(), mask.c_str()), expected) << at;
            const WString upper = UpperCopy(text);
            EXPECT_EQ(MatchMaskUpperCased(upper.c_str(), upper.size(), mask.c_str()), expected)
                << Describe(mask) << at;
        }
    }
}

// The mask is read by blocks of 16 units, the last of which holds its zero:
// what follows the zero in memory, stars above all, counts for nothing, and
// the stars before it all count, wherever in the block the zero falls.
TEST(MatchMask, UnitsPastTheZeroOfAMaskCountForNothing) {
    for (size_t units = 24; units < 24 + 16; ++units) {
        for (const size_t stars : {1u, 2u, 3u}) {
            // A text of exactly the least length, which a miscounted star
            // would reject.
            const WString mask =
                WTXT("*") + Repeat(WTXT("a"), units - stars) + Repeat(WTXT("*"), stars);
            const WString text = Repeat(WTXT("a"), units - stars + (stars > 1 ? 1 : 0));
            EXPECT_EQ(MatchMask(text.c_str(), mask.c_str()), 1) << Describe(mask);
            EXPECT_EQ(MatchMask(text.c_str() + 1, mask.c_str()), 0) << Describe(mask);
            const WString upper = UpperCopy(text);
            EXPECT_EQ(MatchMaskUpperCased(upper.c_str(), upper.size(), mask.c_str()), 1)
                << Describe(mask);
        }
    }
    for (size_t stars = 24; stars < 24 + 16; ++stars) {
        WString buffer = Repeat(WTXT("*"), stars) + WTXT("a");
        buffer.push_back(0);
        buffer += Repeat(WTXT("*"), 20) + WTXT("[a\\");
        EXPECT_EQ(MatchMask(WTXT("a"), buffer.c_str()), 1) << stars;
        EXPECT_EQ(MatchMask(WTXT("xa"), buffer.c_str()), 1) << stars;
        EXPECT_EQ(MatchMask(WTXT("ab"), buffer.c_str()), 0) << stars;
        EXPECT_EQ(MatchMaskUpperCased(WTXT("A"), 1, buffer.c_str()), 1) << stars;
        EXPECT_EQ(MatchMaskUpperCased(WTXT("XA"), 2, buffer.c_str()), 1) << stars;
        EXPECT_EQ(MatchMaskUpperCased(WTXT("AB"), 2, buffer.c_str()), 0) << stars;
    }
}

// Trying gives up early on long masks and on tries that keep failing; a try
// that runs out of text ends the match. Each against the reference, at the
// lengths around the bound, with sets and escapes past the first star.
TEST(MatchMask, ShortAndLongMasksAfterAStar) {
    for (size_t k = 1; k <= 30; ++k) {
        const WString as = Repeat(WTXT("a"), k);
        const WString masks[] = {
            WTXT("*") + as + WTXT("b"), WTXT("*") + Repeat(WTXT("[ab]"), k) + WTXT("c"),
            WTXT("*") + Repeat(WTXT("a?"), k) + WTXT("b"),
            WTXT("*") + Repeat(WTXT("\\a"), k) + WTXT("*b"), Repeat(WTXT("*a"), k) + WTXT("b")};
        for (const WString& mask : masks) {
            for (const size_t n : {k, k + 1, 2 * k + 1, 4 * k + 3}) {
                for (const WChar* last : {WTXT("a"), WTXT("b"), WTXT("c")}) {
                    const WString text = Repeat(WTXT("a"), n - 1) + last;
                    // The reference, exponential in the stars, for the
                    // masks of one or two; segments for the others.
                    const bool fewStars = std::count(mask.begin(), mask.end(), WTXT('*')) <= 2;
                    const int32_t expected = fewStars
                                                 ? ReferenceMatch(text.c_str(), mask.c_str())
                                                 : MatchMaskBySegments(text.c_str(), mask.c_str());
                    ASSERT_NO_FATAL_FAILURE(AssertBothCalls(text, mask, expected));
                }
            }
        }
    }
}

// Sets in the last segment of a mask read whole are read once for all the
// units they meet: each set, after a long plain run, against units that its
// elements, its negation, its range keys and upper-casing decide, beside the
// reference; and segments of more sets, or more elements, than are read once.
TEST(MatchMask, SetsOfALastSegmentReadOnce) {
    const WChar* const sets[] = {WTXT("[ab]"),
                                 WTXT("[!ab]"),
                                 WTXT("[a-c]"),
                                 WTXT("[!a-c]"),
                                 WTXT("[c-a]"),
                                 WTXT("[-c]"),
                                 WTXT("[!-c]"),
                                 WTXT("[a-c-e]"),
                                 WTXT("[\\]a]"),
                                 WTXT("[a-]x]"),
                                 WTXT("[a-\\]"),
                                 WTXT("[\\!\\-]"),
                                 WTXT("[!]"),
                                 WTXT("[]"),
                                 WTXT("[^a]"),
                                 WTXT("[\u0410-\u042F]"),
                                 WTXT("[\u0400-\u04FF]"),
                                 WTXT("[\x01-\x02]"),
                                 WTXT("[!\u0100]"),
                                 WTXT("[@\u0080\u00C0]"),
                                 WTXT("[!@\u0080\u00C0]"),
                                 WTXT("[a-z]"),
                                 WTXT("[!A-Z]"),
                                 WTXT("[ab"),
                                 WTXT("[a-"),
                                 WTXT("[a\\")};
    // Units at the edges of the 64-unit words of the sets' bits among them.
    const WChar units[] = {'a',    'b',    'c',    'd',    'x',    'A',    'B',    ']',    '\\',
                           '!',    '-',    '^',    '@',    '?',    0x0080, 0x00BF, 0x00C0, 0x00FF,
                           0x0410, 0x0441, 0x0520, 0x0100, 0x0101, 0x6100, 0x7B00, 0x0001};
    const WString a24 = Repeat(WTXT("a"), 24);
    for (const WChar* set : sets) {
        // Twice, so that the second is read as the first was.
        for (const WString& mask : {WTXT("*") + a24 + set, WTXT("*") + a24 + set + set}) {
            const size_t sets = mask.size() > 25 + std::char_traits<WChar>::length(set) ? 2 : 1;
            for (const WChar unit : units) {
                const WString text = WTXT("a") + a24 + WString(sets, unit);
                const int32_t expected = ReferenceMatch(text.c_str(), mask.c_str());
                EXPECT_EQ(MatchMask(text.c_str(), mask.c_str()), expected)
                    << Describe(mask) << " " << Describe(text);
                EXPECT_EQ(MatchMaskBySegments(text.c_str(), mask.c_str()), expected)
                    << Describe(mask) << " " << Describe(text);
                const WString upper = UpperCopy(text);
                EXPECT_EQ(MatchMaskUpperCased(upper.c_str(), upper.size(), mask.c_str()),
                          ReferenceMatch(upper.c_str(), UpperCopy(mask).c_str()))
                    << Describe(mask) << " " << Describe(text);
            }
        }
    }
    // Ten distinct sets, and a segment of 1,100 sets, some unlike the rest.
    const WString distinct = WTXT("*") + a24 + WTXT("[a][b][c][d][e][f][g][h][i][j]");
    const WString abc = WTXT("abcdefghij");
    WString many = WTXT("*") + a24;
    WString manyText = WTXT("x") + a24;
    for (int i = 0; i < 1100; ++i) {
        many += i % 100 == 99 ? WTXT("[!a]") : WTXT("[ab]");
        manyText += i % 100 == 99 ? WTXT("c") : WTXT("b");
    }
    const struct {
        WString text;
        WString mask;
        int32_t answer;
    } cases[] = {{WTXT("x") + a24 + abc, distinct, 1},
                 {WTXT("x") + a24 + WTXT("abcdefghix"), distinct, 0},
                 {WTXT("x") + a24 + WTXT("xbcdefghij"), distinct, 0},
                 {manyText, many, 1},
                 {manyText.substr(0, manyText.size() - 1) + WTXT("a"), many, 0},
                 {manyText.substr(0, 26) + WTXT("a") + manyText.substr(27), many, 1},
                 {manyText.substr(0, 26) + WTXT("c") + manyText.substr(27), many, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(MatchMask(c.text.c_str(), c.mask.c_str()), c.answer) << Describe(c.text);
        EXPECT_EQ(MatchMaskBySegments(c.text.c_str(), c.mask.c_str()), c.answer);
        const WString upper = UpperCopy(c.text);
        EXPECT_EQ(MatchMaskUpperCased(upper.c_str(), upper.size(), c.mask.c_str()), c.answer);
    }
}

// ---------------------------------------------------------------------------
// Range keys.

TEST(RangeKey, ExchangesBytesFrom256Up) {
    EXPECT_EQ(RangeKey(0x0041), 0x0041);
    EXPECT_EQ(RangeKey(0x00FF), 0x00FF);
    EXPECT_EQ(RangeKey(0x0100), 0x0001);
    EXPECT_EQ(RangeKey(0x0410), 0x1004);
    EXPECT_EQ(RangeKey(0x7FFF), 0xFF7F);
    EXPECT_EQ(RangeKey(0xFFFE), 0xFEFF);
    // U+0100 sorts below every printable ASCII character.
    for (uint32_t c = 0x20; c < 0x7F; ++c) EXPECT_LT(RangeKey(0x0100), RangeKey(c)) << c;
}

TEST(InCharRange, LettersRangeHoldsHighUnitsWithZeroLowByte) {
    for (uint32_t c = 'a'; c <= 'z'; ++c) EXPECT_EQ(InCharRange('a', c, 'z'), 1) << c;
    for (uint32_t high = 0x61; high <= 0x7A; ++high) {
        EXPECT_EQ(InCharRange('a', high << 8, 'z'), 1) << high;
    }
    EXPECT_EQ(InCharRange('a', 0x7B00, 'z'), 0);
    EXPECT_EQ(InCharRange('a', 0x6101, 'z'), 0);
    EXPECT_EQ(InCharRange('a', 'A', 'z'), 0);
}

TEST(InCharRange, CyrillicCapitalsRangeFollowsKeysNotCodeOrder) {
    for (uint32_t c = 0x0410; c <= 0x042F; ++c) EXPECT_EQ(InCharRange(0x0410, c, 0x042F), 1) << c;
    EXPECT_EQ(InCharRange(0x0410, 0x0430, 0x042F), 0);
    EXPECT_EQ(InCharRange(0x0410, 0x0441, 0x042F), 0);
    for (uint32_t c = 1; c < 256; ++c) EXPECT_EQ(InCharRange(0x0410, c, 0x042F), 0) << c;
    EXPECT_EQ(InCharRange(0x0410, 0x0520, 0x042F), 1);
    EXPECT_EQ(InCharRange(0x0410, 0x2020, 0x042F), 1);
    EXPECT_EQ(InCharRange(0x0410, 0x1010, 0x042F), 1);
    EXPECT_EQ(InCharRange(0x0410, 0x0310, 0x042F), 0);
}

TEST(InCharRange, WholeCyrillicBlockRangeHoldsLowUnitsFromFour) {
    for (uint32_t c = 1; c < 4; ++c) EXPECT_EQ(InCharRange(0x0400, c, 0x04FF), 0) << c;
    for (uint32_t c = 4; c < 256; ++c) EXPECT_EQ(InCharRange(0x0400, c, 0x04FF), 1) << c;
    EXPECT_EQ(MatchMask(WTXT("A"), WTXT("[\u0400-\u04FF]")), 1);
}

TEST(InCharRange, EndOfTextLiesInNoRange) {
    EXPECT_EQ(RangeKey(0), 0);
    for (uint32_t lower : {1u, 0x61u, 0x0100u, 0x7FFFu, 0xFFFFu}) {
        EXPECT_EQ(InCharRange(lower, 0, 0xFFFF), 0) << lower;
    }
    EXPECT_EQ(MatchMask(WTXT(""), WTXT("[\x01-\uFFFF]")), 0);
    EXPECT_EQ(MatchMask(WTXT(""), WTXT("[!a-z]")), 0);
}

// A range at the start of a set runs from 0x7FFF, whose key is 0xFF7F.
TEST(InCharRange, LeadingRangeWithLowUpperBoundHoldsNothing) {
    for (uint32_t upper = 1; upper < 256; ++upper) {
        for (uint32_t c = 1; c <= 0xFFFF; c += 7) {
            ASSERT_EQ(InCharRange(0x7FFF, c, upper), 0) << upper << " " << c;
        }
    }
    WChar text[2] = {0, 0};
    for (uint32_t c = 1; c <= 0xFFFF; ++c) {
        text[0] = static_cast<WChar>(c);
        ASSERT_EQ(MatchMask(text, WTXT("[-z]")), 0) << c;
        ASSERT_EQ(MatchMask(text, WTXT("[!-z]")), 1) << c;
    }
}

// Equality tests compare code units, not keys: U+0061 and U+6100 share no
// key, but U+0100 and U+0001 differ although U+0100's key is 1.
TEST(MatchMask, EqualityComparesCodeUnits) {
    EXPECT_EQ(MatchMask(WTXT("\u0100"), WTXT("[\x01]")), 0);
    EXPECT_EQ(MatchMask(WTXT("\u0100"), WTXT("\x01")), 0);
    EXPECT_EQ(MatchMask(WTXT("\u0100"), WTXT("\\\x01")), 0);
    EXPECT_EQ(MatchMask(WTXT("\u0100"), WTXT("\u0100")), 1);
}

// ---------------------------------------------------------------------------
// Masks and texts far beyond what a recursive matcher survives.

TEST(MatchMask, HundredThousandStars) {
    const WString stars = Repeat(WTXT("*"), 100000);
    EXPECT_EQ(MatchMask(WTXT("abc"), stars.c_str()), 1);
    EXPECT_EQ(MatchMask(WTXT(""), stars.c_str()), 0);
    EXPECT_EQ(MatchMask(WTXT("abc"), (stars + WTXT("c")).c_str()), 1);
    EXPECT_EQ(MatchMask(WTXT("abc"), (stars + WTXT("d")).c_str()), 0);

    const WString starsAndLetters = Repeat(WTXT("*a"), 50000);
    const WString manyA = Repeat(WTXT("a"), 60000);
    EXPECT_EQ(MatchMask(manyA.c_str(), starsAndLetters.c_str()), 1);
    EXPECT_EQ(MatchMask(manyA.c_str(), (starsAndLetters + WTXT("b")).c_str()), 0);
    EXPECT_EQ(MatchMask(WTXT("aaab"), (starsAndLetters + WTXT("b")).c_str()), 0);
}

// Both ways of matching, on the masks that make trying each split costly:
// a long segment after a star, a run of "?" after a star, near misses of a
// middle segment.
TEST(MatchMask, MillionUnitText) {
    const WString text = Repeat(WTXT("a"), 1000000) + WTXT("xyz");
    const struct {
        WString mask;
        int32_t answer;
    } cases[] = {
        {WTXT("*x?z"), 1},
        {WTXT("a*a*xy[a-z]"), 1},
        {WTXT("*a*b*"), 0},
        {WTXT("*aaaaaaaaaab"), 0},
        {WTXT("*"), 1},
        {WTXT("?*"), 1},
        {WTXT("*") + Repeat(WTXT("a"), 1000) + WTXT("b"), 0},
        {WTXT("*") + Repeat(WTXT("a"), 1000) + WTXT("xyz"), 1},
        {WTXT("*") + Repeat(WTXT("?"), 100) + WTXT("b*"), 0},
        {WTXT("*") + Repeat(WTXT("?"), 100) + WTXT("y*"), 1},
        {WTXT("*") + Repeat(WTXT("a"), 60) + WTXT("x*"), 1},
        {WTXT("*") + Repeat(WTXT("[a]"), 63) + WTXT("b*"), 0},
        {WTXT("*a") + Repeat(WTXT("?"), 62) + WTXT("x*z"), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchMask(text.c_str(), c.mask.c_str()), c.answer) << Describe(c.mask);
        EXPECT_EQ(MatchMaskBySegments(text.c_str(), c.mask.c_str()), c.answer) << Describe(c.mask);
    }
}

}  // namespace
