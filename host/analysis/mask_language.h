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

    // What every name the mask matches must be, for a mask that matches
    // some: at least minLength() code units, and no more without a star;
    // starting with forcedPrefix() and ending with forcedSuffix(), the code
    // units of the elements at its ends that accept only one unit an
    // upper-cased name can hold. Both are the whole mask when every element
    // is such a one.
    size_t minLength() const { return minLength_; }
    bool hasStar() const { return hasStar_; }
    const WString& forcedPrefix() const { return forcedPrefix_; }
    const WString& forcedSuffix() const { return forcedSuffix_; }
    // The units that elements anywhere in the mask force, as a set of bits,
    // ForcedUnitBit of each: every name the mask matches holds them all.
    uint64_t forcedUnits() const { return forcedUnits_; }

  private:
    void Read(const WString& mask);
    void ReadForced();
    size_t ReadSet(const WString& mask, size_t open);

    std::vector<Element> elements_;
    MaskDefect defect_ = MaskDefect::kNone;
    size_t defectAt_ = 0;
    bool endsInStarRun_ = false;
    std::vector<size_t> escapes_;
    std::vector<Literal> literals_;
    size_t minLength_ = 0;
    bool hasStar_ = false;
    WString forcedPrefix_;
    WString forcedSuffix_;
    uint64_t forcedUnits_ = 0;
};

// The bit of a code unit in MaskLanguage::forcedUnits; units share bits.
inline uint64_t ForcedUnitBit(WChar unit) {
    return uint64_t{1} << (static_cast<uint16_t>(unit) % 64);
}

enum class Inclusion {
    kIncluded,     // every name the first matches, the second matches too
    kNotIncluded,  // a name tells them apart (see witness)
    kUndecided,    // deciding would cost more than the bound
};

// Work bound of one decision, in units of one element of either mask met
// once: per class of code units when the automata are built and at every
// pair of state sets visited, and in the quick answers before them. The
// whole of a decision's work counts, so that its time and memory stay
// within the bound however long the masks are.
constexpr size_t kInclusionBudget = 400000;

// A cheap answer for pairs that cannot be included, exact for masks that
// match some name: inner matches names shorter than any outer matches, or
// longer ones when outer has no star; or, since an element of inner that
// accepts several units can avoid any one of them, names that lack a unit
// outer forces, that do not start with the units outer forces at its start,
// or do not end with those it forces at its end.
bool PlainlyNotIncluded(const MaskLanguage& inner, const MaskLanguage& outer);

// Whether every upper-cased file name that inner matches is matched by outer
// as well. On kNotIncluded, witness (when given) is such a name that inner
// matches and outer does not; without one, pairs that plainly differ, or
// that one of a few sample names of inner tells apart, are answered without
// the search over both automata. spent (when given) receives the work done.
Inclusion LanguageIncluded(const MaskLanguage& inner, const MaskLanguage& outer,
                           WString* witness = nullptr, size_t budget = kInclusionBudget,
                           size_t* spent = nullptr);

// Whether the mask matches every upper-cased file name of at least one code
// unit; on kNotIncluded, witness is a name it does not match.
Inclusion EveryNameIncluded(const MaskLanguage& mask, WString* witness = nullptr,
                            size_t budget = kInclusionBudget, size_t* spent = nullptr);

enum class Overlap {
    kOverlap,    // some name both match (see witness)
    kDisjoint,   // no name matches both
    kUndecided,  // deciding would cost more than the bound
};

// Whether some upper-cased file name matches both masks; on kOverlap,
// witness (when given) is the shortest such name.
Overlap LanguagesOverlap(const MaskLanguage& a, const MaskLanguage& b, WString* witness = nullptr,
                         size_t budget = kInclusionBudget, size_t* spent = nullptr);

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
