#include "qxcp/block_pool.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#endif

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

// Whether this process has never started a second thread, so that no other
// thread can hold a lock or wait for one. The C library says so where it
// can (it is true until the first thread is created, and false from then
// on); elsewhere every lock is taken.
bool SingleThreaded() {
#if __has_include(<sys/single_threaded.h>)
    return __libc_single_threaded != 0;
#else
    return false;
#endif
}

}  // namespace

// A load of millions of values takes and gives two blocks each, and an
// atomic exchange per lock was about a tenth of its time: while the process
// has one thread the lock is left alone, as no other thread exists to race
// it, nor can one start inside a Take or Give.
class BlockPool::Lock {
  public:
    explicit Lock(std::atomic_flag& busy) : busy_(SingleThreaded() ? nullptr : &busy) {
        if (!busy_) return;
        while (busy_->test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    ~Lock() {
        if (busy_) busy_->clear(std::memory_order_release);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    std::atomic_flag* busy_;  // null: not taken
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
