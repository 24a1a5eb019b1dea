// Preloaded into a program (LD_PRELOAD) to make one chosen allocation through
// operator new fail: the nth, counted from the program's start, where n is
// the environment's KORVEL_FAIL_NEW. The throwing forms throw std::bad_alloc,
// the nothrow forms answer null. When the failure is injected, the file named
// by KORVEL_FAIL_NEW_MARK is created, so that a test can tell a run that
// reached the nth allocation from one that made fewer. Allocations called
// from a module whose path holds KORVEL_FAIL_NEW_SPARE are neither counted
// nor failed; with KORVEL_FAIL_NEW_ONLY, only those called from a module
// whose path holds it are. KORVEL_FAIL_NEW_NO_RETRY=1 fails the nth without
// asking the new handler, as when whatever it could free is spent.
// KORVEL_FAIL_NEW_ONWARD=1 fails every countable allocation from the nth on,
// as when memory has run out for good.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<long> remaining{-1};  // -1: not read yet; 0: nothing to fail
std::atomic<bool> failedOnce{false};

// Whether the code at address lies in a module whose path holds part.
bool InModule(const void* address, const char* part) {
    Dl_info info;
    return dladdr(address, &info) && info.dli_fname && std::strstr(info.dli_fname, part);
}

bool Counted(const void* caller) {
    const char* spare = std::getenv("KORVEL_FAIL_NEW_SPARE");
    const char* only = std::getenv("KORVEL_FAIL_NEW_ONLY");
    if (spare && *spare && InModule(caller, spare)) return false;
    return !(only && *only) || InModule(caller, only);
}

bool Onward() {
    const char* onward = std::getenv("KORVEL_FAIL_NEW_ONWARD");
    return onward && *onward == '1';
}

bool FailThisOne(const void* caller) {
    if (!Counted(caller)) return false;
    if (failedOnce.load() && Onward()) return true;
    long expected = -1;
    if (remaining.load() == -1) {
        const char* nth = std::getenv("KORVEL_FAIL_NEW");
        remaining.compare_exchange_strong(expected, nth ? std::atol(nth) : 0);
    }
    for (long left = remaining.load(); left > 0;) {
        if (remaining.compare_exchange_weak(left, left - 1)) {
            if (left != 1) return false;
            if (const char* mark = std::getenv("KORVEL_FAIL_NEW_MARK")) {
                const int fd = open(mark, O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0) close(fd);
            }
            failedOnce.store(true);
            return true;
        }
    }
    return false;
}

void* Allocate(std::size_t size) {
    return std::malloc(size ? size : 1);
}

// As the runtime's operator new does: a failed allocation calls the new
// handler, when there is one, and is tried again.
void* NewFrom(std::size_t size, const void* caller) {
    for (;;) {
        if (!FailThisOne(caller)) {
            if (void* memory = Allocate(size)) return memory;
        } else if (const char* noRetry = std::getenv("KORVEL_FAIL_NEW_NO_RETRY");
                   noRetry && *noRetry == '1') {
            throw std::bad_alloc();
        }
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* NothrowNewFrom(std::size_t size, const void* caller) noexcept {
    try {
        return NewFrom(size, caller);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t size) {
    return NewFrom(size, __builtin_return_address(0));
}

void* operator new[](std::size_t size) {
    return NewFrom(size, __builtin_return_address(0));
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return NothrowNewFrom(size, __builtin_return_address(0));
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return NothrowNewFrom(size, __builtin_return_address(0));
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete[](void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
