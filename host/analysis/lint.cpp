#include "host/analysis/lint.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "host/analysis/mask_language.h"
#include "host/analysis/name_search.h"
#include "host/plugin/plugin_rules.h"
#include "masks/masklist.h"
#include "masks/matcher.h"
#include "module/global.h"
#include "params/paramhelper.h"
#include "params/qxref.h"
#include "platform/letter_case.h"
#include "platform/utf8.h"
#include "platform/wide_runtime.h"

namespace {

// The joined mask text of a host built for the fixed buffer holds this many
// code units.
constexpr size_t kJoinedTextLimit = 2047;

// A text for a message: UTF-8, on one line, in double quotes.
std::string Quoted(const WString& text) {
    return "\"" + EscapeText(ToUtf8(text), Escapes::kLineBreaks) + "\"";
}

std::string Shown(const WString& path) {
    return EscapeText(ToUtf8(path), Escapes::kLineBreaks);
}

WString Join(const WString& container, const WString& name) {
    return container.empty() ? name : container + WTXT('\\') + name;
}

// The names a path is made of, as FILTER_LIST, AV_FILTER and a list's name.
std::vector<WString> Components(const WString& path) {
    std::vector<WString> components;
    for (size_t start = 0;;) {
        const size_t end = path.find(WTXT('\\'), start);
        components.push_back(path.substr(start, end - start));
        if (end == WString::npos) return components;
        start = end + 1;
    }
}

// The node that holds the filter sections, FILTER_LIST.
WString FilterListName() {
    return Components(IncludeListPath()).front();
}

// The member of node by that name, or null.
QxRef<ParamValue> Member(ParamNode* node, const WString& name) {
    QxRef<ParamValue> value;
    if (!node->TryGetValue(name.c_str(), value.Out())) value.Reset();
    return value;
}

ParamNode* AsNode(ParamValue* value) {
    if (!value || value->GetKind() != VK_NODE) return nullptr;
    return static_cast<NodeValue*>(value)->GetValue();
}

std::vector<WString> Names(ParamNode* node) {
    std::vector<WString> names;
    node->GetNames(names);
    return names;
}

// Collects findings with the position of the member they are about.
class Reporter {
  public:
    explicit Reporter(const LintedTree& tree) : tree_(tree) {}

    void Add(Severity severity, const char* code, const WString& path, std::string message,
             const WString& at, const WString& related = WString()) {
        Finding finding;
        finding.severity = severity;
        finding.code = code;
        finding.path = path;
        finding.message = std::move(message);
        finding.file = tree_.file;
        if (const SettingsLocation* where = tree_.locations ? tree_.locations->Find(at) : nullptr) {
            finding.line = where->line;
            finding.column = where->column;
        }
        finding.relatedPath = related;
        if (const SettingsLocation* where =
                related.empty() || !tree_.locations ? nullptr : tree_.locations->Find(related)) {
            finding.relatedLine = where->line;
            finding.relatedColumn = where->column;
        }
        findings_.push_back(std::move(finding));
    }
    void Add(Severity severity, const char* code, const WString& path, std::string message) {
        Add(severity, code, path, std::move(message), path);
    }

    std::vector<Finding> Take() {
        // Findings with a position first, in the order of the file.
        auto key = [](const Finding& f) {
            return std::make_pair(f.line == 0 ? std::numeric_limits<size_t>::max() : f.line,
                                  f.column);
        };
        std::stable_sort(findings_.begin(), findings_.end(),
                         [&](const Finding& a, const Finding& b) { return key(a) < key(b); });
        return std::move(findings_);
    }

  private:
    const LintedTree& tree_;
    std::vector<Finding> findings_;
};

// --- Where the lists are ----------------------------------------------------

// Whether the two names differ by at most two insertions, deletions or
// substitutions of code units.
bool WithinTwoEdits(const WString& a, const WString& b) {
    if (a.size() > b.size() + 2 || b.size() > a.size() + 2) return false;
    std::vector<size_t> previous(b.size() + 1);
    std::vector<size_t> current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1,
                                   previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(previous, current);
    }
    return previous[b.size()] <= 2;
}

WString Trimmed(const WString& text) {
    const size_t first = text.find_first_not_of(WTXT(" \t"));
    if (first == WString::npos) return WString();
    const size_t last = text.find_last_not_of(WTXT(" \t"));
    return text.substr(first, last - first + 1);
}

// How a member name nearly is the name wanted; null when it is not near.
const char* NearMiss(const WString& name, const WString& wanted) {
    if (name == wanted) return nullptr;
    WString upperName = name;
    WString upperWanted = wanted;
    WideUpper(upperName);
    WideUpper(upperWanted);
    if (upperName == upperWanted) return "the same name in another case";
    if (Trimmed(name) == wanted) return "the name with surrounding blanks";
    if (WithinTwoEdits(name, wanted)) return "a name one or two edits away";
    return nullptr;
}

bool IsListName(const WString& name) {
    return name == Components(IncludeListPath()).back() ||
           name == Components(ExcludeListPath()).back();
}

struct Candidate {
    WString path;
    std::string how;
};

// What the list at listPath was probably meant to be, best first: a path
// that differs from it only by near misses of its components and holds a
// value; the list's name at the top of the tree or in another section; then
// near misses of the first missing component alone.
std::vector<Candidate> NearMisses(ParamNode* top, const WString& listPath) {
    const std::vector<WString> components = Components(listPath);
    const WString& listName = components.back();
    std::vector<Candidate> whole;
    std::vector<Candidate> partial;
    // Depth first over the components, each matched exactly or nearly.
    struct Step {
        ParamNode* node;
        size_t depth;
        WString path;
        std::string how;
    };
    std::vector<Step> pending{{top, 0, WString(), std::string()}};
    while (!pending.empty()) {
        const Step step = std::move(pending.back());
        pending.pop_back();
        const WString& wanted = components[step.depth];
        for (const WString& name : Names(step.node)) {
            const char* how = name == wanted ? "" : NearMiss(name, wanted);
            // The other list is near in spelling, but no near miss.
            if (!how || (*how && step.depth + 1 == components.size() && IsListName(name))) continue;
            const WString path = Join(step.path, name);
            std::string hows = step.how;
            if (*how) hows += (hows.empty() ? "" : ", ") + Quoted(name) + ": " + how;
            if (step.depth + 1 == components.size()) {
                if (!hows.empty()) whole.push_back({path, hows});
                continue;
            }
            QxRef<ParamValue> value = Member(step.node, name);
            if (ParamNode* inner = AsNode(value.Get()))
                pending.push_back({inner, step.depth + 1, path, hows});
            else if (*how)
                partial.push_back({path, hows});
        }
    }
    // The list's own name anywhere but where it belongs.
    std::vector<std::pair<ParamNode*, WString>> nodes{{top, WString()}};
    while (!nodes.empty()) {
        auto [container, path] = nodes.back();
        nodes.pop_back();
        for (const WString& name : Names(container)) {
            const WString memberPath = Join(path, name);
            QxRef<ParamValue> value = Member(container, name);
            if (name == listName && memberPath != listPath)
                whole.push_back({memberPath, path.empty() ? "the list at the top of the tree"
                                                          : "the list under " + Shown(path)});
            if (ParamNode* inner = AsNode(value.Get())) nodes.emplace_back(inner, memberPath);
        }
    }
    whole.insert(whole.end(), partial.begin(), partial.end());
    return whole;
}

