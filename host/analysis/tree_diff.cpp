#include "host/analysis/tree_diff.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "host/settings/json_writer.h"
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

ShownValue Shown(ParamValue* value, const WString& path) {
    if (!value) return {};
    ShownValue shown{true, std::string()};
    JsonWriter out(shown.json);
    ExportSettingValue(value, path, out);
    return shown;
}

WString Joined(const WString& path, const WString& name) {
    return path.empty() ? name : path + WTXT("\\") + name;
}

// A node or an array: compared member by member.
bool Container(ParamValue* value) {
    return value->GetKind() == VK_NODE || value->GetKind() == VK_ARRAY;
}

using Members = std::vector<std::pair<WString, QxRef<ParamValue>>>;

// The members of a node by name, each with one reference.
Members NodeMembers(ParamNode* node) {
    Members members;
    std::vector<WString> names;
    node->GetNames(names);
    for (WString& name : names) {
        QxRef<ParamValue> member;
        node->GetValue(name.c_str(), member.Out());
        members.emplace_back(std::move(name), std::move(member));
    }
    return members;
}

// The members of a node, or the elements of an array by index.
Members MembersOf(ParamValue* container) {
    if (container->GetKind() == VK_NODE)
        return NodeMembers(static_cast<NodeValue*>(container)->GetValue());
    Members members;
    auto* array = static_cast<ParamArray*>(container);
    for (int32_t i = 0; i < array->GetSize(); ++i) {
        QxRef<ParamValue> element;
        array->GetAt(i, element.Out());
        members.emplace_back(FromUtf8Lossy(std::to_string(i)), std::move(element));
    }
    return members;
}

// The members of one container in both trees, paired by name: the old
// order first, then what only the new one holds.
template <class Visit>
void Pair(const Members& old, const Members& now, Visit&& visit) {
    std::unordered_map<WString, ParamValue*> nowByName;
    for (const auto& member : now) nowByName.emplace(member.first, member.second.Get());
    std::unordered_set<WString> oldNames;
    for (const auto& member : old) {
        oldNames.insert(member.first);
        const auto there = nowByName.find(member.first);
        visit(member.first, member.second.Get(),
              there == nowByName.end() ? nullptr : there->second);
    }
    for (const auto& member : now)
        if (!oldNames.count(member.first)) visit(member.first, nullptr, member.second.Get());
}

// A member change, built field by field: GCC 12 at -O3 takes a brace-built
// one for a string read before it is made (-Wmaybe-uninitialized).
MemberChange Change(MemberChange::Kind kind, const WString& path, ShownValue before,
                    ShownValue after) {
    MemberChange change;
    change.kind = kind;
    change.path = path;
    change.before = std::move(before);
    change.after = std::move(after);
    return change;
}

void CompareMembers(const WString& path, const Members& before, const Members& after,
                    std::vector<MemberChange>& changes) {
    Pair(before, after, [&](const WString& name, ParamValue* old, ParamValue* now) {
        const WString at = Joined(path, name);
        if (!old) {
            changes.push_back(Change(MemberChange::kAdded, at, ShownValue(), Shown(now, at)));
            return;
        }
        if (!now) {
            changes.push_back(Change(MemberChange::kRemoved, at, Shown(old, at), ShownValue()));
            return;
        }
        if (Container(old) && old->GetKind() == now->GetKind()) {
            CompareMembers(at, MembersOf(old), MembersOf(now), changes);
            return;
        }
        ShownValue was = Shown(old, at);
        ShownValue is = Shown(now, at);
        if (old->GetKind() != now->GetKind() || was.json != is.json)
            changes.push_back(Change(MemberChange::kChanged, at, std::move(was), std::move(is)));
    });
}

// The paths of the values a settings callback can answer from (all but
// nodes and arrays), outside the two mask lists, with their values.
void Leaves(const WString& path, Members members, Members& leaves) {
    if (path == IncludeListPath() || path == ExcludeListPath()) return;
    for (auto& member : members) {
        const WString at = Joined(path, member.first);
        if (Container(member.second.Get()))
            Leaves(at, MembersOf(member.second.Get()), leaves);
        else
            leaves.emplace_back(at, std::move(member.second));
    }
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
std::string Answers(ParamNode* tree, const WString& path, ParamValue* value) {
    std::string answers;
    bool fromTree = false;
    for (const WString& name : NamesReaching(path))
        for (ValueKind kind : {VK_STRING, VK_INT, VK_BOOL}) {
            const SettingTrace trace = TraceSetting(tree, name, kind);
            answers += static_cast<char>('0' + trace.source);
            fromTree = fromTree || trace.source == SettingTrace::kTree;
        }
    if (fromTree && value) answers += Shown(value, path).json;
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
    TreeChanges changes;
    CompareMembers(WString(), NodeMembers(oldTree), NodeMembers(newTree), changes.members);

    Members oldLeaves;
    Members newLeaves;
    Leaves(WString(), NodeMembers(oldTree), oldLeaves);
    Leaves(WString(), NodeMembers(newTree), newLeaves);
    std::unordered_map<WString, ParamValue*> oldAt;
    for (const auto& leaf : oldLeaves) oldAt.emplace(leaf.first, leaf.second.Get());
    std::unordered_map<WString, ParamValue*> newAt;
    for (const auto& leaf : newLeaves) newAt.emplace(leaf.first, leaf.second.Get());
    auto at = [](const std::unordered_map<WString, ParamValue*>& leaves, const WString& path) {
        const auto found = leaves.find(path);
        return found == leaves.end() ? nullptr : found->second;
    };
    std::unordered_set<WString> seen;
    for (const Members* leaves : {&oldLeaves, &newLeaves})
        for (const auto& leaf : *leaves) {
            const WString& path = leaf.first;
            if (!seen.insert(path).second) continue;
            ParamValue* old = at(oldAt, path);
            ParamValue* now = at(newAt, path);
            if (Answers(oldTree, path, old) != Answers(newTree, path, now))
                changes.settings.push_back({path, Shown(old, path), Shown(now, path)});
        }
    return changes;
}
