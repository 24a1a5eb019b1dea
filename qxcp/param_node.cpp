#include "qxcp/param_node.h"

#include <utility>

#include "params/error_codes.h"
#include "params/qxref.h"
#include "qxcp/deep_copy.h"
#include "qxcp/raise.h"

namespace qxcp {

NodeImpl::~NodeImpl() {
    for (Member& member : members_) member.value->Release();
}

namespace {

// Whether the zero-terminated name equals the member's name, compared where
// it lies: a mismatch ends the comparison without measuring the name first.
bool SameName(const WString& member, const WChar* name) {
    const WChar* units = member.c_str();
    const size_t length = member.size();
    for (size_t i = 0; i < length; ++i) {
        if (units[i] != name[i]) return false;
    }
    return name[length] == 0;
}

// Nodes of up to this many members are searched without their index.
constexpr size_t kScanMembers = 8;

}  // namespace

size_t NodeImpl::Find(const WChar* name) const {
    // A caller that fetches the members in their order, as a walk over
    // GetNames does, finds each just after the previous one without hashing.
    const size_t next = lastFound_ + 1;
    if (next < members_.size() && SameName(members_[next].name, name)) {
        lastFound_ = next;
        return next;
    }
    // In a small node, comparing every name costs less than hashing one.
    if (members_.size() <= kScanMembers) {
        for (size_t i = 0; i < members_.size(); ++i) {
            if (SameName(members_[i].name, name)) {
                lastFound_ = i;
                return i;
            }
        }
        return npos;
    }
    const NameView view(name);
    const auto candidates = index_.equal_range(Hash(view));
    for (auto it = candidates.first; it != candidates.second; ++it) {
        if (members_[it->second].name == view) {
            lastFound_ = it->second;
            return it->second;
        }
    }
    return npos;
}

void NodeImpl::Append(const WChar* name, ParamValue* value) {
    members_.push_back(Member{WString(name), value});
    try {
        index_.emplace(Hash(members_.back().name), members_.size() - 1);
    } catch (...) {
        members_.pop_back();
        throw;
    }
    value->AddRef();
}

void NodeImpl::AddValue(const WChar* name, ParamValue* value) {
    RequireArgument(kNodeNullArgument, name, WTXT("name"));
    RequireArgument(kNodeNullArgument, value, WTXT("value"));
    if (Find(name) != npos) Raise(kAddPresentName, kErrNamePresent, name);
    Append(name, value);
}

void NodeImpl::ReplaceValue(const WChar* name, ParamValue* value) {
    RequireArgument(kNodeNullArgument, name, WTXT("name"));
    RequireArgument(kNodeNullArgument, value, WTXT("value"));
    const size_t position = Find(name);
    if (position == npos) {
        Append(name, value);
        return;
    }
    value->AddRef();
    ParamValue* old = std::exchange(members_[position].value, value);
    old->Release();
}

void NodeImpl::GetValue(const WChar* name, ParamValue** value) {
    if (!TryGetValue(name, value)) Raise(kGetAbsentName, kErrNameAbsent, name);
}

bool NodeImpl::TryGetValue(const WChar* name, ParamValue** value) {
    RequireArgument(kNodeNullArgument, value, WTXT("value"));
    *value = nullptr;
    RequireArgument(kNodeNullArgument, name, WTXT("name"));
    const size_t position = Find(name);
    if (position == npos) return false;
    ParamValue* held = members_[position].value;
    held->AddRef();
    *value = held;
    return true;
}

void NodeImpl::GetNames(std::vector<WString>& names) {
    std::vector<WString> listed;
    listed.reserve(members_.size());
    for (const Member& member : members_) listed.push_back(member.name);
    names.swap(listed);
}

void NodeImpl::Clear() {
    // The members leave the node before they are released, so that nothing a
    // release sets off can see the node half emptied.
    std::vector<Member> taken;
    taken.swap(members_);
    index_.clear();
    for (Member& member : taken) member.value->Release();
}

// The source is first copied whole into a new tree, and only then merged:
// a source that holds this node somewhere below it is copied as it was when
// the call began, and a failure while copying leaves this node unchanged.
// Copying a node into itself would change nothing and is skipped.
void NodeImpl::CopyFrom(ParamNode* source) {
    RequireArgument(kNodeNullArgument, source, WTXT("source"));
    if (source == this) return;
    const QxRef<NodeImpl> copy = CopyNode(source);
    for (const Member& member : copy->members_) ReplaceValue(member.name.c_str(), member.value);
}

}  // namespace qxcp
