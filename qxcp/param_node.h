// A node of the settings tree: named members in the order they were added.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "params/qxcp.h"
#include "qxcp/lib_object.h"

namespace qxcp {

// Calls on one node must not overlap; only the reference count is atomic.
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
    using NameView = std::basic_string_view<WChar>;

    // A walk in member order reads names and values from one array.
    struct Member {
        WString name;
        ParamValue* value;  // one reference of the node's own
    };

    // Appends a member known to be absent.
    void Append(const WChar* name, ParamValue* value);
    // The position of the member of that zero-terminated name, or npos.
    size_t Find(const WChar* name) const;
    static size_t Hash(NameView name) { return std::hash<NameView>{}(name); }

    static constexpr size_t npos = static_cast<size_t>(-1);

    std::vector<Member> members_;
    // The hash of each name -> its position in members_. Keyed by the hash
    // rather than the name, so that a lookup hashes the caller's text where
    // it lies instead of copying it into a string first.
    std::unordered_multimap<size_t, size_t> index_;
    // The position Find answered last (npos before any), where a lookup of
    // the next member in order starts.
    mutable size_t lastFound_ = npos;
};

}  // namespace qxcp
