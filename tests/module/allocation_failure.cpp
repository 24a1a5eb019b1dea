#include "tests/module/allocation_failure.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace {
std::atomic<int> allocationsUntilFailure{0};
}  // namespace

void FailNothrowAllocation(int nth) {
    allocationsUntilFailure = nth;
}

// Exported so that the plug-in's references bind to it.
__attribute__((visibility("default"))) void* operator new(std::size_t size,
                                                          const std::nothrow_t&) noexcept {
    if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0) return nullptr;
    // The ordinary operator new, so that the ordinary operator delete matches.
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