// --- Masks ------------------------------------------------------------------

struct Mask {
    WString name;      // the member's name
    WString path;      // its tree path
    WString stored;    // the text as stored
    WString compared;  // upper-cased, as the plug-in compares it
};

bool IsBlank(WChar unit) {
    return unit == ' ' || unit == '\t';
}

std::string MaskSubject(const Mask& mask) {
    return "mask " + Quoted(mask.stored) + " (member " + Quoted(mask.name) + ")";
}

void CheckLetterCase(Reporter& reporter, const Mask& mask, const MaskLanguage& language) {
    for (const MaskLanguage::Literal& literal : language.literals()) {
        const WChar unit = literal.unit;
        WChar lower = unit;
        WChar upper = unit;
        LetterCases(unit, lower, upper);
        for (WChar other : {lower, upper}) {
            // A set that holds both cases matches names with either.
            if (other == unit || language.Accepts(literal.element, other)) continue;
            WString folded(1, other);
            WideUpper(folded);
            if (folded[0] == unit) continue;  // the plug-in folds names with it
            reporter.Add(
                Severity::kNote, "mask-case", mask.path,
                MaskSubject(mask) + ": names are compared upper-cased, which " +
                    (folded[0] == other
                         ? "leaves " + Quoted(WString(1, other)) + " as it is"
                         : "turns " + Quoted(WString(1, other)) + " into " + Quoted(folded)) +
                    ", so " + Quoted(WString(1, unit)) + " matches only itself, not " +
                    Quoted(WString(1, other)) + "; a name must have exactly that case to match");
            return;
        }
    }
}

// Why the mask (as compared) matches nothing.
std::string DefectText(const WString& mask, const MaskLanguage& language) {
    const std::string column = std::to_string(language.defectAt() + 1);
    switch (language.defect()) {
        case MaskDefect::kLoneBackslash:
            return "it ends in a backslash with nothing to escape; \"\\\\\" matches a "
                   "backslash";
        case MaskDefect::kUnclosedSet:
            return "the set opened by \"[\" at character " + column +
                   " never closes; close it with \"]\", or write \"[[]\" for a \"[\" itself";
        case MaskDefect::kEmptySet:
            return "the set at character " + column + " accepts no code unit" +
                   (mask.compare(language.defectAt(), 2, WTXT("[]")) == 0 ||
                            mask.compare(language.defectAt(), 3, WTXT("[!]")) == 0
                        ? std::string(" (a \"]\" right after \"[\" or \"[!\" closes the set)")
                        : std::string());
        case MaskDefect::kNoName:
        case MaskDefect::kNone:
            break;
    }
    return "no upper-cased file name fits it";
}

// The checks of one mask on its own.
void CheckMask(Reporter& reporter, const Mask& mask, const MaskLanguage& language) {
    if (language.matchesNothing()) {
        reporter.Add(Severity::kError, "mask-never-matches", mask.path,
                     MaskSubject(mask) +
                         " matches no file name at all: " + DefectText(mask.compared, language));
        return;
    }
    if (!language.escapes().empty()) {
        const WChar escaped = mask.stored[language.escapes().front() + 1];
        reporter.Add(Severity::kNote, "mask-backslash", mask.path,
                     MaskSubject(mask) + ": a backslash escapes the next code unit (" +
                         Quoted(WString{WTXT('\\'), escaped}) + " matches " +
                         Quoted(WString(1, escaped)) +
                         " alone); it is no path separator, and \"\\\\\" matches a backslash");
    }
    if (language.endsInStarRun())
        reporter.Add(Severity::kNote, "mask-trailing-stars", mask.path,
                     MaskSubject(mask) +
                         " ends in two or more stars, which need at least one more code unit "
                         "where the first of them stands; one star at the end takes any rest, "
                         "the empty one too");
    if (!mask.stored.empty() && (IsBlank(mask.stored.front()) || IsBlank(mask.stored.back())))
        reporter.Add(Severity::kWarning, "mask-blank", mask.path,
                     MaskSubject(mask) +
                         std::string(IsBlank(mask.stored.front()) ? " starts" : " ends") +
                         " with a blank: it matches only names that " +
                         (IsBlank(mask.stored.front()) ? "start" : "end") +
                         " with one too; the blank is probably not meant");
    CheckLetterCase(reporter, mask, language);
    if (mask.compared == WTXT("*.*"))
        reporter.Add(Severity::kNote, "mask-star-dot-star", mask.path,
                     MaskSubject(mask) +
                         " matches only names that hold a dot (\"README\" is not matched); \"*\" "
                         "matches every name");
    if (mask.stored.find(WTXT(';')) != WString::npos)
        reporter.Add(Severity::kNote, "mask-semicolon", mask.path,
                     MaskSubject(mask) +
                         " holds \";\", which the joined mask text does not escape: a host "
                         "splitting that text at \";\" sees two masks");
}

// One list's masks as the pair analysis sees them.
struct MaskList {
    bool include = true;
    std::vector<Mask> masks;
    std::vector<MaskLanguage> languages;
    std::vector<bool> duplicate;   // the same after upper-casing as an earlier mask
    std::vector<bool> matchesAll;  // every name of at least one code unit
    std::vector<bool> shadowed;    // reported as shadowed by one other mask

    const char* Word() const { return include ? "include list" : "exclude list"; }
    // A mask that pairs are worth comparing with.
    bool Paired(size_t i) const { return !duplicate[i] && !languages[i].matchesNothing(); }
};

