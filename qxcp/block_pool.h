// Blocks of one size for the library's most numerous objects, the string
// values of a large tree and their texts: a block costs its size and no
// allocator header beside it. A freed block is kept for the next object of its pool rather
// than handed back to the system. Any thread may take and give blocks.
#pragma once

#include <atomic>
#include <cstddef>

namespace qxcp {

class BlockPool {
  public:
    // Blocks of at least size bytes (and at least a pointer's), each
    // aligned for alignment, a power of two no larger than operator new's.
    BlockPool(size_t size, size_t alignment);
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // A block, or std::bad_alloc.
    void* Take();
    // A block that Take gave.
    void Give(void* block) noexcept;
    // How many blocks were taken and not given back: counted within the
    // lock that Take and Give hold anyway, so that the objects of a pool
    // are counted without an atomic operation of their own.
    size_t InUse();

  private:
    class Lock;

    const size_t size_;
    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    // A freed block holds the address of the one freed before it, copied
    // into its first bytes, which need not be aligned for a pointer.
    void* free_ = nullptr;
    // The part of the newest slab that no block has come from yet.
    char* fresh_ = nullptr;
    char* freshEnd_ = nullptr;
    size_t inUse_ = 0;
};

}  // namespace qxcp
