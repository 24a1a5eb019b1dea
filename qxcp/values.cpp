#include "qxcp/values.h"

#include <limits>
#include <new>
#include <string>

#include "params/error_codes.h"
#include "qxcp/block_pool.h"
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

namespace {

// Pools are never destroyed: a value may be released during the program's
// exit, after the destructors of static objects have run.
BlockPool& StringValuePool() {
    static BlockPool* const pool = new BlockPool(sizeof(StringValueImpl), alignof(StringValueImpl));
    return *pool;
}

// Texts of up to kPooledTextBytes come from a pool per length, so that a
// short text takes no byte more than its units; longer ones come from the
// ordinary allocator.
constexpr size_t kTextStep = sizeof(WChar);
constexpr size_t kPooledTextBytes = 256;
constexpr size_t kTextPools = kPooledTextBytes / kTextStep;

BlockPool& TextPool(size_t bytes) {
    static BlockPool* const* const pools = [] {
        BlockPool** made = new BlockPool*[kTextPools];
        for (size_t i = 0; i < kTextPools; ++i)
            made[i] = new BlockPool((i + 1) * kTextStep, alignof(WChar));
        return made;
    }();
    return *pools[(bytes - 1) / kTextStep];
}

WChar* NewText(size_t units) {
    const size_t bytes = units * sizeof(WChar);
    if (bytes > kPooledTextBytes) return new WChar[units];
    return static_cast<WChar*>(TextPool(bytes).Take());
}

void DeleteText(WChar* text, size_t units) {
    if (!text) return;
    const size_t bytes = units * sizeof(WChar);
    if (bytes > kPooledTextBytes) {
        delete[] text;
    } else {
        TextPool(bytes).Give(text);
    }
}

}  // namespace

// The class is final, so size is always its own.
void* StringValueImpl::operator new(size_t) {
    return StringValuePool().Take();
}

void StringValueImpl::operator delete(void* block) noexcept {
    StringValuePool().Give(block);
}

int64_t PooledLiveObjects() {
    return static_cast<int64_t>(StringValuePool().InUse());
}

StringValueImpl::~StringValueImpl() {
    DeleteText(text_, length_ + 1);
}

const WChar* StringValueImpl::GetValue() {
    static const WChar kEmpty[1] = {0};
    return text_ ? text_ : kEmpty;
}

StringValueImpl::StringValueImpl(const WChar* text, size_t length) {
    Assign(text, length);
}

void StringValueImpl::SetValue(const WChar* text) {
    RequireArgument(kValueNullArgument, text, WTXT("text"));
    Assign(text, std::char_traits<WChar>::length(text));
}

// The text may be this value's own (given back from GetValue): it is copied
// before the old buffer goes. A text beyond 32 bits of length is refused as
// memory exhaustion.
void StringValueImpl::Assign(const WChar* text, size_t length) {
    if (length >= std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
    WChar* const copy = length == 0 ? nullptr : NewText(length + 1);
    if (copy) {
        std::char_traits<WChar>::copy(copy, text, length);
        copy[length] = 0;
    }
    DeleteText(text_, length_ + 1);
    text_ = copy;
    length_ = static_cast<uint32_t>(length);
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