// The work of the mask analysis of one tree, within a total bound, and what
// it could not decide: a pair too costly on its own, or every decision once
// the total is spent.
class PairWork {
  public:
    PairWork(const LintOptions& options)
        : left_(options.workBound), allPairs_(options.allPairs), bound_(options.workBound) {}

    bool allPairs() const { return allPairs_; }
    bool exhausted() const { return exhausted_; }

    // Runs one decision, decide(budget, spent), with its own bound or what
    // is left of the total when that is less, and takes its work off; once
    // the total is spent, with no work left, so that it is undecided.
    template <class Decide>
    auto Run(Decide&& decide) {
        const size_t budget = exhausted_ ? 0 : std::min(kInclusionBudget, left_);
        size_t spent = 0;
        const auto answer = decide(budget, &spent);
        left_ -= std::min(spent, left_);
        if (left_ == 0) exhausted_ = true;
        return answer;
    }
    // Work done outside the decisions, as listing the candidates of a mask;
    // false when it is more than what is left of the total.
    bool Charge(size_t units) {
        if (units > left_) {
            exhausted_ = true;
            return false;
        }
        left_ -= units;
        return true;
    }

    // What went undecided, for the note at the end.
    size_t undecidedShadowed[2] = {0, 0};  // by list: exclude, include
    size_t undecidedTogether[2] = {0, 0};
    // Masks not searched for a cover: they share names with too many others.
    size_t untriedTogether[2] = {0, 0};
    size_t undecidedAll[2] = {0, 0};
    size_t undecidedOverlap = 0;
    size_t bound() const { return bound_; }

  private:
    size_t left_;
    bool allPairs_;
    size_t bound_;
    bool exhausted_ = false;
};

// The longest start and end of what a mask forces that the index keys by.
constexpr size_t kIndexKeyUnits = 8;

// The masks of a list by what they force at their ends. An outer mask holds
// every name of an inner one only when the units it forces at its start
// begin those the inner one forces there, and the units it forces at its
// end end those the inner one forces there: anything else lets the inner
// mask match a name that the outer one does not. Keyed by the first and last
// kIndexKeyUnits of each, so that an inner mask finds its possible outer
// masks in a few lookups.
class ForcedEndsIndex {
  public:
    explicit ForcedEndsIndex(const MaskList& list) : languages_(&list.languages) {
        for (size_t i = 0; i < list.masks.size(); ++i) {
            if (!list.Paired(i)) continue;
            const MaskLanguage& language = list.languages[i];
            byPrefix_[Start(language.forcedPrefix())][End(language.forcedSuffix())].push_back(i);
        }
    }

    // The masks that may hold every name of inner, in the list's order:
    // those the keys find, less those that plainly cannot. Looking at each
    // mask the keys find costs one unit of work; none when the work is
    // refused.
    std::optional<std::vector<size_t>> Outers(const MaskLanguage& inner, PairWork& work) const {
        std::vector<const std::vector<size_t>*> found;
        size_t count = 0;
        const WString& prefix = inner.forcedPrefix();
        const WString& suffix = inner.forcedSuffix();
        for (size_t start = 0; start <= std::min(prefix.size(), kIndexKeyUnits); ++start) {
            const auto bySuffix = byPrefix_.find(prefix.substr(0, start));
            if (bySuffix == byPrefix_.end()) continue;
            for (size_t end = 0; end <= std::min(suffix.size(), kIndexKeyUnits); ++end) {
                const auto masks = bySuffix->second.find(suffix.substr(suffix.size() - end));
                if (masks == bySuffix->second.end()) continue;
                found.push_back(&masks->second);
                count += masks->second.size();
            }
        }
        if (!work.Charge(count)) return std::nullopt;
        std::vector<size_t> outers;
        for (const std::vector<size_t>* masks : found)
            for (size_t outer : *masks)
                if (!PlainlyNotIncluded(inner, (*languages_)[outer])) outers.push_back(outer);
        std::sort(outers.begin(), outers.end());
        return outers;
    }

  private:
    static WString Start(const WString& forced) { return forced.substr(0, kIndexKeyUnits); }
    static WString End(const WString& forced) {
        return forced.substr(forced.size() - std::min(forced.size(), kIndexKeyUnits));
    }

    const std::vector<MaskLanguage>* languages_;
    std::unordered_map<WString, std::unordered_map<WString, std::vector<size_t>>> byPrefix_;
};

// The masks of a list, in its order, that the analysis compares with each
// mask of another list or of the same one.
std::vector<size_t> AllMasks(const MaskList& list) {
    std::vector<size_t> all;
    for (size_t i = 0; i < list.masks.size(); ++i)
        if (list.Paired(i)) all.push_back(i);
    return all;
}

// Duplicates within one list.
void CheckDuplicates(Reporter& reporter, MaskList& list) {
    std::map<WString, size_t> firstWithText;
    list.duplicate.assign(list.masks.size(), false);
    for (size_t i = 0; i < list.masks.size(); ++i) {
        const auto [earlier, isNew] = firstWithText.emplace(list.masks[i].compared, i);
        if (isNew) continue;
        list.duplicate[i] = true;
        const Mask& first = list.masks[earlier->second];
        reporter.Add(Severity::kWarning, "mask-duplicate", list.masks[i].path,
                     MaskSubject(list.masks[i]) + " is the same after upper-casing as " +
                         MaskSubject(first) + ": it changes no answer",
                     list.masks[i].path, first.path);
    }
}

// Masks that match every name: all of them pass the list.
void CheckMatchesAll(Reporter& reporter, MaskList& list, PairWork& work) {
    list.matchesAll.assign(list.masks.size(), false);
    for (size_t i = 0; i < list.masks.size(); ++i) {
        if (!list.Paired(i)) continue;
        const Inclusion every = work.Run([&](size_t budget, size_t* spent) {
            return EveryNameIncluded(list.languages[i], nullptr, budget, spent);
        });
        if (every == Inclusion::kUndecided) ++work.undecidedAll[list.include];
        if (every != Inclusion::kIncluded) continue;
        list.matchesAll[i] = true;
        const Mask& mask = list.masks[i];
        if (list.include)
            reporter.Add(Severity::kNote, "mask-includes-all", mask.path,
                         MaskSubject(mask) +
                             " matches every file name: every name is included, and the other "
                             "masks of the include list change no answer");
        else
            reporter.Add(Severity::kWarning, "mask-excludes-all", mask.path,
                         MaskSubject(mask) +
                             " matches every file name: every name is excluded, so no mail "
                             "attachment is scanned");
    }
}

