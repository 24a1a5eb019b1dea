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
    // Makes name the member's name, in the string's own storage.
    void FillName(size_t position, WString& name) const;
    // Whether the zero-terminated name equals the member's, compared where
    // both lie: a mismatch ends the comparison without measuring the name.
    bool HasName(size_t position, const WChar* name) const;
    // The position of the member of that zero-terminated name, or npos.
    size_t Find(const WChar* name) const;
    // Appends a member known to be absent.
    void Append(const WChar* name, ParamValue* value);
    // Makes the table of positions hold every member, with room for more.
    void Reindex(size_t slots);

    // Per member, in order: its value (one reference of the node's own), and
    // where its name ends in names_ (it starts where the one before ends),
    // with kWideName.
    std::vector<ParamValue*> values_;
    std::vector<uint32_t> nameEnds_;
    std::vector<unsigned char> names_;
    // Open addressing over the hash of the name: position + 1 per slot, 0 for
    // a free one. Entries take two bytes while the table has at most 65536
    // slots, four beyond.
    class PositionTable {
      public:
        // slots: a power of two; every slot free.
        explicit PositionTable(size_t slots = 0);
        size_t slots() const { return slots_; }
        uint32_t At(size_t slot) const { return narrow_.empty() ? wide_[slot] : narrow_[slot]; }
        // Puts entry into the first free slot from the hash on.
        void Insert(uint32_t hash, uint32_t entry);

      private:
        std::vector<uint16_t> narrow_;
        std::vector<uint32_t> wide_;
        size_t slots_;
    };
    // Never more than half full. Without slots while the node is small
    // enough to be searched name by name.
    PositionTable index_;
    // The position Find answered last (npos before any), where a lookup of
    // the next member in order starts.
    mutable size_t lastFound_ = npos;
};

}  // namespace qxcp
