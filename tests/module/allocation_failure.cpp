#include "tests/module/allocation_failure.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
std::atomic<int> nothrowUntilFailure{0};
std::atomic<int> anyUntilFailure{0};

// Counts the armed failure down; true for the allocation that is to fail.
bool Due(std::atomic<int>& untilFailure) {
    return untilFailure > 0 && --untilFailure == 0;
}

void* Allocate(std::size_t size) {
    if (Due(anyUntilFailure)) throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
}  // namespace

void FailNothrowAllocation(int nth) {
    nothrowUntilFailure = nth;
}

void FailAnyAllocation(int nth) {
    anyUntilFailure = nth;
}

bool DisarmAnyAllocation() {
    return anyUntilFailure.exchange(0) > 0;
}

// Every ordinary form, exported so that the plug-in's and the library's
// references bind to them; memory comes from malloc and goes back to free.
#define KORVEL_EXPORTED __attribute__((visibility("default")))

KORVEL_EXPORTED void* operator new(std::size_t size) {
    return Allocate(size);
}
KORVEL_EXPORTED void* operator new[](std::size_t size) {
    return Allocate(size);
}
KORVEL_EXPORTED void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (Due(nothrowUntilFailure)) return nullptr;
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
KORVEL_EXPORTED void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
KORVEL_EXPORTED void operator delete(void* block) noexcept {
    std::free(block);
}
KORVEL_EXPORTED void operator delete[](void* block) noexcept {
    std::free(block);
}
KORVEL_EXPORTED void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
KORVEL_EXPORTED void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
KORVEL_EXPORTED void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
KORVEL_EXPORTED void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
