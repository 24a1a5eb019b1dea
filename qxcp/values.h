// The library's value objects, one class per kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "params/qxcp.h"
#include "qxcp/lib_object.h"

namespace qxcp {

class EmptyValueImpl final : public CountedLeaf<ParamValue> {
  public:
    ValueKind GetKind() override { return VK_EMPTY; }
};

// Kinds that hold one number or truth value.
template <class Interface, class T, ValueKind Kind>
class ScalarValueImpl final : public CountedLeaf<Interface> {
  public:
    ValueKind GetKind() override { return Kind; }
    void SetValue(T value) override { value_ = value; }
    T GetValue() override { return value_; }

  private:
    T value_{};
};

using BoolValueImpl = ScalarValueImpl<BoolValue, bool, VK_BOOL>;
using IntValueImpl = ScalarValueImpl<IntValue, int32_t, VK_INT>;
using Int64ValueImpl = ScalarValueImpl<Int64Value, int64_t, VK_INT64>;
using Kind5ValueImpl = ScalarValueImpl<Kind5Value, uint32_t, VK_KIND5>;

// The text lies in a buffer of its own length, taken from pools of texts
// of a few sizes when it is short, as file-name masks are; the value itself
// holds no more than its count, the length and where the text lies.
// Counted by their pool: a tree of millions makes and releases them without
// an atomic operation on the count each.
class StringValueImpl final : public CountedLeaf<StringValue, LiveCount::kByPool> {
  public:
    StringValueImpl() = default;
    // Holds the length units at text, none of which may be zero.
    StringValueImpl(const WChar* text, size_t length);
    ~StringValueImpl() override;
    ValueKind GetKind() override { return VK_STRING; }
    void SetValue(const WChar* text) override;
    const WChar* GetValue() override;

    // A tree may hold millions: they come from a pool of their own.
    static void* operator new(size_t size);
    static void operator delete(void* block) noexcept;

  private:
    void Assign(const WChar* text, size_t length);

    uint32_t length_ = 0;    // in code units, without the zero
    WChar* text_ = nullptr;  // length_ + 1 units; null for the empty text
};

class NodeValueImpl final : public Counted<NodeValue> {
  public:
    NodeValueImpl();  // holds a new empty node
    ~NodeValueImpl() override;
    ValueKind GetKind() override { return VK_NODE; }
    void SetValue(ParamNode* node) override;
    ParamNode* GetValue() override { return node_; }

  private:
    ParamNode* node_;  // one reference of its own, never null
};

class ArrayImpl final : public Counted<ParamArray> {
  public:
    ~ArrayImpl() override;
    ValueKind GetKind() override { return VK_ARRAY; }
    void SetSize(int32_t count) override;
    int32_t GetSize() override { return static_cast<int32_t>(slots_.size()); }
    void SetAt(int32_t index, ParamValue* value) override;
    void GetAt(int32_t index, ParamValue** value) override;

  private:
    // A null slot is an element never set, read as an empty value: growing
    // the array makes no objects.
    std::vector<ParamValue*> slots_;
};

}  // namespace qxcp
