#include "host/analysis/tree_diff.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "host/settings/json.h"
#include "host/settings/settings_export.h"
#include "masks/masklist.h"
#include "platform/utf8.h"

namespace {

struct ReadList {
    std::vector<MaskMatch> members;
    std::vector<std::unique_ptr<MaskLanguage>> languages;  // one per member
};

ReadList ReadListAt(ParamNode* tree, const WString& listPath) {
    ReadList list{ListMasks(tree, listPath), {}};
    for (const MaskMatch& member : list.members)
        list.languages.push_back(std::make_unique<MaskLanguage>(member.compared));
    return list;
}

// The changes that the members of from decide: names that a member of from
// decides there, and that no member of other matches.
void ChangesDecidedBy(const ReadList& from, const ReadList& other, const WString& listPath,
                      ListChange shape, size_t limit, size_t budget,
                      std::vector<ListChange>& changes) {
    std::unordered_set<WString> otherMasks;
    for (const MaskMatch& member : other.members) otherMasks.insert(member.compared);
    std::unordered_set<WString> earlierMasks;
    MaskTerm others{{}, false};
    for (const auto& language : other.languages) others.masks.push_back(language.get());
    for (size_t i = 0; i < from.members.size(); ++i) {
        const MaskMatch& member = from.members[i];
        // The same mask in the other list, or earlier in this one, leaves
        // this member no name to decide differently.
        const bool seen = !earlierMasks.insert(member.compared).second;
        if (seen || otherMasks.count(member.compared)) continue;
        MaskTerm earlier{{}, false};
        for (size_t j = 0; j < i; ++j) earlier.masks.push_back(from.languages[j].get());
        const NameSearchResult found = SearchNames(
            {MaskTerm{{from.languages[i].get()}, true}, earlier, others}, limit, budget);
        if (found.verdict == SearchVerdict::kNone) continue;
        ListChange change = shape;
        change.member = member;
        change.memberPath = listPath + WTXT("\\") + member.member;
        change.verdict = found.verdict;
        change.examples = found.examples;
        changes.push_back(std::move(change));
    }
}

ShownValue Shown(const Json* value) {
    if (!value) return {};
    return {true, value->dump(-1, ' ', false, Json::error_handler_t::strict)};
}

// A tagged integer is one value, though written as an object.
bool Container(const Json& value) {
    if (value.is_array()) return true;
    if (!value.is_object()) return false;
    return !(value.size() == 1 && (value.contains("$int64") || value.contains("$kind5")));
}

WString Joined(const WString& path, const std::string& name) {
    const WString wide = FromUtf8Lossy(name);
    return path.empty() ? wide : path + WTXT("\\") + wide;
}

// The members of one container in both trees, by name (an array's by
// index): old order first, then what only the new one holds.
template <class Visit>
void Pair(const Json& before, const Json& after, Visit&& visit) {
    if (before.is_array() != after.is_array()) return;
    if (before.is_array()) {
        for (size_t i = 0; i < before.size() || i < after.size(); ++i)
            visit(std::to_string(i), i < before.size() ? &before[i] : nullptr,
                  i < after.size() ? &after[i] : nullptr);
        return;
    }
    for (auto it = before.begin(); it != before.end(); ++it) {
        const auto there = after.find(it.key());
        visit(it.key(), &it.value(), there == after.end() ? nullptr : &there.value());
    }
    for (auto it = after.begin(); it != after.end(); ++it)
        if (before.find(it.key()) == before.end()) visit(it.key(), nullptr, &it.value());
}

void CompareMembers(const WString& path, const Json& before, const Json& after,
                    std::vector<MemberChange>& changes) {
    Pair(before, after, [&](const std::string& name, const Json* old, const Json* now) {
        const WString at = Joined(path, name);
        if (!old) {
            changes.push_back({MemberChange::kAdded, at, {}, Shown(now)});
        } else if (!now) {
            changes.push_back({MemberChange::kRemoved, at, Shown(old), {}});
        } else if (Container(*old) && Container(*now) && old->is_array() == now->is_array()) {
            CompareMembers(at, *old, *now, changes);
        } else if (*old != *now || old->type() != now->type()) {
            changes.push_back({MemberChange::kChanged, at, Shown(old), Shown(now)});
        }
    });
}

// The paths of the values a settings callback can answer from (all but
// nodes and arrays), outside the two mask lists, with their values.
void Leaves(const WString& path, const Json& container,
            std::vector<std::pair<WString, const Json*>>& leaves) {
    if (path == IncludeListPath() || path == ExcludeListPath()) return;
    Pair(container, container.is_array() ? Json::array() : Json::object(),
         [&](const std::string& name, const Json* value, const Json*) {
             const WString at = Joined(path, name);
             if (Container(*value))
                 Leaves(at, *value, leaves);
             else
                 leaves.emplace_back(at, value);
         });
}

// The setting names that reach a path: "ROOT\" and the path for the top of
// the tree, and for a path inside a filter section also the section and
// the rest.
std::vector<WString> NamesReaching(const WString& path) {
    std::vector<WString> names{WString(WTXT("ROOT\\")) + path};
    const WString filterList = WTXT("FILTER_LIST\\");
    if (path.compare(0, filterList.size(), filterList) == 0) {
        const WString rest = path.substr(filterList.size());
        if (rest.find(WChar('\\')) != WString::npos) names.push_back(rest);
    }
    return names;
}

// What every settings callback answers from the value at path: where each
// answer comes from, and the value when one does come from the tree.
std::string Answers(ParamNode* tree, const WString& path, const Json* value) {
    std::string answers;
    bool fromTree = false;
    for (const WString& name : NamesReaching(path))
        for (ValueKind kind : {VK_STRING, VK_INT, VK_BOOL}) {
            const SettingTrace trace = TraceSetting(tree, name, kind);
            answers += static_cast<char>('0' + trace.source);
            fromTree = fromTree || trace.source == SettingTrace::kTree;
        }
    if (fromTree && value) answers += Shown(value).json;
    return answers;
}

}  // namespace

