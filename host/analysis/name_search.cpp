#include "host/analysis/name_search.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <queue>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

constexpr uint32_t kNoState = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kUnknown = kNoState - 1;  // a transition not worked out yet
constexpr uint32_t kFar = std::numeric_limits<uint32_t>::max();

// Steps of the enumeration of examples at most, whatever the limit: it
// follows transitions already worked out, so this only guards against a
// limit far beyond what anyone reads.
constexpr size_t kMaxEnumerationSteps = 200000;

bool StarAt(const MaskLanguage& mask) {
    return std::any_of(mask.elements().begin(), mask.elements().end(),
                       [](const MaskLanguage::Element& e) { return e.star; });
}

size_t ShortestName(const MaskLanguage& mask) {
    return static_cast<size_t>(
        std::count_if(mask.elements().begin(), mask.elements().end(),
                      [](const MaskLanguage::Element& e) { return !e.star; }));
}

bool IntervalsMeet(const std::vector<MaskLanguage::Interval>& a,
                   const std::vector<MaskLanguage::Interval>& b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].last < b[j].first)
            ++i;
        else if (b[j].last < a[i].first)
            ++j;
        else
            return true;
    }
    return false;
}

// How readable a code unit is in an example name: the lower, the better.
uint32_t Readability(uint32_t unit) {
    if (unit >= 'A' && unit <= 'Z') return unit - 'A';
    if (unit >= '0' && unit <= '9') return 26 + unit - '0';
    if (unit == '.') return 36;
    if (unit > ' ' && unit < 0x7F) return 100 + unit;
    if (unit == ' ') return 300;
    return 1000 + unit;
}

// The most readable unit that a name can hold among the points first to
// last, as its point; kMaxPoint + 1 when a name can hold none.
uint32_t ReadablePoint(uint32_t first, uint32_t last) {
    static const std::vector<uint32_t> preferred = [] {
        std::vector<uint32_t> units;
        for (uint32_t u = 0x20; u < 0x7F; ++u) units.push_back(u);
        std::sort(units.begin(), units.end(),
                  [](uint32_t a, uint32_t b) { return Readability(a) < Readability(b); });
        return units;
    }();
    for (uint32_t unit : preferred) {
        const uint32_t point = PointOf(unit);
        if (point >= first && point <= last && NameUnit(unit)) return point;
    }
    return FirstNamePoint(first, last);
}

// The terms as one automaton: the states of every mask of every term side
// by side, stepped together over classes of code units that no element
// tells apart. A state of the whole is the set of the masks' states.
class TermAutomaton {
  public:
    explicit TermAutomaton(const std::vector<MaskTerm>& terms) : termMatched_(terms.size()) {
        std::vector<uint32_t> cuts{1, kMaxPoint + 1};
        for (size_t t = 0; t < terms.size(); ++t) {
            termMatched_[t] = terms[t].matched;
            for (const MaskLanguage* mask : terms[t].masks) {
                const auto& elements = mask->elements();
                for (size_t i = 0; i <= elements.size(); ++i) {
                    const bool star = i < elements.size() && elements[i].star;
                    star_.push_back(star);
                    end_.push_back(i == elements.size());
                    term_.push_back(static_cast<uint32_t>(t));
                    if (i < elements.size())
                        for (const MaskLanguage::Interval& interval : elements[i].accepted) {
                            cuts.push_back(interval.first);
                            cuts.push_back(interval.last + 1);
                        }
                }
                masks_.push_back(mask);
            }
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            const uint32_t point = ReadablePoint(cuts[i], cuts[i + 1] - 1);
            if (point <= kMaxPoint) points_.push_back(point);
        }
        std::sort(points_.begin(), points_.end(), [](uint32_t a, uint32_t b) {
            uint32_t ua = 0;
            uint32_t ub = 0;
            UnitAt(a, ua);
            UnitAt(b, ub);
            return Readability(ua) < Readability(ub);
        });
        const size_t classes = points_.size();
        accepts_.assign(star_.size() * classes, 0);
        uint32_t id = 0;
        for (const MaskLanguage* mask : masks_) {
            for (const MaskLanguage::Element& element : mask->elements()) {
                if (!element.star)
                    for (size_t c = 0; c < classes; ++c)
                        accepts_[id * classes + c] = Holds(element.accepted, points_[c]);
                ++id;
            }
            ++id;  // the end of the mask
        }
    }

