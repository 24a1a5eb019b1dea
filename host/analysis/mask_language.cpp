#include "host/analysis/mask_language.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_set>
#include <utility>

#include "masks/matcher.h"
#include "platform/wide_runtime.h"

namespace {

constexpr size_t kNoSet = static_cast<size_t>(-1);

}  // namespace

bool UnitAt(uint32_t point, uint32_t& unit) {
    const uint32_t key = point >> 1;
    if ((point & 1) == 0) {
        unit = key;
        return key < 256;
    }
    unit = ((key & 0xFF) << 8) | (key >> 8);
    return unit >= 256;
}

bool NameUnit(uint32_t unit) {
    // Upper-casing is asked once per code unit, on first use.
    static const std::vector<bool> kept = [] {
        std::vector<bool> table(0x10000, false);
        WString one(1, WChar(0));
        for (uint32_t u = 1; u <= 0xFFFF; ++u) {
            one[0] = static_cast<WChar>(u);
            WideUpper(one);
            table[u] = static_cast<uint16_t>(one[0]) == u;
        }
        return table;
    }();
    return kept[unit & 0xFFFF];
}

uint32_t FirstNamePoint(uint32_t first, uint32_t last, bool anyUnit) {
    for (uint32_t point = first; point <= last; ++point) {
        uint32_t unit = 0;
        if (UnitAt(point, unit) && unit != 0 && (anyUnit || NameUnit(unit))) return point;
    }
    return kMaxPoint + 1;
}

bool Holds(const std::vector<MaskLanguage::Interval>& intervals, uint32_t point) {
    for (const MaskLanguage::Interval& interval : intervals)
        if (interval.first <= point && point <= interval.last) return true;
    return false;
}