// Shadowing within one list: a mask all of whose names an earlier or later
// mask matches changes no answer.
void CheckShadowed(Reporter& reporter, MaskList& list, PairWork& work) {
    const std::vector<MaskLanguage>& languages = list.languages;
    list.shadowed.assign(list.masks.size(), false);
    std::optional<ForcedEndsIndex> index;
    std::vector<size_t> all;
    if (work.allPairs())
        all = AllMasks(list);
    else
        index.emplace(list);
    for (size_t b = 0; b < list.masks.size(); ++b) {
        if (!list.Paired(b)) continue;
        std::optional<std::vector<size_t>> outers;
        if (index)
            outers = index->Outers(languages[b], work);
        else if (work.Charge(all.size()))
            outers = all;
        if (!outers) {
            ++work.undecidedShadowed[list.include];
            continue;
        }
        bool undecided = false;
        bool shadowed = false;
        for (size_t a : *outers) {
            if (a == b) continue;
            const Inclusion held = work.Run([&](size_t budget, size_t* spent) {
                return LanguageIncluded(languages[b], languages[a], nullptr, budget, spent);
            });
            if (held == Inclusion::kUndecided) undecided = true;
            if (work.exhausted()) break;
            if (held != Inclusion::kIncluded) continue;
            // Of two masks that match the same names, the later one is reported.
            if (a > b && work.Run([&](size_t budget, size_t* spent) {
                    return LanguageIncluded(languages[a], languages[b], nullptr, budget, spent);
                }) == Inclusion::kIncluded)
                continue;
            reporter.Add(Severity::kWarning, "mask-shadowed", list.masks[b].path,
                         "every name that " + MaskSubject(list.masks[b]) +
                             " matches is matched by " + MaskSubject(list.masks[a]) +
                             " too: it changes no answer",
                         list.masks[b].path, list.masks[a].path);
            shadowed = true;
            list.shadowed[b] = true;
            break;
        }
        if (!shadowed && undecided) ++work.undecidedShadowed[list.include];
    }
}

// Shadowing by several masks together: a mask every name of which other
// masks of its list match between them, though none of them alone, changes
// no answer either. The masks no other finding reports are decided in the
// list's order, each against those still kept, and a mask found covered is
// no longer kept; each finding then names a small set of the masks kept at
// the end, so that removing every mask the findings report as redundant
// changes no answer.
// The masks of a list by what they force at one end, start or end, for the
// masks that may share a name with a given one: those whose forced units
// there begin (at the start) or end (at the end) those it forces, or that
// it forces begin or end theirs. Keyed by up to kIndexKeyUnits of each.
class ForcedEndIndex {
  public:
    ForcedEndIndex(const MaskList& list, const std::vector<size_t>& masks, bool start)
        : list_(list), start_(start), all_(masks) {
        for (size_t i : masks) {
            const WString key = Key(Forced(i));
            exact_[key].push_back(i);
            for (size_t n = 1; n <= key.size(); ++n) within_[Part(key, n)].push_back(i);
        }
    }

    // The masks whose forced units at this end agree with those of mask, as
    // the index's lists (the whole list when it forces none there), and
    // how many they hold.
    std::vector<const std::vector<size_t>*> Meeting(size_t mask, size_t& count) const {
        const WString key = Key(Forced(mask));
        if (key.empty()) {
            count = all_.size();
            return {&all_};
        }
        std::vector<const std::vector<size_t>*> meeting;
        count = 0;
        auto add = [&](const auto& map, const WString& part) {
            const auto found = map.find(part);
            if (found == map.end()) return;
            meeting.push_back(&found->second);
            count += found->second.size();
        };
        add(within_, key);  // theirs holds all of mine
        for (size_t n = 0; n < key.size(); ++n) add(exact_, Part(key, n));  // mine holds theirs
        return meeting;
    }
    // Whether what masks a and b force at this end agree.
    bool Agree(size_t a, size_t b) const {
        const WString& x = Forced(a);
        const WString& y = Forced(b);
        const size_t n = std::min(x.size(), y.size());
        return start_ ? x.compare(0, n, y, 0, n) == 0
                      : x.compare(x.size() - n, n, y, y.size() - n, n) == 0;
    }

  private:
    const WString& Forced(size_t i) const {
        return start_ ? list_.languages[i].forcedPrefix() : list_.languages[i].forcedSuffix();
    }
    WString Part(const WString& forced, size_t n) const {
        n = std::min(n, forced.size());
        return start_ ? forced.substr(0, n) : forced.substr(forced.size() - n);
    }
    WString Key(const WString& forced) const { return Part(forced, kIndexKeyUnits); }

    const MaskList& list_;
    bool start_;
    std::vector<size_t> all_;
    std::unordered_map<WString, std::vector<size_t>> exact_;   // by the whole key
    std::unordered_map<WString, std::vector<size_t>> within_;  // by each part of the key
};

// The most masks that the search for a cover of one mask takes together.
constexpr size_t kMostCoverMasks = 64;

class CoverSearch {
  public:
    CoverSearch(const MaskList& list, PairWork& work)
        : list_(list),
          work_(work),
          starts_(list, Initial(list), true),
          ends_(list, Initial(list), false) {
        for (size_t i = 0; i < list.masks.size(); ++i)
            kept_.push_back(list.Paired(i) && !list.shadowed[i] && !list.matchesAll[i]);
    }
    bool Kept(size_t i) const { return kept_[i]; }
    void Keep(size_t i, bool kept) { kept_[i] = kept; }

    // The kept masks other than mask that may share a name with it, in the
    // list's order, or more than kMostCoverMasks of them, not all; none
    // when looking them over is refused.
    std::optional<std::vector<size_t>> Neighbours(size_t mask) {
        size_t startCount = 0;
        size_t endCount = 0;
        const auto byStart = starts_.Meeting(mask, startCount);
        const auto byEnd = ends_.Meeting(mask, endCount);
        const bool startFewer = startCount < endCount;
        if (!work_.Charge(std::min(startCount, endCount))) return std::nullopt;
        std::vector<size_t> near;
        for (const std::vector<size_t>* masks : startFewer ? byStart : byEnd)
            for (size_t i : *masks) {
                if (i == mask || !kept_[i]) continue;
                if (!(startFewer ? ends_ : starts_).Agree(mask, i) ||
                    PlainlyDisjoint(list_.languages[mask], list_.languages[i]))
                    continue;
                near.push_back(i);
                if (near.size() > kMostCoverMasks) return near;
            }
        // The index's lists are each in order; together they need sorting.
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        return near;
    }