    size_t Classes() const { return points_.size(); }
    uint32_t UnitOfClass(size_t c) const {
        uint32_t unit = 0;
        UnitAt(points_[c], unit);
        return unit;
    }

    std::vector<uint32_t> Start() const {
        std::vector<uint32_t> states;
        uint32_t id = 0;
        for (const MaskLanguage* mask : masks_) {
            Enter(id, states);
            id += static_cast<uint32_t>(mask->elements().size() + 1);
        }
        std::sort(states.begin(), states.end());
        return states;
    }

    void Step(const std::vector<uint32_t>& states, size_t c, std::vector<uint32_t>& next) const {
        next.clear();
        const size_t classes = points_.size();
        for (uint32_t id : states) {
            if (star_[id])
                Enter(id, next);  // the star takes the unit and stays
            else if (!end_[id] && accepts_[id * classes + c])
                Enter(id + 1, next);
        }
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
    }

    // Whether some name leads from these states to one that accepts: false
    // when a term that needs a match has no mask left in the running, or a
    // term that forbids one has a mask that now matches whatever follows.
    bool Alive(const std::vector<uint32_t>& states) const {
        std::vector<bool> running(termMatched_.size(), false);
        for (uint32_t id : states) {
            const uint32_t t = term_[id];
            running[t] = true;
            if (!termMatched_[t] && star_[id] && end_[id + 1]) return false;
        }
        for (size_t t = 0; t < termMatched_.size(); ++t)
            if (termMatched_[t] && !running[t]) return false;
        return true;
    }

    bool Accepting(const std::vector<uint32_t>& states) const {
        std::vector<bool> matched(termMatched_.size(), false);
        for (uint32_t id : states)
            if (end_[id]) matched[term_[id]] = true;
        for (size_t t = 0; t < termMatched_.size(); ++t)
            if (matched[t] != termMatched_[t]) return false;
        return true;
    }

  private:
    // Puts state id into states, and the state after it when id is a star,
    // which may take nothing.
    void Enter(uint32_t id, std::vector<uint32_t>& states) const {
        states.push_back(id);
        if (star_[id]) states.push_back(id + 1);
    }

    std::vector<bool> termMatched_;
    std::vector<const MaskLanguage*> masks_;
    std::vector<bool> star_;      // per state: its element is a star
    std::vector<bool> end_;       // per state: the end of its mask
    std::vector<uint32_t> term_;  // per state: the term its mask belongs to
    std::vector<uint32_t> points_;
    std::vector<uint8_t> accepts_;  // per state and class
};

std::string KeyOf(const std::vector<uint32_t>& states) {
    return std::string(reinterpret_cast<const char*>(states.data()),
                       states.size() * sizeof(uint32_t));
}

// The states of the whole automaton found so far, breadth first from the
// start, with the transitions of those already expanded.
struct Exploration {
    std::vector<std::vector<uint32_t>> states;
    std::vector<uint32_t> depth;
    std::vector<bool> accepting;
    std::vector<uint32_t> next;  // per state and class: a state, kNoState or kUnknown
};

// Distances from each state to an accepting one, over the transitions
// worked out so far.
std::vector<uint32_t> DistancesToAccepting(const Exploration& found, size_t classes) {
    const size_t count = found.states.size();
    std::vector<std::vector<uint32_t>> from(count);
    for (size_t s = 0; s < count; ++s)
        for (size_t c = 0; c < classes; ++c) {
            const uint32_t t = found.next[s * classes + c];
            if (t < kUnknown) from[t].push_back(static_cast<uint32_t>(s));
        }
    std::vector<uint32_t> distance(count, kFar);
    std::deque<uint32_t> queue;
    for (size_t s = 0; s < count; ++s)
        if (found.accepting[s]) {
            distance[s] = 0;
            queue.push_back(static_cast<uint32_t>(s));
        }
    while (!queue.empty()) {
        const uint32_t s = queue.front();
        queue.pop_front();
        for (uint32_t before : from[s])
            if (distance[before] == kFar) {
                distance[before] = distance[s] + 1;
                queue.push_back(before);
            }
    }
    return distance;
}

