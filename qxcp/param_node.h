// A node of the settings tree: named members in the order they were added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "params/qxcp.h"
#include "qxcp/lib_object.h"

namespace qxcp {

// Calls on one node must not overlap; only the reference count is atomic.
//
// A node may hold millions of members (a settings file of long mask lists),
// so each member costs little beside its value: its names lie side by side
// in one buffer, one byte per code unit when no unit is above U+00FF, and a
// large node finds a name through a table of 32-bit positions.
class NodeImpl final : public Counted<ParamNode> {
  public:
    ~NodeImpl() override;
    void AddValue(const WChar* name, ParamValue* value) override;
    void ReplaceValue(const WChar* name, ParamValue* value) override;
    void GetValue(const WChar* name, ParamValue** value) override;
    bool TryGetValue(const WChar* name, ParamValue** value) override;
    void GetNames(std::vector<WString>& names) override;
    void Clear() override;
    void CopyFrom(ParamNode* source) override;
    // AddValue that answers false for a present name instead of raising.
    bool AddIfAbsent(const WChar* name, ParamValue* value);
    // AddIfAbsent of a string value of the length units at text, made only
    // when the name is absent, whose one reference the node then holds.
    bool AddStringIfAbsent(const WChar* name, const WChar* text, size_t length);
    // Where a lookup of the name starts, when the table lies beyond the
    // caches, for asking memory ahead; else null.
    const void* FarSlotOf(const WChar* name) const;

  private:
    // Where the name of one member lies in names_.
    struct Name {
        const unsigned char* units;
        size_t length;  // in code units
        bool wide;      // two bytes per unit, else one
    };
    // In nameEnds_: the member's name is stored in two bytes per unit.
    static constexpr uint32_t kWideName = 0x80000000u;
    static constexpr size_t npos = static_cast<size_t>(-1);

    Name NameAt(size_t position) const;
    WString NameOf(size_t position) const;
    // Makes name the stored name, in the string's own storage.
    static void FillName(const Name& stored, WString& name);
    // Whether the zero-terminated name equals the member's, compared where
    // both lie: a mismatch ends the comparison without measuring the name.
    bool HasName(size_t position, const WChar* name) const;
    // Where a lookup of an absent name ended, so that adding the name after
    // it neither hashes nor probes again: the name's hash, when the node was
    // indexed, and the free slot where the probe stopped.
    struct Miss {
        bool hashed = false;
        uint32_t hash = 0;
        size_t slot = npos;
    };
    // The position of the member of that zero-terminated name, or npos (and
    // then, when given, *miss filled).
    size_t Find(const WChar* name, Miss* miss = nullptr) const;
    // Appends a member known to be absent, as the Find that missed it left
    // the node; nothing in between may have changed it. The node takes the
    // caller's reference once the append succeeds (it fails before the node
    // changes).
    void Append(const WChar* name, ParamValue* value, Miss miss);
    // The hash of the member's name.
    uint32_t HashAt(size_t position) const;
    // Makes the table of positions hold every member, with room for more.
    void Reindex(size_t slots);

    // Per member, in order: its value (one reference of the node's own), and
    // where its name ends in names_ (it starts where the one before ends),
    // with kWideName.
    std::vector<ParamValue*> values_;
    std::vector<uint32_t> nameEnds_;
    std::vector<unsigned char> names_;
    // Open addressing over the hash of the name: per slot 0 for a free one,
    // else position + 1 in the low bits (as many as the table has slot bits,
    // which the table being at most half full leaves room for) and, in
    // whatever bits of the entry remain above them, the hash's own bits
    // there, just above those that chose the slot. A lookup compares a name only where those bits
    // agree, so that in a large table it seldom reads a member's name beside the slot. Entries take
    // two bytes while the table has at most 65536 slots, four beyond.
    class PositionTable {
      public:
        // slots: a power of two; every slot free.
        explicit PositionTable(size_t slots = 0);
        size_t slots() const { return slots_; }
        size_t SlotOf(uint32_t hash) const { return hash & (slots_ - 1); }
        size_t Next(size_t slot) const { return (slot + 1) & (slots_ - 1); }
        uint32_t At(size_t slot) const { return narrow_.empty() ? wide_[slot] : narrow_[slot]; }
        // The entry of a member of that hash at that position.
        uint32_t EntryOf(uint32_t hash, size_t position) const {
            return static_cast<uint32_t>(position + 1) | (hash & tagMask_);
        }
        // Whether the entry of a used slot may be a member of that hash.
        bool MayHold(uint32_t entry, uint32_t hash) const {
            return ((entry ^ hash) & tagMask_) == 0;
        }
        size_t PositionOf(uint32_t entry) const { return (entry & ~tagMask_) - 1; }
        // Puts the member into the first free slot from its hash on.
        void Insert(uint32_t hash, size_t position) {
            size_t slot = SlotOf(hash);
            while (At(slot) != 0) slot = Next(slot);
            Put(slot, hash, position);
        }
        // The slots as bytes, entryBytes() each, for asking ahead for them.
        const char* bytes() const {
            return narrow_.empty() ? reinterpret_cast<const char*>(wide_.data())
                                   : reinterpret_cast<const char*>(narrow_.data());
        }
        size_t entryBytes() const { return narrow_.empty() ? sizeof(uint32_t) : sizeof(uint16_t); }
        // Puts the member into that free slot.
        void Put(size_t slot, uint32_t hash, size_t position);

      private:
        std::vector<uint16_t> narrow_;
        std::vector<uint32_t> wide_;
        size_t slots_;
        // The bits of an entry that hold hash bits rather than the position:
        // in an entry they lie where they lie in the hash.
        uint32_t tagMask_ = 0;
    };
    // Never more than half full. Without slots while the node is small
    // enough to be searched name by name.
    PositionTable index_;
    // The position Find answered or Append filled last (npos before any),
    // where a lookup of the next member in order starts.
    mutable size_t lastFound_ = npos;
};

}  // namespace qxcp
