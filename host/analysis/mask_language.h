// What a mask matches, as a language over UTF-16 code units, decided exactly
// as MatchMask answers for file names upper-cased as the mask lists upper-case
// them. For the host tool's analysis of mask lists; the plug-in does not link
// it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "params/wide.h"

// Why a mask matches no file name at all.
enum class MaskDefect {
    kNone,
    kLoneBackslash,  // the mask ends in a "\" with nothing to escape
    kUnclosedSet,    // a "[" whose set never closes
    kEmptySet,       // a set that accepts no code unit
    kNoName,         // no upper-cased file name fits the mask as a whole
};

// One mask, read element by element as the matcher reads it.
class MaskLanguage {
  public:
    // mask: the text as compared, that is already upper-cased.
    explicit MaskLanguage(const WString& mask);

    MaskDefect defect() const { return defect_; }
    // Where the defect lies in the mask (code units from its start).
    size_t defectAt() const { return defectAt_; }
    bool matchesNothing() const { return defect_ != MaskDefect::kNone; }
    // The mask ends in two or more stars: the run needs one more code unit.
    bool endsInStarRun() const { return endsInStarRun_; }
    // Offsets of the backslashes that escape a code unit, in sets included.
    const std::vector<size_t>& escapes() const { return escapes_; }
    // A code unit that the mask names singly: plain or escaped outside a set,
    // or a single member of a set that is not negated.
    struct Literal {
        size_t offset;   // where it stands in the mask
        WChar unit;      // the unit itself
        size_t element;  // the index of its element in elements()
    };
    const std::vector<Literal>& literals() const { return literals_; }
    // Whether the element at index element accepts the code unit.
    bool Accepts(size_t element, WChar unit) const;

    // An interval of points; see PointOf.
    struct Interval {
        uint32_t first;
        uint32_t last;
    };
    // One element: a star, or what one code unit must be.
    struct Element {
        bool star = false;
        std::vector<Interval> accepted;  // sorted, disjoint; for a non-star
    };
    const std::vector<Element>& elements() const { return elements_; }

  private:
    void Read(const WString& mask);
    size_t ReadSet(const WString& mask, size_t open);

    std::vector<Element> elements_;
    MaskDefect defect_ = MaskDefect::kNone;
    size_t defectAt_ = 0;
    bool endsInStarRun_ = false;
    std::vector<size_t> escapes_;
    std::vector<Literal> literals_;
};

enum class Inclusion {
    kIncluded,     // every name the first matches, the second matches too
    kNotIncluded,  // a name tells them apart (see witness)
    kUndecided,    // deciding would cost more than the bound
};

// Work bound of one decision: states visited times the classes of code units.
constexpr size_t kInclusionBudget = 20000;

// Whether every upper-cased file name that inner matches is matched by outer
// as well. On kNotIncluded, witness (when given) is such a name that inner
// matches and outer does not; without one, pairs that plainly differ, or
// that one of a few sample names of inner tells apart, are answered without
// the search over both automata.
Inclusion LanguageIncluded(const MaskLanguage& inner, const MaskLanguage& outer,
                           WString* witness = nullptr, size_t budget = kInclusionBudget);

// Code units are ordered for ranges by RangeKey, under which some units of 256
// and up share a key with one below 256. A point tells them apart and keeps
// every range one interval: the key times two, plus one for a unit of 256 and
// up.
uint32_t PointOf(uint32_t unit);

// The highest point: that of U+FFFF.
constexpr uint32_t kMaxPoint = 0xFFFFu * 2 + 1;

// The code unit at a point; false for a point that no unit has.
bool UnitAt(uint32_t point, uint32_t& unit);

// A unit that an upper-cased file name can hold: not the terminating zero,
// and one that upper-casing leaves as it is.
bool NameUnit(uint32_t unit);

// The first point in [first, last] whose unit an upper-cased name can hold
// (with anyUnit, any unit but zero), or kMaxPoint + 1 when there is none.
uint32_t FirstNamePoint(uint32_t first, uint32_t last, bool anyUnit = false);

// Whether a point lies in one of the intervals.
bool Holds(const std::vector<MaskLanguage::Interval>& intervals, uint32_t point);