// The first names (as classes) of length up to longest, shortest first and
// in the order of the classes among names of one length. Exact when every
// state reached by fewer than longest code units has been expanded.
std::vector<std::vector<uint16_t>> FirstNames(const Exploration& found, size_t classes,
                                              size_t limit, size_t longest) {
    const std::vector<uint32_t> distance = DistancesToAccepting(found, classes);
    struct Partial {
        size_t bound;  // the length of the shortest name it leads to
        std::vector<uint16_t> name;
        uint32_t state;
    };
    // Popped by bound, then by name: a prefix before its extensions, so
    // that names come out shortest first, then in class order.
    auto later = [](const Partial& a, const Partial& b) {
        if (a.bound != b.bound) return a.bound > b.bound;
        return std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(),
                                            a.name.end());
    };
    std::priority_queue<Partial, std::vector<Partial>, decltype(later)> open(later);
    std::vector<std::vector<uint16_t>> names;
    if (distance[0] == kFar || distance[0] > longest) return names;
    open.push({distance[0], {}, 0});
    for (size_t steps = 0; !open.empty() && names.size() < limit && steps < kMaxEnumerationSteps;
         ++steps) {
        Partial partial = open.top();
        open.pop();
        if (found.accepting[partial.state]) names.push_back(partial.name);
        for (size_t c = 0; c < classes; ++c) {
            const uint32_t t = found.next[partial.state * classes + c];
            if (t >= kUnknown || distance[t] == kFar) continue;
            const size_t bound = partial.name.size() + 1 + distance[t];
            if (bound > longest) continue;
            Partial longer{bound, partial.name, t};
            longer.name.push_back(static_cast<uint16_t>(c));
            open.push(std::move(longer));
        }
    }
    return names;
}

}  // namespace

bool PlainlyDisjoint(const MaskLanguage& a, const MaskLanguage& b) {
    if (a.matchesNothing() || b.matchesNothing()) return true;
    const size_t shortestA = ShortestName(a);
    const size_t shortestB = ShortestName(b);
    const bool starA = StarAt(a);
    const bool starB = StarAt(b);
    if ((!starA && shortestA < shortestB) || (!starB && shortestB < shortestA)) return true;
    const auto& ea = a.elements();
    const auto& eb = b.elements();
    for (size_t i = 0; i < ea.size() && i < eb.size() && !ea[i].star && !eb[i].star; ++i)
        if (!IntervalsMeet(ea[i].accepted, eb[i].accepted)) return true;
    for (size_t i = 1; i <= ea.size() && i <= eb.size(); ++i) {
        const MaskLanguage::Element& x = ea[ea.size() - i];
        const MaskLanguage::Element& y = eb[eb.size() - i];
        if (x.star || y.star) break;
        if (!IntervalsMeet(x.accepted, y.accepted)) return true;
    }
    return false;
}

