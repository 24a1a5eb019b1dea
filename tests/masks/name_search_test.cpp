// Searches for names with given answers of several mask unions, against the
// matcher over every name of a small alphabet.
#include "host/analysis/name_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "masks/matcher.h"
#include "platform/utf8.h"
#include "tests/masks/small_alphabet.h"

namespace {

// Terms over mask texts, with the languages they need kept alive.
struct Question {
    std::vector<std::vector<WString>> unions;
    std::vector<bool> matched;
    std::vector<std::unique_ptr<MaskLanguage>> languages;
    std::vector<MaskTerm> terms;

    void Add(const std::vector<WString>& masks, bool wanted) {
        unions.push_back(masks);
        matched.push_back(wanted);
        MaskTerm term{{}, wanted};
        for (const WString& mask : masks) {
            languages.push_back(std::make_unique<MaskLanguage>(mask));
            term.masks.push_back(languages.back().get());
        }
        terms.push_back(term);
    }
    bool Fits(const WString& name) const {
        for (size_t t = 0; t < unions.size(); ++t) {
            bool any = false;
            for (const WString& mask : unions[t]) any = any || Match(name, mask);
            if (any != matched[t]) return false;
        }
        return true;
    }
};

std::string Shown(const std::vector<WString>& names) {
    std::string text;
    for (const WString& name : names) text += "'" + ToUtf8(name) + "' ";
    return text;
}

TEST(NameSearchTest, ChosenQuestions) {
    struct Case {
        std::vector<std::vector<const char*>> unions;  // one term each
        std::vector<bool> matched;
        SearchVerdict verdict;
        std::vector<const char*> examples;
    };
    const Case cases[] = {
        // List A matches and list B does not.
        {{{"*.EXE"}, {"*.EX?"}}, {true, false}, SearchVerdict::kNone, {}},
        // One name per class of units that the masks tell apart: A stands for
        // every unit no mask names below E, F for those from F to W.
        {{{"*.EX?"}, {"*.EXE"}}, {true, false}, SearchVerdict::kFound, {".EXA", ".EXF", ".EXX"}},
        // Covered by two together, though by neither alone.
        {{{"[AB]X*"}, {"A*", "B*"}}, {true, false}, SearchVerdict::kNone, {}},
        {{{"R*.DOC?"}, {"*.DOCX", "*.DOC[!X]"}}, {true, false}, SearchVerdict::kNone, {}},
        {{{"[ABC]X*"}, {"A*", "B*"}}, {true, false}, SearchVerdict::kFound, {"CX", "CXA", "CXB"}},
        // Letters, digits and "." before other units; the shortest first.
        {{{"?"}}, {true}, SearchVerdict::kFound, {"A"}},
        {{{"[!A-Z0-9]"}}, {true}, SearchVerdict::kFound, {".", ":", "["}},
        {{{"*"}, {"?*"}}, {true, false}, SearchVerdict::kFound, {""}},
        // Each class by its most readable unit, and the classes in that
        // order: letters, digits, ".", other printable units, the blank,
        // then the rest.
        {{{"[!A-Z]"}}, {true}, SearchVerdict::kFound, {"0", "["}},
        {{{"[Z.]"}}, {true}, SearchVerdict::kFound, {"Z", "."}},
        {{{"[;-A]"}}, {true}, SearchVerdict::kFound, {"A"}},
        {{{"[!A-Z0-9.]"}}, {true}, SearchVerdict::kFound, {"!", "/", ":"}},
        {{{"[!!-~]"}}, {true}, SearchVerdict::kFound, {" ", "\x7F"}},
        // Shortest first, not in the order of the classes alone.
        {{{"A*", "B"}}, {true}, SearchVerdict::kFound, {"A", "B", "AA"}},
        // No term: every name; a union that must match but is empty: none.
        {{}, {}, SearchVerdict::kFound, {"", "A", "AA"}},
        {{{}}, {true}, SearchVerdict::kNone, {}},
        {{{"["}}, {true}, SearchVerdict::kNone, {}},
        {{{"*"}}, {false}, SearchVerdict::kNone, {}},
        // Both lists of the example: "~" names with an extension of the
        // include list.
        {{{"*.EXE", "*.JS", "*.DOCM"}, {"*.TMP", "~*"}},
         {true, true},
         SearchVerdict::kFound,
         {"~.JS", "~A.JS", "~C.JS"}},
        {{{"*.EXE"}, {"*.EXE", "*.COM"}}, {true, false}, SearchVerdict::kNone, {}},
    };
    for (const Case& c : cases) {
        Question question;
        std::string trace;
        for (size_t t = 0; t < c.unions.size(); ++t) {
            std::vector<WString> masks;
            for (const char* mask : c.unions[t]) {
                masks.push_back(W(mask));
                trace += std::string(mask) + " ";
            }
            question.Add(masks, c.matched[t]);
            trace += c.matched[t] ? "| " : "! | ";
        }
        SCOPED_TRACE(trace);
        const NameSearchResult result = SearchNames(question.terms, 3);
        EXPECT_EQ(result.verdict, c.verdict);
        std::vector<WString> expected;
        for (const char* name : c.examples) expected.push_back(W(name));
        EXPECT_EQ(result.examples, expected) << Shown(result.examples);
    }
}

TEST(NameSearchTest, ABoundTooSmallIsUndecidedAndNeverNone) {
    Question question;
    question.Add({W("*A*B*C*D*")}, true);
    question.Add({W("*D*C*B*A*")}, false);
    const NameSearchResult small = SearchNames(question.terms, 3, 10);
    EXPECT_EQ(small.verdict, SearchVerdict::kUndecided);
    EXPECT_TRUE(small.examples.empty());
    const NameSearchResult enough = SearchNames(question.terms, 3);
    ASSERT_EQ(enough.verdict, SearchVerdict::kFound);
    EXPECT_EQ(enough.examples.front(), W("ABCD"));
}

TEST(NameSearchTest, AgreesWithEnumerationOnGeneratedQuestions) {
    std::mt19937 random(20261225);
    std::uniform_int_distribution<size_t> pick(0, sizeof kMaskUnits / sizeof kMaskUnits[0] - 1);
    std::uniform_int_distribution<size_t> length(0, 5);
    std::uniform_int_distribution<size_t> count(0, 3);
    std::uniform_int_distribution<int> coin(0, 1);
    const std::vector<WString> names = AllNames(4);
    size_t none = 0;
    size_t found = 0;
    for (int round = 0; round < 1500; ++round) {
        Question question;
        std::string trace;
        for (size_t t = count(random) + 1; t > 0; --t) {
            std::vector<WString> masks;
            for (size_t m = count(random); m > 0; --m) {
                WString mask;
                for (size_t n = length(random); n > 0; --n) mask += kMaskUnits[pick(random)];
                masks.push_back(mask);
                trace += "'" + ToUtf8(mask) + "' ";
            }
            const bool wanted = coin(random) == 1;
            question.Add(masks, wanted);
            trace += wanted ? "| " : "! | ";
        }
        SCOPED_TRACE(trace);
        const NameSearchResult result = SearchNames(question.terms, 3);
        ASSERT_NE(result.verdict, SearchVerdict::kUndecided);
        size_t shortestFitting = static_cast<size_t>(-1);
        for (const WString& name : names)
            if (question.Fits(name)) {
                // A name that fits is never missed.
                ASSERT_EQ(result.verdict, SearchVerdict::kFound) << ToUtf8(name);
                shortestFitting = std::min(shortestFitting, name.size());
            }
        if (result.verdict == SearchVerdict::kNone) {
            ++none;
            ASSERT_TRUE(result.examples.empty());
            continue;
        }
        ++found;
        ASSERT_FALSE(result.examples.empty());
        // Every example fits, none twice, the shortest first; the first is
        // no longer than any fitting name of the alphabet.
        ASSERT_LE(result.examples.front().size(), shortestFitting);
        for (size_t i = 0; i < result.examples.size(); ++i) {
            ASSERT_TRUE(question.Fits(result.examples[i])) << ToUtf8(result.examples[i]);
            if (i > 0) {
                ASSERT_NE(result.examples[i], result.examples[i - 1]);
                ASSERT_LE(result.examples[i - 1].size(), result.examples[i].size());
            }
        }
    }
    EXPECT_GT(none, 100u);
    EXPECT_GT(found, 100u);
}

}  // namespace
