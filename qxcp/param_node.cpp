#include "qxcp/param_node.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <typeinfo>
#include <utility>

#include "params/error_codes.h"
#include "params/qxref.h"
#include "qxcp/deep_copy.h"
#include "qxcp/qxcp_host.h"
#include "qxcp/raise.h"
#include "qxcp/values.h"

namespace qxcp {

namespace {

// Nodes of up to this many members are searched without an index.
constexpr size_t kScanMembers = 8;

// Tables of more slots than this (512 KB and more) are worth asking ahead
// for: a smaller one stays in the caches while its node is filled.
constexpr size_t kNearSlots = 0x10000;

// FNV-1a over the code units, then a final mix, so that names that differ
// only in their last units still spread over the whole table.
class NameHash {
  public:
    void Add(uint32_t unit) { hash_ = (hash_ ^ unit) * 16777619u; }
    uint32_t Value() const {
        uint32_t h = hash_;
        h ^= h >> 16;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        h *= 0xC2B2AE35u;
        h ^= h >> 16;
        return h;
    }

  private:
    uint32_t hash_ = 2166136261u;
};

uint32_t HashOfName(const WChar* name) {
    NameHash hash;
    for (; *name; ++name) hash.Add(static_cast<uint16_t>(*name));
    return hash.Value();
}

// Room for needed elements, grown by half when it runs out: a node's peak
// is its final size plus the slack and, while it grows, the old buffer
// beside the new one, both smaller than with doubling.
template <class T>
void ReserveFor(std::vector<T>& vector, size_t needed) {
    if (needed <= vector.capacity()) return;
    vector.reserve(std::max(needed, vector.capacity() + vector.capacity() / 2));
}

uint16_t WideUnitAt(const unsigned char* units, size_t i) {
    uint16_t unit;
    std::memcpy(&unit, units + 2 * i, sizeof unit);
    return unit;
}

}  // namespace

NodeImpl::~NodeImpl() {
    for (ParamValue* value : values_) value->Release();
}

inline NodeImpl::Name NodeImpl::NameAt(size_t position) const {
    const size_t start = position == 0 ? 0 : nameEnds_[position - 1] & ~kWideName;
    const uint32_t end = nameEnds_[position];
    const bool wide = (end & kWideName) != 0;
    const size_t bytes = (end & ~kWideName) - start;
    return Name{names_.data() + start, wide ? bytes / 2 : bytes, wide};
}

WString NodeImpl::NameOf(size_t position) const {
    WString name;
    FillName(NameAt(position), name);
    return name;
}

void NodeImpl::FillName(const Name& stored, WString& name) {
    name.resize(stored.length);
    if (stored.length == 0) return;
    WChar* const units = &name[0];
    if (stored.wide) {
        // Stored as the units themselves, two bytes each.
        std::memcpy(units, stored.units, stored.length * sizeof(WChar));
    } else {
        for (size_t i = 0; i < stored.length; ++i) units[i] = stored.units[i];
    }
}

inline bool NodeImpl::HasName(size_t position, const WChar* name) const {
    const Name stored = NameAt(position);
    if (stored.wide) {
        for (size_t i = 0; i < stored.length; ++i) {
            if (WideUnitAt(stored.units, i) != static_cast<uint16_t>(name[i])) return false;
        }
    } else {
        for (size_t i = 0; i < stored.length; ++i) {
            if (stored.units[i] != static_cast<uint16_t>(name[i])) return false;
        }
    }
    return name[stored.length] == 0;
}

size_t NodeImpl::Find(const WChar* name, Miss* miss) const {
    // A caller that fetches the members in their order, as a walk over
    // GetNames does, finds each just after the previous one without hashing.
    const size_t next = lastFound_ + 1;
    if (next < values_.size() && HasName(next, name)) {
        lastFound_ = next;
        return next;
    }
    // In a small node, comparing every name costs less than hashing one.
    if (index_.slots() == 0) {
        for (size_t i = 0; i < values_.size(); ++i) {
            if (HasName(i, name)) {
                lastFound_ = i;
                return i;
            }
        }
        return npos;
    }
    const uint32_t hash = HashOfName(name);
    for (size_t slot = index_.SlotOf(hash);; slot = index_.Next(slot)) {
        const uint32_t entry = index_.At(slot);
        if (entry == 0) {
            if (miss) *miss = Miss{true, hash, slot};
            return npos;
        }
        if (!index_.MayHold(entry, hash)) continue;
        const size_t position = index_.PositionOf(entry);
        if (HasName(position, name)) {
            lastFound_ = position;
            return position;
        }
    }
}

NodeImpl::PositionTable::PositionTable(size_t slots) : slots_(slots) {
    const unsigned entryBits = slots > 0x10000 ? 32 : 16;
    if (entryBits == 32) {
        wide_.assign(slots, 0);
    } else {
        narrow_.assign(slots, 0);
    }
    unsigned slotBits = 0;
    while (slotBits < entryBits && (size_t{1} << slotBits) < slots) ++slotBits;
    const uint64_t entryMask = (uint64_t{1} << entryBits) - 1;
    tagMask_ = static_cast<uint32_t>(entryMask & ~((uint64_t{1} << slotBits) - 1));
}

void NodeImpl::PositionTable::Put(size_t slot, uint32_t hash, size_t position) {
    const uint32_t entry = EntryOf(hash, position);
    if (narrow_.empty()) {
        wide_[slot] = entry;
    } else {
        narrow_[slot] = static_cast<uint16_t>(entry);
    }
}

uint32_t NodeImpl::HashAt(size_t position) const {
    const Name stored = NameAt(position);
    NameHash hash;
    if (stored.wide) {
        for (size_t i = 0; i < stored.length; ++i) hash.Add(WideUnitAt(stored.units, i));
    } else {
        for (size_t i = 0; i < stored.length; ++i) hash.Add(stored.units[i]);
    }
    return hash.Value();
}

// A large table lies far beyond the caches, and each member goes to a slot
// of its own anywhere in it: the slots of the next members are asked for
// from memory while this one is put, so that the waits overlap.
void NodeImpl::Reindex(size_t slots) {
    PositionTable index(slots);
    constexpr size_t kAhead = 16;  // a power of two
    uint32_t ahead[kAhead];
    const size_t count = values_.size();
    // Held here, as the compiler drops a prefetch whose address it would
    // read from the table again after each hashing call.
    const char* const slotBytes = index.bytes();
    const size_t entryBytes = index.entryBytes();
    const size_t mask = slots - 1;
    for (size_t position = 0; position < count + kAhead; ++position) {
        if (position >= kAhead) {
            const size_t placed = position - kAhead;
            index.Insert(ahead[placed % kAhead], placed);
        }
        if (position < count) {
            const uint32_t hash = HashAt(position);
            __builtin_prefetch(slotBytes + (hash & mask) * entryBytes);
            ahead[position % kAhead] = hash;
        }
    }
    index_ = std::move(index);
}

// Positions and name offsets are 32-bit: a node beyond them, which no
// 32-bit process could hold anyway, is refused as memory exhaustion. Every
// step that can fail comes before the node changes, so that a failed append
// leaves the node as it was.
void NodeImpl::Append(const WChar* name, ParamValue* value, Miss miss) {
    size_t length = 0;
    uint16_t units = 0;  // every unit's bits
    for (; name[length]; ++length) units |= static_cast<uint16_t>(name[length]);
    const bool wide = units > 0xFF;
    const size_t bytes = wide ? 2 * length : length;
    constexpr size_t kMost = std::numeric_limits<uint32_t>::max() / 2;
    if (values_.size() >= kMost || names_.size() > kMost - bytes) throw std::bad_alloc();

    const size_t count = values_.size() + 1;
    if (count > kScanMembers && 2 * count > index_.slots()) {
        size_t slots = 32;
        while (slots < 2 * count) slots *= 2;
        Reindex(slots);
        miss.slot = npos;  // a slot of the table that is gone
    }
    ReserveFor(values_, count);
    ReserveFor(nameEnds_, count);
    const size_t nameAt = names_.size();
    ReserveFor(names_, nameAt + bytes);

    if (wide) {
        names_.resize(nameAt + bytes);
        unsigned char* const stored = names_.data() + nameAt;
        for (size_t i = 0; i < length; ++i) {
            const uint16_t unit = static_cast<uint16_t>(name[i]);
            std::memcpy(stored + 2 * i, &unit, sizeof unit);
        }
    } else {
        // Every unit fits a byte; appended as it is read, not first zeroed.
        names_.insert(names_.end(), name, name + length);
    }
    values_.push_back(value);
    nameEnds_.push_back(static_cast<uint32_t>(nameAt + bytes) | (wide ? kWideName : 0));
    if (index_.slots() != 0) {
        const uint32_t hash = miss.hashed ? miss.hash : HashOfName(name);
        if (miss.slot == npos) {
            index_.Insert(hash, count - 1);
        } else {
            index_.Put(miss.slot, hash, count - 1);
        }
    }
    lastFound_ = count - 1;
}

void NodeImpl::AddValue(const WChar* name, ParamValue* value) {
    if (!AddIfAbsent(name, value)) Raise(kAddPresentName, kErrNamePresent, name);
}

bool NodeImpl::AddIfAbsent(const WChar* name, ParamValue* value) {
    RequireArgument(kNodeNullArgument, name, WTXT("name"));
    RequireArgument(kNodeNullArgument, value, WTXT("value"));
    Miss miss;
    if (Find(name, &miss) != npos) return false;
    Append(name, value, miss);
    value->AddRef();
    return true;
}

bool NodeImpl::AddStringIfAbsent(const WChar* name, const WChar* text, size_t length) {
    RequireArgument(kNodeNullArgument, name, WTXT("name"));
    RequireArgument(kNodeNullArgument, text, WTXT("text"));
    Miss miss;
    if (Find(name, &miss) != npos) return false;
    QxRef<StringValueImpl> value(new StringValueImpl(text, length));
    Append(name, value.Get(), miss);
    value.Detach();
    return true;
}

// A reader of one list of millions of members adds each new name at a
// random slot of a table far beyond the caches; asked for as soon as the
// name is read, the slot arrives while the value is read.
const void* NodeImpl::FarSlotOf(const WChar* name) const {
    if (index_.slots() <= kNearSlots) return nullptr;
    return index_.bytes() + index_.SlotOf(HashOfName(name)) * index_.entryBytes();
}

void NodeImpl::ReplaceValue(const WChar* name, ParamValue* value) {
    RequireArgument(kNodeNullArgument, name, WTXT("name"));
    RequireArgument(kNodeNullArgument, value, WTXT("value"));
    Miss miss;
    const size_t position = Find(name, &miss);
    if (position == npos) {
        Append(name, value, miss);
        value->AddRef();
        return;
    }
    value->AddRef();
    ParamValue* old = std::exchange(values_[position], value);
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
    ParamValue* held = values_[position];
    held->AddRef();
    *value = held;
    return true;
}

// Each name is made where it will stay, not moved there: a walk over the
// members asks for this first.
void NodeImpl::GetNames(std::vector<WString>& names) {
    std::vector<WString> listed;
    listed.reserve(values_.size());
    for (size_t position = 0; position < values_.size(); ++position) {
        const Name stored = NameAt(position);
        if (stored.wide) {
            listed.emplace_back();
            FillName(stored, listed.back());
        } else {
            listed.emplace_back(stored.units, stored.units + stored.length);
        }
    }
    names.swap(listed);
}

void NodeImpl::Clear() {
    // The members leave the node before they are released, so that nothing a
    // release sets off can see the node half emptied.
    std::vector<ParamValue*> taken;
    taken.swap(values_);
    std::vector<uint32_t>().swap(nameEnds_);
    std::vector<unsigned char>().swap(names_);
    index_ = PositionTable();
    lastFound_ = npos;
    for (ParamValue* value : taken) value->Release();
}

// The source is first copied whole into a new tree, and only then merged:
// a source that holds this node somewhere below it is copied as it was when
// the call began, and a failure while copying leaves this node unchanged.
// Copying a node into itself would change nothing and is skipped.
void NodeImpl::CopyFrom(ParamNode* source) {
    RequireArgument(kNodeNullArgument, source, WTXT("source"));
    if (source == this) return;
    const QxRef<NodeImpl> copy = CopyNode(source);
    for (size_t position = 0; position < copy->values_.size(); ++position)
        ReplaceValue(copy->NameOf(position).c_str(), copy->values_[position]);
}

}  // namespace qxcp