    // True when one of the first few names of mask is matched by no mask of
    // cover, tried with the matcher: a quick proof that cover leaves a name
    // out, before the search over the languages of all of them.
    bool PlainlyUncovered(size_t mask, const std::vector<size_t>& cover) {
        const NameSearchResult first = work_.Run([&](size_t budget, size_t* spent) {
            return SearchNames({{{&list_.languages[mask]}, true}}, kQuickNames, budget, spent);
        });
        for (const WString& name : first.examples)
            if (std::none_of(cover.begin(), cover.end(), [&](size_t i) {
                    return MatchMask(name.c_str(), list_.masks[i].compared.c_str()) != 0;
                }))
                return true;
        return false;
    }

    // Whether every name of mask is matched by one of the masks of cover.
    SearchVerdict Uncovered(size_t mask, const std::vector<size_t>& cover) {
        std::vector<MaskTerm> terms{{{&list_.languages[mask]}, true}, {{}, false}};
        for (size_t i : cover) terms[1].masks.push_back(&list_.languages[i]);
        return work_
            .Run([&](size_t budget, size_t* spent) { return SearchNames(terms, 1, budget, spent); })
            .verdict;
    }

  private:
    static constexpr size_t kQuickNames = 2;
    static std::vector<size_t> Initial(const MaskList& list) {
        std::vector<size_t> masks;
        for (size_t i = 0; i < list.masks.size(); ++i)
            if (list.Paired(i) && !list.shadowed[i] && !list.matchesAll[i]) masks.push_back(i);
        return masks;
    }

    const MaskList& list_;
    PairWork& work_;
    ForcedEndIndex starts_;
    ForcedEndIndex ends_;
    std::vector<bool> kept_;
};

void CheckShadowedTogether(Reporter& reporter, const MaskList& list, PairWork& work) {
    CoverSearch search(list, work);
    std::vector<size_t> covered;
    for (size_t m = 0; m < list.masks.size(); ++m) {
        if (!search.Kept(m)) continue;
        if (work.exhausted()) {
            ++work.undecidedTogether[list.include];
            continue;
        }
        const std::optional<std::vector<size_t>> near = search.Neighbours(m);
        // With one neighbour or none the pairwise pass has decided. A mask
        // that shares names with more than kMostCoverMasks others (as
        // every mask does with those forcing nothing at either end) is not
        // tried: the search over so many languages costs more than lint may
        // spend per mask.
        if (near && near->size() < 2) continue;
        if (near && near->size() > kMostCoverMasks) {
            ++work.untriedTogether[list.include];
            continue;
        }
        if (near && search.PlainlyUncovered(m, *near)) continue;
        const SearchVerdict verdict = near ? search.Uncovered(m, *near) : SearchVerdict::kUndecided;
        if (verdict == SearchVerdict::kUndecided) ++work.undecidedTogether[list.include];
        if (verdict != SearchVerdict::kNone) continue;
        covered.push_back(m);
        search.Keep(m, false);
    }
    for (size_t m : covered) {
        // Covered by the masks kept when it was decided, so by those kept
        // now: each mask dropped since is covered by the masks kept after it.
        std::optional<std::vector<size_t>> cover = search.Neighbours(m);
        if (!cover || search.Uncovered(m, *cover) != SearchVerdict::kNone) {
            // Not shown again within the bound: kept, which only widens the
            // cover of the others.
            ++work.undecidedTogether[list.include];
            search.Keep(m, true);
            continue;
        }
        // A small cover: each member that the rest do without is left out.
        for (size_t i = 0; i < cover->size() && cover->size() > 1;) {
            std::vector<size_t> without = *cover;
            without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
            if (search.Uncovered(m, without) == SearchVerdict::kNone)
                *cover = std::move(without);
            else
                ++i;
        }
        // "one of A, B and C"
        std::string others = cover->size() > 1 ? "one of " : "";
        for (size_t i = 0; i < cover->size(); ++i)
            others += (i == 0                   ? ""
                       : i + 1 == cover->size() ? " and "
                                                : ", ") +
                      MaskSubject(list.masks[(*cover)[i]]);
        reporter.Add(Severity::kWarning, "mask-shadowed-together", list.masks[m].path,
                     "every name that " + MaskSubject(list.masks[m]) + " matches is matched by " +
                         others + ": it changes no answer",
                     list.masks[m].path, list.masks[cover->front()].path);
    }
}

// Names that both lists match: per mask of the exclude list, the first mask
// of the include list that shares a name with it. A mask that excludes
// every name has its own finding.
void CheckOverlap(Reporter& reporter, const MaskList& include, const MaskList& exclude,
                  PairWork& work) {
    // Masks of both lists share names only when what they force at their
    // last unit agrees; masks that force none there meet every other.
    std::unordered_map<WChar, std::vector<size_t>> byLastUnit;
    std::vector<size_t> noLastUnit;
    const std::vector<size_t> all = AllMasks(include);
    for (size_t i : all) {
        const WString& suffix = include.languages[i].forcedSuffix();
        (suffix.empty() ? noLastUnit : byLastUnit[suffix.back()]).push_back(i);
    }
    for (size_t e = 0; e < exclude.masks.size(); ++e) {
        if (!exclude.Paired(e) || exclude.matchesAll[e]) continue;
        const MaskLanguage& excluded = exclude.languages[e];
        std::vector<size_t> candidates;
        if (work.allPairs() || excluded.forcedSuffix().empty()) {
            candidates = all;
        } else {
            candidates = noLastUnit;
            const auto found = byLastUnit.find(excluded.forcedSuffix().back());
            if (found != byLastUnit.end())
                candidates.insert(candidates.end(), found->second.begin(), found->second.end());
            std::sort(candidates.begin(), candidates.end());
        }
        if (!work.Charge(candidates.size())) {
            ++work.undecidedOverlap;
            continue;
        }
        bool undecided = false;
        bool shared = false;
        for (size_t i : candidates) {
            WString witness;
            const Overlap overlap = work.Run([&](size_t budget, size_t* spent) {
                return LanguagesOverlap(excluded, include.languages[i], &witness, budget, spent);
            });
            if (overlap == Overlap::kUndecided) undecided = true;
            if (work.exhausted()) break;
            if (overlap != Overlap::kOverlap) continue;
            const Mask& ex = exclude.masks[e];
            const Mask& in = include.masks[i];
            const std::string both =
                ex.compared == in.compared
                    ? MaskSubject(ex) + " of the exclude list is in the include list too, as " +
                          MaskSubject(in) + ": the names it matches, such as " + Quoted(witness) +
                          ","
                    : "names such as " + Quoted(witness) + " are matched by " + MaskSubject(ex) +
                          " of the exclude list and by " + MaskSubject(in) +
                          " of the include list: they";
            reporter.Add(Severity::kNote, "lists-overlap", ex.path,
                         both +
                             " are both included and excluded, and the host decides what "
                             "such a name gets",
                         ex.path, in.path);
            shared = true;
            break;
        }
        if (!shared && undecided) ++work.undecidedOverlap;
    }
}

