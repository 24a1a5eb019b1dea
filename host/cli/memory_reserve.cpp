/*
 * Keeps one spare block that a new-handler frees once, noting the failure.
 */
#include "host/cli/memory_reserve.h"

#include <cstddef>
#include <new>

namespace {

constexpr std::size_t kReserveSize = 1 << 20;

char* reserve = nullptr;
bool ranOut = false;

void GiveReserveBack() {
    if (!reserve) throw std::bad_alloc();  // the reserve is spent: fail as usual
    delete[] reserve;
    reserve = nullptr;
    ranOut = true;
}

}  // namespace

void ArmMemoryReserve() {
    // Taken off first: the nothrow new below calls it too, and it would delete the freed block
    // again.
    std::set_new_handler(nullptr);
    delete[] reserve;
    reserve = new (std::nothrow) char[kReserveSize];
    ranOut = reserve == nullptr;
    std::set_new_handler(GiveReserveBack);
}

bool MemoryRanOut() {
    return ranOut;
}