namespace {

// Sorted and merged.
std::vector<MaskLanguage::Interval> Normalized(std::vector<MaskLanguage::Interval> intervals) {
    std::sort(intervals.begin(), intervals.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<MaskLanguage::Interval> merged;
    for (const MaskLanguage::Interval& interval : intervals) {
        if (!merged.empty() && interval.first <= merged.back().last + 1)
            merged.back().last = std::max(merged.back().last, interval.last);
        else
            merged.push_back(interval);
    }
    return merged;
}

std::vector<MaskLanguage::Interval> Complement(const std::vector<MaskLanguage::Interval>& set) {
    std::vector<MaskLanguage::Interval> rest;
    uint32_t from = 1;  // point 0 is the end of the text
    for (const MaskLanguage::Interval& interval : set) {
        if (interval.first > from) rest.push_back({from, interval.first - 1});
        from = std::max(from, interval.last + 1);
    }
    if (from <= kMaxPoint) rest.push_back({from, kMaxPoint});
    return rest;
}

MaskLanguage::Element Accepting(std::vector<MaskLanguage::Interval> intervals) {
    MaskLanguage::Element element;
    element.accepted = std::move(intervals);
    return element;
}

}  // namespace

uint32_t PointOf(uint32_t unit) {
    unit &= 0xFFFF;
    return unit < 256 ? unit * 2 : static_cast<uint32_t>(RangeKey(unit)) * 2 + 1;
}

bool MaskLanguage::Accepts(size_t element, WChar unit) const {
    const Element& at = elements_[element];
    return at.star || Holds(at.accepted, PointOf(static_cast<uint16_t>(unit)));
}

MaskLanguage::MaskLanguage(const WString& mask) {
    Read(mask);
    if (defect_ != MaskDefect::kNone) return;
    for (const Element& element : elements_) {
        if (element.star) continue;
        const bool anyName = std::any_of(
            element.accepted.begin(), element.accepted.end(), [](const Interval& interval) {
                return FirstNamePoint(interval.first, interval.last) <= kMaxPoint;
            });
        if (!anyName) {
            defect_ = MaskDefect::kNoName;
            return;
        }
    }
    ReadForced();
}

void MaskLanguage::Read(const WString& mask) {
    const size_t length = mask.size();
    for (size_t i = 0; i < length;) {
        const WChar c = mask[i];
        if (c == '*') {
            const size_t run = i;
            while (i < length && mask[i] == '*') ++i;
            // A run of two or more at the end needs one more code unit; any
            // other run takes any rest, the empty one too.
            if (i == length && i - run >= 2) {
                endsInStarRun_ = true;
                elements_.push_back(Accepting({{1, kMaxPoint}}));
            }
            Element star;
            star.star = true;
            elements_.push_back(star);
            continue;
        }
        if (c == '?') {
            elements_.push_back(Accepting({{1, kMaxPoint}}));
            ++i;
            continue;
        }
        if (c == '[') {
            const size_t end = ReadSet(mask, i);
            if (end == kNoSet) return;
            i = end;
            continue;
        }
        WChar unit = c;
        if (c == '\\') {
            if (i + 1 == length) {
                defect_ = MaskDefect::kLoneBackslash;
                defectAt_ = i;
                return;
            }
            escapes_.push_back(i);
            unit = mask[i + 1];
            ++i;
        }
        literals_.push_back({i, unit, elements_.size()});
        const uint32_t point = PointOf(static_cast<uint16_t>(unit));
        elements_.push_back(Accepting({{point, point}}));
        ++i;
    }
}

// Reads the set whose "[" is at open, as the matcher evaluates it; answers
// the offset after its "]", or kNoSet with the defect set.
size_t MaskLanguage::ReadSet(const WString& mask, size_t open) {
    const size_t length = mask.size();
    size_t at = open + 1;
    const bool negated = at < length && mask[at] == '!';
    if (negated) ++at;
    uint32_t lower = 0x7FFF;  // the lower bound of a range with no single before it
    size_t count = 0;
    std::vector<Interval> listed;
    for (;;) {
        if (at >= length) {
            defect_ = MaskDefect::kUnclosedSet;
            defectAt_ = open;
            return kNoSet;
        }
        uint32_t element = static_cast<uint16_t>(mask[at]);
        if (element == ']') break;
        ++count;
        if (element == '-') {
            if (at + 1 >= length) {  // the set never closes
                at = length;
                continue;
            }
            const uint32_t upper = static_cast<uint16_t>(mask[at + 1]);
            at += 2;
            const uint32_t from = RangeKey(lower);
            const uint32_t to = RangeKey(upper);
            if (from <= to) listed.push_back({from * 2, to * 2 + 1});
            continue;
        }
        if (element == '\\') {
            if (at + 1 >= length) {  // the set never closes
                at = length;
                continue;
            }
            escapes_.push_back(at);
            element = static_cast<uint16_t>(mask[at + 1]);
            ++at;
        }
        if (!negated) literals_.push_back({at, static_cast<WChar>(element), elements_.size()});
        ++at;
        lower = element;
        listed.push_back({PointOf(element), PointOf(element)});
    }
    listed = Normalized(std::move(listed));
    std::vector<Interval> accepted;
    if (!negated)
        accepted = std::move(listed);
    else if (count > 0)
        accepted = Complement(listed);
    const bool anyUnit =
        std::any_of(accepted.begin(), accepted.end(), [](const Interval& interval) {
            return FirstNamePoint(interval.first, interval.last, true) <= kMaxPoint;
        });
    if (!anyUnit) {
        defect_ = MaskDefect::kEmptySet;
        defectAt_ = open;
        return kNoSet;
    }
    elements_.push_back(Accepting(std::move(accepted)));
    return at + 1;
}

namespace {

using StateSet = std::vector<bool>;

// The positions of one mask's elements as the states of an automaton: state
// i has matched the elements before i.
class MaskAutomaton {
  public:
    MaskAutomaton(const MaskLanguage& mask, const std::vector<uint32_t>& classes)
        : elements_(mask.elements()) {
        accepts_.resize(elements_.size());
        for (size_t i = 0; i < elements_.size(); ++i) {
            if (elements_[i].star) continue;
            for (uint32_t point : classes)
                accepts_[i].push_back(Holds(elements_[i].accepted, point));
        }
    }

    StateSet Start() const {
        StateSet start(elements_.size() + 1, false);
        start[0] = true;
        Close(start);
        return start;
    }
    bool Accepting(const StateSet& states) const { return states.back(); }
    bool Empty(const StateSet& states) const {
        return std::none_of(states.begin(), states.end(), [](bool on) { return on; });
    }
    StateSet Step(const StateSet& states, size_t unitClass) const {
        StateSet next(states.size(), false);
        for (size_t i = 0; i < elements_.size(); ++i) {
            if (!states[i]) continue;
            if (elements_[i].star)
                next[i] = true;
            else if (accepts_[i][unitClass])
                next[i + 1] = true;
        }
        Close(next);
        return next;
    }