// The note on what the mask analysis did not decide, when there is any.
void ReportUndecided(Reporter& reporter, const PairWork& work) {
    std::vector<std::string> open;
    // "whether 2 masks of the include list are shadowed by another"
    auto whether = [&open](size_t count, const char* list, const char* one, const char* many,
                           const char* rest) {
        if (count == 0) return;
        open.push_back("whether " + std::to_string(count) + (count == 1 ? " mask" : " masks") +
                       " of the " + list + " " + (count == 1 ? one : many) + rest);
    };
    for (const bool include : {true, false}) {
        const char* list = include ? "include list" : "exclude list";
        whether(work.undecidedShadowed[include], list, "is", "are", " shadowed by another");
        whether(work.undecidedTogether[include], list, "is", "are",
                " shadowed by several others together");
        whether(work.undecidedAll[include], list, "matches", "match", " every file name");
    }
    whether(work.undecidedOverlap, "exclude list", "shares", "share",
            " names with the include list");
    // Masks left untried are named apart, with their own reason.
    std::vector<std::string> untried;
    for (const bool include : {true, false}) {
        const size_t count = work.untriedTogether[include];
        if (count == 0) continue;
        untried.push_back(std::to_string(count) + (count == 1 ? " mask" : " masks") + " of the " +
                          (include ? "include list" : "exclude list"));
    }
    if (open.empty() && untried.empty()) return;
    std::string message;
    if (!open.empty()) {
        message = "the analysis of the masks did not decide ";
        for (size_t i = 0; i < open.size(); ++i)
            message += (i == 0 ? "" : i + 1 == open.size() ? ", nor " : ", ") + open[i];
        message += work.exhausted()
                       ? ": it stopped at its bound of " + std::to_string(work.bound()) +
                             " units of work, and those masks draw no finding of that kind"
                       : ": some of their pairs cost more to compare than the bound of one pair, "
                         "and those masks draw no finding of that kind";
    }
    if (!untried.empty()) {
        message +=
            message.empty() ? "the analysis of the masks did not search " : "; nor did it search ";
        for (size_t i = 0; i < untried.size(); ++i) message += (i == 0 ? "" : " and ") + untried[i];
        message += " for a cover by several others together: each shares names with more than " +
                   std::to_string(kMostCoverMasks) +
                   " others, too many to search together, and draws no finding of that kind";
    }
    reporter.Add(Severity::kNote, "analysis-incomplete", WString(), message);
}

// The checks of the two lists, for a tree of settings or of an update.
void CheckLists(Reporter& reporter, ParamNode* top, const LintOptions& options) {
    MaskList lists[2];
    for (const WString* which : {&IncludeListPath(), &ExcludeListPath()}) {
        const WString& listPath = *which;
        const bool include = which == &IncludeListPath();
        MaskList& list = lists[include ? 0 : 1];
        list.include = include;
        const char* listWord = list.Word();
        const char* effect = include ? "no file name is included" : "no file name is excluded";
        // The list's value as the plug-in's path resolution finds it.
        const QxRef<ParamValue> value = ValueAtPath(top, listPath);
        if (!value) {
            std::string message = "no node at " + Shown(listPath) + ": the plug-in reads no " +
                                  listWord + ", so " + effect;
            const std::vector<Candidate> candidates = NearMisses(top, listPath);
            WString at;
            if (!candidates.empty()) {
                message += "; did you mean " + Quoted(candidates.front().path) + " (" +
                           candidates.front().how + ")?";
                at = candidates.front().path;
            }
            reporter.Add(Severity::kWarning, "list-missing", listPath, message, at);
            continue;
        }
        ParamNode* node = AsNode(value.Get());
        if (!node) {
            reporter.Add(Severity::kError, "list-not-a-node", listPath,
                         Shown(listPath) + " holds " + KindPhrase(value->GetKind()) +
                             ", not a node: the plug-in treats it as no " + listWord + ", so " +
                             effect + "; write the masks as the members of an object, as " +
                             "{\"Program\": \"*.exe\"}");
            continue;
        }
        for (const WString& name : Names(node)) {
            QxRef<ParamValue> member = Member(node, name);
            const WString path = Join(listPath, name);
            const ValueKind kind = member->GetKind();
            if (kind != VK_STRING) {
                reporter.Add(Severity::kWarning, "member-not-a-mask", path,
                             "member " + Quoted(name) + " of the " + listWord + " is " +
                                 KindPhrase(kind) + ", not a string: the plug-in skips it" +
                                 (kind == VK_ARRAY || kind == VK_NODE
                                      ? "; masks nested in it are not read, each mask needs a "
                                        "member of the list itself"
                                      : ""));
                continue;
            }
            Mask mask{name, path, static_cast<StringValue*>(member.Get())->GetValue(), WString()};
            WideUpperCopy(mask.stored.c_str(), mask.compared);
            list.masks.push_back(std::move(mask));
        }
        for (const Mask& mask : list.masks) {
            list.languages.emplace_back(mask.compared);
            CheckMask(reporter, mask, list.languages.back());
        }
        CheckDuplicates(reporter, list);
    }
    PairWork work(options);
    // What changes most answers first, and the exclude list, usually the
    // shorter, before the include list, so that a bound met on a long list
    // leaves least undecided.
    for (MaskList& list : lists) CheckMatchesAll(reporter, list, work);
    CheckOverlap(reporter, lists[0], lists[1], work);
    CheckShadowed(reporter, lists[1], work);
    CheckShadowed(reporter, lists[0], work);
    CheckShadowedTogether(reporter, lists[1], work);
    CheckShadowedTogether(reporter, lists[0], work);
    ReportUndecided(reporter, work);
    ParamHelper helper(top);
    const size_t joined = JoinMaskLists(helper).size();
    if (joined > kJoinedTextLimit)
        reporter.Add(Severity::kNote, "joined-text-long", WString(),
                     "the joined mask text is " + std::to_string(joined) +
                         " code units long, more than 2,047: a host built for that limit may "
                         "cut it");
}

