#include "qxcp/block_pool.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

namespace qxcp {

namespace {

// Under an address checker every block comes from the ordinary allocator,
// so that the checker still sees each one used after it was freed, or lost.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPlainAllocation = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kPlainAllocation = true;
#else
constexpr bool kPlainAllocation = false;
#endif
#else
constexpr bool kPlainAllocation = false;
#endif

constexpr size_t kSlabBytes = 64 * 1024;

}  // namespace

class BlockPool::Lock {
  public:
    explicit Lock(std::atomic_flag& busy) : busy_(busy) {
        while (busy_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    ~Lock() { busy_.clear(std::memory_order_release); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    std::atomic_flag& busy_;
};

BlockPool::BlockPool(size_t size, size_t alignment)
    : size_((std::max(size, sizeof(void*)) + alignment - 1) / alignment * alignment) {}

void* BlockPool::Take() {
    if (kPlainAllocation) {
        void* const block = ::operator new(size_);
        const Lock lock(busy_);
        ++inUse_;
        return block;
    }
    {
        const Lock lock(busy_);
        if (free_) {
            void* block = free_;
            std::memcpy(&free_, block, sizeof free_);
            ++inUse_;
            return block;
        }
        if (static_cast<size_t>(freshEnd_ - fresh_) >= size_) {
            void* block = fresh_;
            fresh_ += size_;
            ++inUse_;
            return block;
        }
    }
    // A new slab, taken outside the lock; what was left of the one before
    // (less than a block) stays unused.
    char* slab = static_cast<char*>(::operator new(kSlabBytes));
    const Lock lock(busy_);
    fresh_ = slab + size_;
    freshEnd_ = slab + kSlabBytes / size_ * size_;
    ++inUse_;
    return slab;
}

void BlockPool::Give(void* block) noexcept {
    if (!block) return;
    const Lock lock(busy_);
    --inUse_;
    if (kPlainAllocation) {
        ::operator delete(block);
        return;
    }
    std::memcpy(block, &free_, sizeof free_);
    free_ = block;
}

size_t BlockPool::InUse() {
    const Lock lock(busy_);
    return inUse_;
}

}  // namespace qxcp
