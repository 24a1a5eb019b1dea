#include "tests/support/failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<int> allocationsUntilFailure{0};
}  // namespace

void FailAllocation(int nth) {
    allocationsUntilFailure = nth;
}

int AllocationsUntilFailure() {
    return allocationsUntilFailure;
}

// Exported so that the libraries' references bind to them. new and delete
// are replaced together, so that every block is freed the way it was got.
__attribute__((visibility("default"))) void* operator new(std::size_t size) {
    if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

__attribute__((visibility("default"))) void operator delete(void* block) noexcept {
    std::free(block);
}

__attribute__((visibility("default"))) void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
