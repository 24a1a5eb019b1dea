#include "qxcp/values.h"

#include <limits>
#include <new>
#include <string>

#include "params/error_codes.h"
#include "qxcp/param_node.h"
#include "qxcp/raise.h"

namespace qxcp {

namespace {

void ReleaseAll(std::vector<ParamValue*>& values) {
    for (ParamValue* value : values) {
        if (value) value->Release();
    }
}

}  // namespace

StringValueImpl::~StringValueImpl() {
    if (length_ >= kInlineUnits) delete[] heap_;
}

// The text may lie in this value's own storage (its own text given back):
// it is copied before the old storage goes. A text beyond 32 bits of length
// is refused as memory exhaustion.
void StringValueImpl::SetValue(const WChar* text) {
    RequireArgument(kValueNullArgument, text, WTXT("text"));
    const size_t length = std::char_traits<WChar>::length(text);
    if (length >= std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
    WChar* const old = length_ >= kInlineUnits ? heap_ : nullptr;
    if (length < kInlineUnits) {
        std::char_traits<WChar>::move(inline_, text, length + 1);
    } else {
        WChar* const copy = new WChar[length + 1];
        std::char_traits<WChar>::copy(copy, text, length + 1);
        heap_ = copy;
    }
    length_ = static_cast<uint32_t>(length);
    delete[] old;
}

NodeValueImpl::NodeValueImpl() : node_(new NodeImpl) {}

NodeValueImpl::~NodeValueImpl() {
    node_->Release();
}

void NodeValueImpl::SetValue(ParamNode* node) {
    RequireArgument(kValueNullArgument, node, WTXT("node"));
    node->AddRef();
    ParamNode* old = node_;
    node_ = node;
    old->Release();
}

ArrayImpl::~ArrayImpl() {
    ReleaseAll(slots_);
}

void ArrayImpl::SetSize(int32_t count) {
    if (count < 0) Raise(kNegativeSize, kErrBadArgument, count);
    const size_t size = static_cast<size_t>(count);
    if (size >= slots_.size()) {
        // Beyond what a vector can address (a 32-bit process) is memory
        // exhaustion like any other, not a length error.
        if (size > slots_.max_size()) throw std::bad_alloc();
        slots_.resize(size, nullptr);
        return;
    }
    // The cut-off elements leave the array before they are released.
    std::vector<ParamValue*> dropped(slots_.begin() + count, slots_.end());
    slots_.resize(size);
    ReleaseAll(dropped);
}

void ArrayImpl::SetAt(int32_t index, ParamValue* value) {
    RequireArgument(kArrayNullArgument, value, WTXT("value"));
    if (index < 0 || index >= GetSize()) Raise(kSetAtBadIndex, kErrBadIndex, index);
    value->AddRef();
    ParamValue* old = slots_[index];
    slots_[index] = value;
    if (old) old->Release();
}

void ArrayImpl::GetAt(int32_t index, ParamValue** value) {
    RequireArgument(kArrayNullArgument, value, WTXT("value"));
    *value = nullptr;
    if (index < 0 || index >= GetSize()) Raise(kGetAtBadIndex, kErrBadIndex, index);
    ParamValue* held = slots_[index];
    if (held) {
        held->AddRef();
        *value = held;
    } else {
        *value = new EmptyValueImpl;
    }
}

}  // namespace qxcp