// --- Settings beside the lists ----------------------------------------------

// A member of the top node that is a near miss of the name wanted, there
// in its stead: its name, and how it is near; none when the name itself is
// there or nothing is near.
struct TopNearMiss {
    WString name;
    const char* how = nullptr;
};
TopNearMiss FindTopNearMiss(ParamNode* top, const WString& wanted) {
    if (!Member(top, wanted))
        for (const WString& name : Names(top))
            if (const char* how = NearMiss(name, wanted)) return {name, how};
    return {};
}

std::string DidYouMean(const TopNearMiss& miss) {
    return "; did you mean " + Quoted(miss.name) + " (" + miss.how + ")?";
}

// What a value says, as "0, kind 3 (32-bit integer)", and, for the switch,
// whether it was probably meant to switch the filter off.
std::string HeldValue(ParamValue* value, bool& meantOff) {
    std::string held = KindPhrase(value->GetKind());
    meantOff = false;
    if (value->GetKind() == VK_BOOL) {
        meantOff = !static_cast<BoolValue*>(value)->GetValue();
        held = std::string(meantOff ? "false" : "true") + ", " + held;
    } else if (value->GetKind() == VK_INT) {
        const int32_t number = static_cast<IntValue*>(value)->GetValue();
        held = std::to_string(number) + ", " + held;
        meantOff = number == 0;
    } else if (value->GetKind() == VK_STRING) {
        WString text = static_cast<StringValue*>(value)->GetValue();
        held = Quoted(text) + ", " + held;
        WideUpper(text);
        meantOff =
            text == WTXT("FALSE") || text == WTXT("0") || text == WTXT("OFF") || text == WTXT("NO");
    }
    return held;
}

void CheckFilterSwitch(Reporter& reporter, ParamNode* top) {
    QxRef<ParamValue> value = Member(top, kFilterSwitch);
    bool meantOff = false;
    if (!value) {
        // The switch in another spelling is not read: the filter stays on.
        const TopNearMiss miss = FindTopNearMiss(top, kFilterSwitch);
        if (!miss.how) return;
        const std::string held = HeldValue(Member(top, miss.name).Get(), meantOff);
        reporter.Add(
            meantOff ? Severity::kError : Severity::kWarning, "switch-misspelt", kFilterSwitch,
            "the tree has no UseAVFilter, and the filter query answers \"on\": " +
                Quoted(miss.name) + " (" + miss.how + "), which holds " + held + ", is not read" +
                (meantOff ? "; name it UseAVFilter to switch the filter off"
                          : "; name it UseAVFilter to have it read"),
            miss.name);
        return;
    }
    if (value->GetKind() == VK_BOOL) return;
    const std::string held = HeldValue(value.Get(), meantOff);
    reporter.Add(Severity::kError, "switch-not-bool", kFilterSwitch,
                 std::string("UseAVFilter holds ") + held +
                     ", not a boolean: the filter query answers \"on\" whatever it holds; write " +
                     (meantOff ? "false to switch the filter off" : "true or false"),
                 kFilterSwitch);
}

const char kUpdateRule[] =
    "it applies one only when QXMT_SE_TIME_LIMIT is a nonzero 32-bit integer";

// The time limit of the settings tree itself matters when the tree is handed
// over as an update: one that is there but unusable, or there in another
// spelling only, makes the plug-in ignore it then.
void CheckTimeLimit(Reporter& reporter, ParamNode* top) {
    const TopNearMiss miss = FindTopNearMiss(top, kTimeLimit);
    if (!Member(top, kTimeLimit) && !miss.how) return;
    const UpdateVerdict verdict = JudgeUpdate(top);
    if (verdict.applied) return;
    reporter.Add(Severity::kNote, "update-would-be-ignored", kTimeLimit,
                 verdict.reason +
                     ": the plug-in ignores this tree when it is handed over as an update; " +
                     kUpdateRule + (miss.how ? DidYouMean(miss) : std::string()),
                 miss.how ? miss.name : WString(kTimeLimit));
}

// The values of the filter sections, nested ones included, that the settings
// callbacks read as absent. Each is traced as the callback reads it, and
// reported only when the setting name reaches that very value: a section
// named ROOT, an empty component or a name holding a backslash cannot. The
// mask lists are left to the mask checks.
void CheckSentinels(Reporter& reporter, ParamNode* top) {
    const WString filterList = FilterListName();
    ParamNode* filters = AsNode(Member(top, filterList).Get());
    if (!filters) return;
    struct Pending {
        QxRef<ParamValue> value;
        WString name;  // the setting name, SECTION\KEY
    };
    std::vector<Pending> pending;
    for (const WString& section : Names(filters)) {
        ParamNode* node = AsNode(Member(filters, section).Get());
        if (!node) continue;
        for (const WString& key : Names(node))
            pending.push_back({Member(node, key), Join(section, key)});
    }
    // In the order of the tree, so that findings without a position keep it.
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        const Pending item = std::move(pending.back());
        pending.pop_back();
        ParamValue* value = item.value.Get();
        const WString path = Join(filterList, item.name);
        if (path == IncludeListPath() || path == ExcludeListPath()) continue;
        if (ParamNode* inner = AsNode(value)) {
            const std::vector<WString> names = Names(inner);
            for (auto name = names.rbegin(); name != names.rend(); ++name)
                pending.push_back({Member(inner, *name), Join(item.name, *name)});
            continue;
        }
        if (value->GetKind() == VK_ARRAY) {
            auto* array = static_cast<ParamArray*>(value);
            for (int32_t index = array->GetSize(); index-- > 0;) {
                QxRef<ParamValue> element;
                array->GetAt(index, element.Out());
                pending.push_back(
                    {std::move(element), Join(item.name, FromUtf8Lossy(std::to_string(index)))});
            }
            continue;
        }
        std::string held;
        if (value->GetKind() == VK_INT &&
            static_cast<IntValue*>(value)->GetValue() == kIntSentinel) {
            held = "the integer " + std::to_string(kIntSentinel);
        } else if (value->GetKind() == VK_STRING) {
            const WChar* text = static_cast<StringValue*>(value)->GetValue();
            if (!*text)
                held = "an empty string";
            else if (WideEqual(text, kStringSentinel))
                held = "the string \"-NeG\"";
        }
        if (held.empty()) continue;
        const SettingTrace trace =
            TraceSetting(top, item.name, static_cast<ValueKind>(value->GetKind()));
        if (trace.source == SettingTrace::kTree || trace.kind != value->GetKind() ||
            ValueAtPath(top, trace.path).Get() != value)
            continue;
        reporter.Add(Severity::kWarning, "setting-sentinel", trace.path,
                     Shown(trace.path) + " holds " + held +
                         ", which the settings callbacks read as absent: a host reading " +
                         Shown(item.name) + " gets its own default");
    }
}