namespace {

// NodeImpl is final, so a node is one of the library's own exactly when its
// dynamic type is NodeImpl: a comparison of type identities, where a
// dynamic_cast would walk the class hierarchy on every member a reader adds.
qxcp::NodeImpl* OwnNode(ParamNode* node) {
    auto* const own = node && typeid(*node) == typeid(qxcp::NodeImpl)
                          ? static_cast<qxcp::NodeImpl*>(node)
                          : nullptr;
    qxcp::RequireArgument(qxcp::kNodeNullArgument, own, WTXT("node"));
    return own;
}

}  // namespace

bool QXCP_AddValueIfAbsent(ParamNode* node, const WChar* name, ParamValue* value) {
    return OwnNode(node)->AddIfAbsent(name, value);
}

bool QXCP_AddStringIfAbsent(ParamNode* node, const WChar* name, const WChar* text, size_t length) {
    return OwnNode(node)->AddStringIfAbsent(name, text, length);
}

void QXCP_PrefetchMember(ParamNode* node, const WChar* name) {
    qxcp::NodeImpl* const own = OwnNode(node);
    qxcp::RequireArgument(qxcp::kNodeNullArgument, name, WTXT("name"));
    // Here rather than in the node: the compiler finds a function that only
    // asks ahead free of effects, and drops its calls.
    if (const void* slot = own->FarSlotOf(name)) __builtin_prefetch(slot);
}