  private:
    // A star may take nothing: the state before it reaches the one after it.
    void Close(StateSet& states) const {
        for (size_t i = 0; i < elements_.size(); ++i)
            if (states[i] && elements_[i].star) states[i + 1] = true;
    }

    const std::vector<MaskLanguage::Element>& elements_;
    std::vector<std::vector<bool>> accepts_;
};

// The work of one decision, counted against its bound in units of one
// element of a mask met once: each element per class of code units when an
// automaton is built, each element of both masks per class at every pair
// of state sets visited, and likewise for the quick answers.
class Work {
  public:
    // report, when given, receives the work done when the decision ends.
    explicit Work(size_t budget, size_t* report = nullptr) : budget_(budget), report_(report) {}
    ~Work() {
        if (report_) *report_ = spent_;
    }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    // False once the work so far would exceed the bound.
    bool Spend(size_t units) {
        if (exceeded_ || units > budget_ - spent_) {
            exceeded_ = true;
            spent_ = budget_;
            return false;
        }
        spent_ += units;
        return true;
    }

  private:
    size_t budget_;
    size_t* report_;
    size_t spent_ = 0;
    bool exceeded_ = false;
};

// Classes of code units that no element of either mask tells apart, each
// given by the point of one unit an upper-cased name can hold.
std::vector<uint32_t> UnitClasses(const MaskLanguage& a, const MaskLanguage& b) {
    std::vector<uint32_t> cuts{1, kMaxPoint + 1};
    for (const MaskLanguage* mask : {&a, &b})
        for (const MaskLanguage::Element& element : mask->elements())
            for (const MaskLanguage::Interval& interval : element.accepted) {
                cuts.push_back(interval.first);
                cuts.push_back(interval.last + 1);
            }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<uint32_t> classes;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const uint32_t point = FirstNamePoint(cuts[i], cuts[i + 1] - 1);
        if (point <= kMaxPoint) classes.push_back(point);
    }
    return classes;
}

size_t IntervalCount(const MaskLanguage& mask) {
    size_t count = 0;
    for (const MaskLanguage::Element& element : mask.elements()) count += element.accepted.size();
    return count;
}

enum class Search { kFound, kNone, kUndecided };

// Breadth first over the pairs of state sets that the names reach in a and
// in b, for a name that a matches and b matches too (bothMatch) or does not;
// on kFound, witness (when given) is the shortest such name.
Search SearchNames(const MaskLanguage& a, const MaskLanguage& b, bool bothMatch, WString* witness,
                   Work& work) {
    if (!work.Spend(2 * (IntervalCount(a) + IntervalCount(b)) + 2)) return Search::kUndecided;
    const std::vector<uint32_t> classes = UnitClasses(a, b);
    const size_t states = a.elements().size() + b.elements().size() + 2;
    if (!work.Spend(classes.size() * states)) return Search::kUndecided;
    const MaskAutomaton first(a, classes);
    const MaskAutomaton second(b, classes);
    const bool secondMatches = !b.matchesNothing();

    // Each pair remembers how it was reached, so that a witness can be
    // spelled out.
    struct Visit {
        StateSet a;
        StateSet b;
        size_t from;
        size_t unitClass;
    };
    std::vector<Visit> visits;
    // Each pair of state sets once, keyed by one character per state.
    std::unordered_set<std::string> seen;
    std::string key;
    auto add = [&](StateSet inA, StateSet inB, size_t from, size_t unitClass) {
        key.clear();
        for (bool on : inA) key += on ? '1' : '0';
        key += '|';
        for (bool on : inB) key += on ? '1' : '0';
        if (seen.insert(key).second)
            visits.push_back(Visit{std::move(inA), std::move(inB), from, unitClass});
    };
    add(first.Start(), second.Start(), kNoSet, 0);
    for (size_t next = 0; next < visits.size(); ++next) {
        const bool secondAccepts = secondMatches && second.Accepting(visits[next].b);
        if (first.Accepting(visits[next].a) && secondAccepts == bothMatch) {
            if (witness) {
                witness->clear();
                for (size_t at = next; visits[at].from != kNoSet; at = visits[at].from) {
                    uint32_t unit = 0;
                    UnitAt(classes[visits[at].unitClass], unit);
                    witness->push_back(static_cast<WChar>(unit));
                }
                std::reverse(witness->begin(), witness->end());
            }
            return Search::kFound;
        }
        if (!work.Spend(classes.size() * states)) return Search::kUndecided;
        for (size_t c = 0; c < classes.size(); ++c) {
            StateSet inA = first.Step(visits[next].a, c);
            if (first.Empty(inA)) continue;
            StateSet inB = second.Step(visits[next].b, c);
            if (bothMatch && second.Empty(inB)) continue;
            add(std::move(inA), std::move(inB), next, c);
        }
    }
    return Search::kNone;
}

bool StartsWith(const WString& text, const WString& start) {
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

bool EndsWith(const WString& text, const WString& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Names that inner matches, spelled as points: every star takes nothing, or
// one filler unit; every other element takes the filler when it holds it,
// else its first unit that an upper-cased name can hold. The filler is a unit
// that outer's elements other than stars accept as few times as possible, so
// that these names tend to fall outside outer when inner is not included.
std::vector<std::vector<uint32_t>> SampleNames(const MaskLanguage& inner,
                                               const MaskLanguage& outer) {
    uint32_t filler = 0;
    size_t fewest = static_cast<size_t>(-1);
    for (uint32_t point : UnitClasses(inner, outer)) {
        const size_t held = static_cast<size_t>(std::count_if(
            outer.elements().begin(), outer.elements().end(),
            [&](const MaskLanguage::Element& e) { return !e.star && Holds(e.accepted, point); }));
        if (held < fewest) {
            fewest = held;
            filler = point;
        }
    }
    std::vector<std::vector<uint32_t>> names(fewest == static_cast<size_t>(-1) ? 1 : 3);
    for (const MaskLanguage::Element& element : inner.elements()) {
        if (element.star) {
            if (names.size() > 1) names[1].push_back(filler);
            continue;
        }
        uint32_t first = kMaxPoint + 1;
        for (const MaskLanguage::Interval& interval : element.accepted) {
            first = FirstNamePoint(interval.first, interval.last);
            if (first <= kMaxPoint) break;
        }
        const uint32_t chosen = Holds(element.accepted, filler) ? filler : first;
        names[0].push_back(first);
        for (size_t n = 1; n < names.size(); ++n) names[n].push_back(chosen);
    }
    return names;
}

// Whether the mask matches the name given as points.
bool MatchesPoints(const MaskLanguage& mask, const std::vector<uint32_t>& name) {
    const MaskAutomaton automaton(mask, name);
    StateSet states = automaton.Start();
    for (size_t i = 0; i < name.size() && !automaton.Empty(states); ++i)
        states = automaton.Step(states, i);
    return automaton.Accepting(states);
}

// A cheap answer for a pair whose inner matches one of a few sample names
// that outer does not: such a name proves the pair not included. Undecided
// when the samples would cost more than the work left.
Search SampleNameOutside(const MaskLanguage& inner, const MaskLanguage& outer, Work& work) {
    const size_t outerSize = outer.elements().size() + 1;
    const size_t innerSize = inner.elements().size() + 1;
    const size_t intervals = IntervalCount(inner) + IntervalCount(outer) + 2;
    // The filler: every class against outer's elements; each name: built
    // from inner's elements and matched through an automaton of outer.
    if (!work.Spend(2 * intervals * outerSize + 3 * innerSize * outerSize * 3))
        return Search::kUndecided;
    for (const std::vector<uint32_t>& name : SampleNames(inner, outer))
        if (!MatchesPoints(outer, name)) return Search::kFound;
    return Search::kNone;
}

// A decision's answer for what its search came to.
template <class Answer>
Answer Answered(Search search, Answer found, Answer none, Answer undecided) {
    return search == Search::kFound ? found : search == Search::kNone ? none : undecided;
}

// The lengths of the names a mask matches: from its elements other than
// stars, and without an end when it holds a star.
bool LengthsMeet(const MaskLanguage& a, const MaskLanguage& b) {
    const size_t longest = std::max(a.minLength(), b.minLength());
    return (a.hasStar() || a.minLength() >= longest) && (b.hasStar() || b.minLength() >= longest);
}

// Whether an element accepts exactly one code unit that an upper-cased name
// can hold; that unit.
bool ForcedUnit(const MaskLanguage::Element& element, WChar& unit) {
    if (element.star) return false;
    uint32_t found = kMaxPoint + 1;
    for (const MaskLanguage::Interval& interval : element.accepted)
        for (uint32_t from = interval.first; from <= interval.last;) {
            const uint32_t point = FirstNamePoint(from, interval.last);
            if (point > interval.last) break;
            if (found <= kMaxPoint) return false;  // a second unit
            found = point;
            from = point + 1;
        }
    uint32_t at = 0;
    if (found > kMaxPoint || !UnitAt(found, at)) return false;
    unit = static_cast<WChar>(at);
    return true;
}

}  // namespace

bool PlainlyNotIncluded(const MaskLanguage& inner, const MaskLanguage& outer) {
    if (inner.minLength() < outer.minLength()) return true;
    if (!outer.hasStar() && (inner.hasStar() || inner.minLength() != outer.minLength()))
        return true;
    if ((outer.forcedUnits() & ~inner.forcedUnits()) != 0) return true;
    return !StartsWith(inner.forcedPrefix(), outer.forcedPrefix()) ||
           !EndsWith(inner.forcedSuffix(), outer.forcedSuffix());
}

void MaskLanguage::ReadForced() {
    for (const Element& element : elements_) {
        if (element.star)
            hasStar_ = true;
        else
            ++minLength_;
    }
    WChar unit = 0;
    bool atStart = true;
    for (const Element& element : elements_) {
        if (!ForcedUnit(element, unit)) {
            atStart = false;
            continue;
        }
        forcedUnits_ |= ForcedUnitBit(unit);
        if (atStart) forcedPrefix_.push_back(unit);
    }
    for (auto element = elements_.rbegin(); element != elements_.rend(); ++element) {
        if (!ForcedUnit(*element, unit)) break;
        forcedSuffix_.push_back(unit);
    }
    std::reverse(forcedSuffix_.begin(), forcedSuffix_.end());
}

Inclusion LanguageIncluded(const MaskLanguage& inner, const MaskLanguage& outer, WString* witness,
                           size_t budget, size_t* spent) {
    Work work(budget, spent);
    if (inner.matchesNothing()) return Inclusion::kIncluded;
    if (!witness && !outer.matchesNothing()) {
        if (!work.Spend(inner.elements().size() + outer.elements().size() + 1))
            return Inclusion::kUndecided;
        if (PlainlyNotIncluded(inner, outer)) return Inclusion::kNotIncluded;
        switch (SampleNameOutside(inner, outer, work)) {
            case Search::kFound:
                return Inclusion::kNotIncluded;
            case Search::kUndecided:
                return Inclusion::kUndecided;
            case Search::kNone:
                break;
        }
    }
    return Answered(SearchNames(inner, outer, false, witness, work), Inclusion::kNotIncluded,
                    Inclusion::kIncluded, Inclusion::kUndecided);
}

Inclusion EveryNameIncluded(const MaskLanguage& mask, WString* witness, size_t budget,
                            size_t* spent) {
    static const MaskLanguage kEveryName(WTXT("?*"));
    return LanguageIncluded(kEveryName, mask, witness, budget, spent);
}

Overlap LanguagesOverlap(const MaskLanguage& a, const MaskLanguage& b, WString* witness,
                         size_t budget, size_t* spent) {
    Work work(budget, spent);
    if (a.matchesNothing() || b.matchesNothing()) return Overlap::kDisjoint;
    // Names of both start with the units both force at the start, end
    // with those forced at the end, and have a length both allow.
    const bool prefixes = StartsWith(a.forcedPrefix(), b.forcedPrefix()) ||
                          StartsWith(b.forcedPrefix(), a.forcedPrefix());
    const bool suffixes = EndsWith(a.forcedSuffix(), b.forcedSuffix()) ||
                          EndsWith(b.forcedSuffix(), a.forcedSuffix());
    if (!work.Spend(a.elements().size() + b.elements().size() + 1)) return Overlap::kUndecided;
    if (!prefixes || !suffixes || !LengthsMeet(a, b)) return Overlap::kDisjoint;
    return Answered(SearchNames(a, b, true, witness, work), Overlap::kOverlap, Overlap::kDisjoint,
                    Overlap::kUndecided);
}
