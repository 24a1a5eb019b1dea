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

}  // namespace

namespace {

bool SingleUnit(const MaskLanguage::Element& element, uint32_t& point) {
    if (element.star || element.accepted.size() != 1 ||
        element.accepted[0].first != element.accepted[0].last)
        return false;
    point = element.accepted[0].first;
    return true;
}

// Whether the element at one end of inner lets its names end (or start)
// otherwise than outer's single code unit there allows.
bool EndsDiffer(const MaskLanguage::Element& inner, const MaskLanguage::Element& outer) {
    uint32_t outerPoint = 0;
    if (!SingleUnit(outer, outerPoint)) return false;
    // A star at inner's end lets its names end in any code unit.
    if (inner.star) return true;
    uint32_t innerPoint = 0;
    return SingleUnit(inner, innerPoint) && innerPoint != outerPoint;
}

// Cheap answers for pairs that cannot be included, exact for masks that
// match some name: inner matches names shorter than any outer matches,
// or longer ones when outer has no star, or names that end or start with
// another code unit than the only one outer allows there.
bool PlainlyNotIncluded(const MaskLanguage& inner, const MaskLanguage& outer) {
    auto shortest = [](const MaskLanguage& mask) {
        return std::count_if(mask.elements().begin(), mask.elements().end(),
                             [](const MaskLanguage::Element& e) { return !e.star; });
    };
    auto hasStar = [](const MaskLanguage& mask) {
        return std::any_of(mask.elements().begin(), mask.elements().end(),
                           [](const MaskLanguage::Element& e) { return e.star; });
    };
    if (shortest(inner) < shortest(outer)) return true;
    if (!hasStar(outer) && (hasStar(inner) || shortest(inner) != shortest(outer))) return true;
    const auto& in = inner.elements();
    const auto& out = outer.elements();
    if (in.empty() || out.empty()) return false;
    return EndsDiffer(in.back(), out.back()) || EndsDiffer(in.front(), out.front());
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
// that outer does not: such a name proves the pair not included.
bool SampleNameOutside(const MaskLanguage& inner, const MaskLanguage& outer) {
    for (const std::vector<uint32_t>& name : SampleNames(inner, outer))
        if (!MatchesPoints(outer, name)) return true;
    return false;
}

}  // namespace

Inclusion LanguageIncluded(const MaskLanguage& inner, const MaskLanguage& outer, WString* witness,
                           size_t budget) {
    if (inner.matchesNothing()) return Inclusion::kIncluded;
    if (!witness && !outer.matchesNothing() &&
        (PlainlyNotIncluded(inner, outer) || SampleNameOutside(inner, outer)))
        return Inclusion::kNotIncluded;
    const std::vector<uint32_t> classes = UnitClasses(inner, outer);
    const MaskAutomaton in(inner, classes);
    const MaskAutomaton out(outer, classes);
    const bool outerMatches = !outer.matchesNothing();

    // Breadth first over pairs of state sets, each pair remembering how it
    // was reached, so that a witness can be spelled out.
    struct Visit {
        StateSet in;
        StateSet out;
        size_t from;
        size_t unitClass;
    };
    std::vector<Visit> visits;
    // Each pair of state sets once, keyed by one character per state.
    std::unordered_set<std::string> seen;
    std::string key;
    auto add = [&](StateSet a, StateSet b, size_t from, size_t unitClass) {
        key.clear();
        for (bool on : a) key += on ? '1' : '0';
        key += '|';
        for (bool on : b) key += on ? '1' : '0';
        if (seen.insert(key).second)
            visits.push_back(Visit{std::move(a), std::move(b), from, unitClass});
    };
    add(in.Start(), out.Start(), kNoSet, 0);
    size_t work = 0;
    for (size_t next = 0; next < visits.size(); ++next) {
        if (in.Accepting(visits[next].in) && !(outerMatches && out.Accepting(visits[next].out))) {
            if (witness) {
                witness->clear();
                for (size_t at = next; visits[at].from != kNoSet; at = visits[at].from) {
                    uint32_t unit = 0;
                    UnitAt(classes[visits[at].unitClass], unit);
                    witness->push_back(static_cast<WChar>(unit));
                }
                std::reverse(witness->begin(), witness->end());
            }
            return Inclusion::kNotIncluded;
        }
        work += classes.size();
        if (work > budget) return Inclusion::kUndecided;
        for (size_t c = 0; c < classes.size(); ++c) {
            StateSet a = in.Step(visits[next].in, c);
            if (in.Empty(a)) continue;
            add(std::move(a), out.Step(visits[next].out, c), next, c);
        }
    }
    return Inclusion::kIncluded;
}