NameSearchResult SearchNames(const std::vector<MaskTerm>& given, size_t limit, size_t budget) {
    NameSearchResult result;
    // Masks that match nothing change no term; a term that needs a match
    // from an empty union leaves no name.
    std::vector<MaskTerm> terms;
    for (const MaskTerm& term : given) {
        MaskTerm kept{{}, term.matched};
        for (const MaskLanguage* mask : term.masks)
            if (!mask->matchesNothing()) kept.masks.push_back(mask);
        if (kept.masks.empty() && kept.matched) {
            result.verdict = SearchVerdict::kNone;
            return result;
        }
        if (!kept.masks.empty()) terms.push_back(std::move(kept));
    }
    // Every name fits within the smallest union that must match; a mask of
    // another term that plainly shares no name with any of its masks
    // changes no answer there, and is left out.
    const MaskTerm* anchor = nullptr;
    for (const MaskTerm& term : terms)
        if (term.matched && (!anchor || term.masks.size() < anchor->masks.size())) anchor = &term;
    if (anchor) {
        const std::vector<const MaskLanguage*> within = anchor->masks;
        std::vector<MaskTerm> pruned;
        for (const MaskTerm& term : terms) {
            if (&term == anchor) {
                pruned.push_back(term);
                continue;
            }
            MaskTerm kept{{}, term.matched};
            for (const MaskLanguage* mask : term.masks)
                if (!std::all_of(within.begin(), within.end(),
                                 [&](const MaskLanguage* a) { return PlainlyDisjoint(*mask, *a); }))
                    kept.masks.push_back(mask);
            if (kept.masks.empty() && kept.matched) {
                result.verdict = SearchVerdict::kNone;
                return result;
            }
            if (!kept.masks.empty()) pruned.push_back(std::move(kept));
        }
        terms = std::move(pruned);
    }

    const TermAutomaton automaton(terms);
    const size_t classes = automaton.Classes();
    Exploration found;
    std::unordered_map<std::string, uint32_t> index;
    auto add = [&](std::vector<uint32_t> states, uint32_t depth) {
        const auto inserted = index.emplace(KeyOf(states), static_cast<uint32_t>(index.size()));
        if (!inserted.second) return inserted.first->second;
        found.accepting.push_back(automaton.Accepting(states));
        found.states.push_back(std::move(states));
        found.depth.push_back(depth);
        found.next.resize(found.next.size() + classes, kUnknown);
        return inserted.first->second;
    };
    add(automaton.Start(), 0);
    if (!automaton.Alive(found.states[0]) && !found.accepting[0]) {
        result.verdict = SearchVerdict::kNone;
        return result;
    }

    // The names of length up to longest, when enough are there.
    auto examples = [&](size_t longest) {
        for (const std::vector<uint16_t>& name :
             FirstNames(found, classes, std::max<size_t>(limit, 1), longest)) {
            WString text;
            for (uint16_t c : name) text.push_back(static_cast<WChar>(automaton.UnitOfClass(c)));
            result.examples.push_back(std::move(text));
        }
        if (result.examples.size() > limit) result.examples.resize(limit);
    };
    size_t work = 0;
    bool anyAccepting = found.accepting[0];
    std::vector<uint32_t> next;
    for (size_t s = 0; s < found.states.size(); ++s) {
        const uint32_t depth = found.depth[s];
        // Every state nearer the start than this one is expanded: the names
        // up to depth units long are all known.
        if (anyAccepting && (s == 0 || found.depth[s - 1] < depth)) {
            result.examples.clear();
            examples(depth);
            if (result.examples.size() >= limit && (limit > 0 || anyAccepting)) {
                result.verdict = SearchVerdict::kFound;
                return result;
            }
        }
        work += found.states[s].size() * classes + 1;
        if (work > budget) {
            // Past the bound: the names found over what is worked out, when
            // there are any; they need not be the very first.
            result.verdict = SearchVerdict::kUndecided;
            if (!anyAccepting) return result;
            result.examples.clear();
            examples(depth + 1);
            result.verdict = SearchVerdict::kFound;
            return result;
        }
        for (size_t c = 0; c < classes; ++c) {
            automaton.Step(found.states[s], c, next);
            uint32_t target = kNoState;
            const bool accepting = automaton.Accepting(next);
            if (accepting || automaton.Alive(next)) {
                target = add(next, depth + 1);
                anyAccepting = anyAccepting || accepting;
            }
            found.next[s * classes + c] = target;
        }
    }
    // Every state is expanded: the examples are exact at any length.
    result.examples.clear();
    if (anyAccepting) examples(std::numeric_limits<size_t>::max());
    result.verdict = anyAccepting ? SearchVerdict::kFound : SearchVerdict::kNone;
    return result;
}
