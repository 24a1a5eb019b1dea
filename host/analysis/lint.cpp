#include "host/analysis/lint.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <utility>

#include "host/analysis/mask_language.h"
#include "host/plugin/plugin_rules.h"
#include "masks/masklist.h"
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
             const WString& at) {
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
    if (mask.stored.find(WTXT(';')) != WString::npos)
        reporter.Add(Severity::kNote, "mask-semicolon", mask.path,
                     MaskSubject(mask) +
                         " holds \";\", which the joined mask text does not escape: a host "
                         "splitting that text at \";\" sees two masks");
}

// Duplicates and shadowing within one list.
void CheckMaskPairs(Reporter& reporter, const std::vector<Mask>& masks,
                    const std::vector<MaskLanguage>& languages) {
    std::map<WString, size_t> firstWithText;
    std::vector<bool> duplicate(masks.size(), false);
    for (size_t i = 0; i < masks.size(); ++i) {
        const auto [earlier, isNew] = firstWithText.emplace(masks[i].compared, i);
        if (isNew) continue;
        duplicate[i] = true;
        reporter.Add(Severity::kWarning, "mask-duplicate", masks[i].path,
                     MaskSubject(masks[i]) + " is the same after upper-casing as " +
                         MaskSubject(masks[earlier->second]) + ": it changes no answer");
    }
    for (size_t b = 0; b < masks.size(); ++b) {
        if (duplicate[b] || languages[b].matchesNothing()) continue;
        for (size_t a = 0; a < masks.size(); ++a) {
            if (a == b || duplicate[a] || languages[a].matchesNothing() ||
                masks[a].compared == masks[b].compared)
                continue;
            if (LanguageIncluded(languages[b], languages[a]) != Inclusion::kIncluded) continue;
            // Of two masks that match the same names, the later one is reported.
            if (a > b && LanguageIncluded(languages[a], languages[b]) == Inclusion::kIncluded)
                continue;
            reporter.Add(Severity::kWarning, "mask-shadowed", masks[b].path,
                         "every name that " + MaskSubject(masks[b]) + " matches is matched by " +
                             MaskSubject(masks[a]) + " too: it changes no answer");
            break;
        }
    }
}

// The checks of the two lists, for a tree of settings or of an update.
void CheckLists(Reporter& reporter, ParamNode* top) {
    for (const WString* which : {&IncludeListPath(), &ExcludeListPath()}) {
        const WString& listPath = *which;
        const bool include = which == &IncludeListPath();
        const char* listWord = include ? "include list" : "exclude list";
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
        ParamNode* list = AsNode(value.Get());
        if (!list) {
            reporter.Add(Severity::kError, "list-not-a-node", listPath,
                         Shown(listPath) + " holds " + KindPhrase(value->GetKind()) +
                             ", not a node: the plug-in treats it as no " + listWord + ", so " +
                             effect + "; write the masks as the members of an object, as " +
                             "{\"Program\": \"*.exe\"}");
            continue;
        }
        std::vector<Mask> masks;
        for (const WString& name : Names(list)) {
            QxRef<ParamValue> member = Member(list, name);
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
            masks.push_back(std::move(mask));
        }
        std::vector<MaskLanguage> languages;
        for (const Mask& mask : masks) {
            languages.emplace_back(mask.compared);
            CheckMask(reporter, mask, languages.back());
        }
        CheckMaskPairs(reporter, masks, languages);
    }
    ParamHelper helper(top);
    const size_t joined = JoinMaskLists(helper).size();
    if (joined > kJoinedTextLimit)
        reporter.Add(Severity::kNote, "joined-text-long", WString(),
                     "the joined mask text is " + std::to_string(joined) +
                         " code units long, more than 2,047: a host built for that limit may "
                         "cut it");
}

// --- Settings beside the lists ----------------------------------------------

void CheckFilterSwitch(Reporter& reporter, ParamNode* top) {
    QxRef<ParamValue> value = Member(top, kFilterSwitch);
    if (!value || value->GetKind() == VK_BOOL) return;
    std::string held = KindPhrase(value->GetKind());
    bool meantOff = false;
    if (value->GetKind() == VK_INT) {
        const int32_t number = static_cast<IntValue*>(value.Get())->GetValue();
        held = std::to_string(number) + ", " + held;
        meantOff = number == 0;
    } else if (value->GetKind() == VK_STRING) {
        WString text = static_cast<StringValue*>(value.Get())->GetValue();
        held = Quoted(text) + ", " + held;
        WideUpper(text);
        meantOff =
            text == WTXT("FALSE") || text == WTXT("0") || text == WTXT("OFF") || text == WTXT("NO");
    }
    reporter.Add(Severity::kError, "switch-not-bool", kFilterSwitchPath,
                 std::string("UseAVFilter holds ") + held +
                     ", not a boolean: the filter query answers \"on\" whatever it holds; write " +
                     (meantOff ? "false to switch the filter off" : "true or false"),
                 kFilterSwitch);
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

std::vector<Finding> LintSettings(const LintedTree& settings) {
    Reporter reporter(settings);
    CheckFilterSwitch(reporter, settings.tree);
    CheckLists(reporter, settings.tree);
    CheckSentinels(reporter, settings.tree);
    return reporter.Take();
}

std::vector<Finding> LintUpdate(const LintedTree& update) {
    Reporter reporter(update);
    const UpdateVerdict verdict = JudgeUpdate(update.tree);
    if (!verdict.applied) {
        std::string message = verdict.reason +
                              ": the plug-in ignores the whole update; it applies one only when "
                              "QXMT_SE_TIME_LIMIT is a nonzero 32-bit integer";
        WString at = kTimeLimit;
        // An absent time limit may be there in another spelling.
        if (!Member(update.tree, kTimeLimit))
            for (const WString& name : Names(update.tree))
                if (const char* how = NearMiss(name, kTimeLimit)) {
                    message += "; did you mean " + Quoted(name) + " (" + how + ")?";
                    at = name;
                    break;
                }
        reporter.Add(Severity::kError, "update-ignored", kTimeLimitPath, message, at);
    }
    CheckLists(reporter, update.tree);
    return reporter.Take();
}

namespace {

const char* SeverityName(Severity severity) {
    switch (severity) {
        case Severity::kNote:
            return "note";
        case Severity::kWarning:
            return "warning";
        case Severity::kError:
            return "error";
    }
    return "error";
}

}  // namespace

std::string FindingText(const Finding& finding) {
    std::string where = finding.file;
    if (finding.line != 0)
        where += ":" + std::to_string(finding.line) + ":" + std::to_string(finding.column);
    return where + ": " + SeverityName(finding.severity) + ": " + finding.message + " [" +
           finding.code + "]";
}

void WriteFindingJson(const Finding& finding, JsonWriter& out) {
    out.BeginObject();
    out.Key("severity").String(SeverityName(finding.severity));
    out.Key("code").String(finding.code);
    out.Key("path").String(ToUtf8(finding.path));
    out.Key("message").String(finding.message);
    out.Key("file").String(ValidUtf8(finding.file));
    if (finding.line != 0) {
        out.Key("line").Int(static_cast<int64_t>(finding.line));
        out.Key("column").Int(static_cast<int64_t>(finding.column));
    }
    out.EndObject();
}