// --- Settings the schema names --------------------------------------------

// The text after a lead, or nothing when the text is empty.
std::string Clause(const char* lead, const std::string& text) {
    return text.empty() ? text : lead + text;
}

// The settings that lint checks without a schema.
bool CheckedWithoutSchema(const WString& path) {
    return path == kFilterSwitch || path == kTimeLimit || path == IncludeListPath() ||
           path == ExcludeListPath();
}

// The setting name through which a host reads the value at path with the
// settings callbacks: ROOT\KEY at the top, SECTION\KEY in FILTER_LIST; empty
// for a path that no setting name reaches.
WString SettingNameOf(const std::vector<WString>& components) {
    if (components.size() == 1) return WTXT("ROOT\\") + components[0];
    if (components.size() < 3 || components[0] != FilterListName()) return WString();
    WString name = components[1];
    for (size_t i = 2; i < components.size(); ++i) name += WTXT('\\') + components[i];
    return name;
}

// What a host that reads the setting as the schema says gets instead of the
// value stored, as "a host reading ... gets its own default"; empty when
// that is not known.
std::string HostAnswer(ParamNode* top, const std::vector<WString>& components,
                       const std::vector<int32_t>& kinds) {
    const WString name = SettingNameOf(components);
    if (name.empty() || kinds.size() != 1 ||
        (kinds[0] != VK_STRING && kinds[0] != VK_INT && kinds[0] != VK_BOOL))
        return std::string();
    const SettingTrace trace = TraceSetting(top, name, static_cast<ValueKind>(kinds[0]));
    if (trace.source == SettingTrace::kTree) return std::string();
    return "a host reading " + Shown(name) + " through the settings callbacks " +
           (trace.source == SettingTrace::kKept ? "keeps its own string" : "gets its own default");
}

// Settings of the schema that hold another kind, and settings that are
// absent while a member beside them has a name near theirs.
void CheckSchema(Reporter& reporter, ParamNode* top, const SettingsSchema& schema) {
    for (const SchemaSetting& setting : schema.settings) {
        if (CheckedWithoutSchema(setting.path)) continue;
        const std::vector<WString> components = Components(setting.path);
        ParamNode* container = top;
        for (size_t i = 0; container && i + 1 < components.size(); ++i)
            container = AsNode(Member(container, components[i]).Get());
        if (!container) continue;  // the node the setting is in is not there either
        const WString& key = components.back();
        const WString containerPath = setting.path.substr(0, setting.path.size() - key.size());
        const QxRef<ParamValue> value = Member(container, key);
        if (value) {
            const int32_t kind = value->GetKind();
            if (std::find(setting.kinds.begin(), setting.kinds.end(), kind) != setting.kinds.end())
                continue;
            const std::string answer = HostAnswer(top, components, setting.kinds);
            bool meantOff = false;
            const std::string held = kind == VK_BOOL || kind == VK_INT || kind == VK_STRING
                                         ? HeldValue(value.Get(), meantOff)
                                         : KindPhrase(kind);
            reporter.Add(Severity::kWarning, "setting-wrong-kind", setting.path,
                         Shown(setting.path) + " holds " + held + ", where the schema expects " +
                             KindsPhrase(setting.kinds) + Clause(": ", answer));
            continue;
        }
        for (const WString& name : Names(container)) {
            const char* how = NearMiss(name, key);
            // A name the schema knows as a setting of its own is no near miss.
            if (!how || std::any_of(schema.settings.begin(), schema.settings.end(),
                                    [&](const SchemaSetting& other) {
                                        return other.path == containerPath + name;
                                    }))
                continue;
            reporter.Add(Severity::kWarning, "setting-misspelt", setting.path,
                         Shown(setting.path) + " is absent" +
                             Clause(", so ", HostAnswer(top, components, setting.kinds)) +
                             "; did you mean " + Quoted(containerPath + name) + " (" + how +
                             "), which the schema does not name?",
                         containerPath + name);
            break;
        }
    }
}

}  // namespace

bool LintNeedsLocation(const WString& path, const WString& name, size_t depth) {
    // The top, the filter sections and their members; a list's own name
    // wherever it lies; and the members of the two lists. Nested settings
    // of the filter sections go without: keeping the position of every
    // member of a large section would double lint's memory, for findings
    // that are rare there.
    if (depth <= 3 || IsListName(name)) return true;
    if (depth != 4) return false;
    for (const WString* list : {&IncludeListPath(), &ExcludeListPath()})
        if (path.size() > list->size() && path.compare(0, list->size(), *list) == 0 &&
            path[list->size()] == WTXT('\\'))
            return true;
    return false;
}

std::vector<Finding> LintSettings(const LintedTree& settings, const LintOptions& options) {
    Reporter reporter(settings);
    CheckFilterSwitch(reporter, settings.tree);
    CheckTimeLimit(reporter, settings.tree);
    CheckLists(reporter, settings.tree, options);
    CheckSentinels(reporter, settings.tree);
    if (options.schema) CheckSchema(reporter, settings.tree, *options.schema);
    return reporter.Take();
}

std::vector<Finding> LintUpdate(const LintedTree& update, const LintOptions& options) {
    Reporter reporter(update);
    const UpdateVerdict verdict = JudgeUpdate(update.tree);
    if (!verdict.applied) {
        // An absent time limit may be there in another spelling.
        const TopNearMiss miss = FindTopNearMiss(update.tree, kTimeLimit);
        reporter.Add(Severity::kError, "update-ignored", kTimeLimit,
                     verdict.reason + ": the plug-in ignores the whole update; " + kUpdateRule +
                         (miss.how ? DidYouMean(miss) : std::string()),
                     miss.how ? miss.name : WString(kTimeLimit));
    }
    CheckLists(reporter, update.tree, options);
    if (options.schema) CheckSchema(reporter, update.tree, *options.schema);
    return reporter.Take();
}