std::vector<ListChange> CompareMaskLists(ParamNode* oldTree, ParamNode* newTree, bool include,
                                         size_t limit, size_t budget) {
    const WString& listPath = include ? IncludeListPath() : ExcludeListPath();
    const ReadList before = ReadListAt(oldTree, listPath);
    const ReadList after = ReadListAt(newTree, listPath);
    std::vector<ListChange> changes;
    ListChange shape;
    shape.include = include;
    shape.added = true;
    ChangesDecidedBy(after, before, listPath, shape, limit, budget, changes);
    shape.added = false;
    ChangesDecidedBy(before, after, listPath, shape, limit, budget, changes);
    return changes;
}

TreeChanges CompareTrees(ParamNode* oldTree, ParamNode* newTree) {
    const Json before = ExportSettings(oldTree);
    const Json after = ExportSettings(newTree);
    TreeChanges changes;
    CompareMembers(WString(), before, after, changes.members);

    std::vector<std::pair<WString, const Json*>> oldLeaves;
    std::vector<std::pair<WString, const Json*>> newLeaves;
    Leaves(WString(), before, oldLeaves);
    Leaves(WString(), after, newLeaves);
    const std::unordered_map<WString, const Json*> oldAt(oldLeaves.begin(), oldLeaves.end());
    const std::unordered_map<WString, const Json*> newAt(newLeaves.begin(), newLeaves.end());
    auto at = [](const std::unordered_map<WString, const Json*>& leaves, const WString& path) {
        const auto found = leaves.find(path);
        return found == leaves.end() ? nullptr : found->second;
    };
    std::unordered_set<WString> seen;
    for (const auto* leaves : {&oldLeaves, &newLeaves})
        for (const auto& leaf : *leaves) {
            const WString& path = leaf.first;
            if (!seen.insert(path).second) continue;
            const Json* old = at(oldAt, path);
            const Json* now = at(newAt, path);
            if (Answers(oldTree, path, old) != Answers(newTree, path, now))
                changes.settings.push_back({path, Shown(old), Shown(now)});
        }
    return changes;
}
