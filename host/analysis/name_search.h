// Names with given answers of several mask lists at once, decided exactly on
// the masks' languages: a conjunction of terms, each "some mask of this union
// matches" or "no mask of this union matches". "List A matches and list B
// does not", "the include list answers 1, the exclude list 0, and *.EXE
// matches" and "no member before this one matches" are all such questions.
//
// The answer is exact within a work bound: names that fit (shortest first,
// then the most readable: letters, digits and "." before other code units),
// the proof that no name fits, or undecided when deciding would cost more
// than the bound. A name is an upper-cased file name, as the mask lists
// compare it: code units that upper-casing keeps, and no zero.
#pragma once

#include <cstddef>
#include <vector>

#include "host/analysis/mask_language.h"
#include "params/wide.h"

// One term: names that some mask of masks matches (matched), or that none
// of them matches (!matched). An empty union matches no name.
struct MaskTerm {
    std::vector<const MaskLanguage*> masks;
    bool matched = true;
};

enum class SearchVerdict {
    kFound,      // some name fits; the examples are the first of them
    kNone,       // no name fits, proved
    kUndecided,  // the bound ran out before either was shown
};

struct NameSearchResult {
    SearchVerdict verdict = SearchVerdict::kUndecided;
    std::vector<WString> examples;  // up to the limit asked for; only with kFound
};

// Work bound of one search: states of the masks stepped over one class of
// code units each.
constexpr size_t kNameSearchBudget = 4000000;

// The names for which every term holds; no term at all holds for every
// name, the empty one included. Up to limit examples, the shortest first and,
// among names of one length, the most readable first.
NameSearchResult SearchNames(const std::vector<MaskTerm>& terms, size_t limit,
                             size_t budget = kNameSearchBudget);

// True only when no name matches both masks; a cheap test on their lengths
// and on the code units that their fixed starts and ends allow. False says
// nothing.
bool PlainlyDisjoint(const MaskLanguage& a, const MaskLanguage& b);
