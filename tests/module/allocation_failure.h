// Makes one chosen allocation fail, in any module of the process. The test
// program's own operators new and delete take precedence over the runtime's
// for the plug-in and the parameter library it loads; this works where
// symbols interpose (not on Windows).
#pragma once

#include <cstdint>
#include <new>

#include "params/qxcp.h"

#ifndef _WIN32
#define KORVEL_CAN_FAIL_ALLOCATIONS 1

// The nth nothrow allocation from now (1: the next one) answers null; the
// others are served as usual.
void FailNothrowAllocation(int nth);

// The nth allocation of any form from now fails: a throwing one raises
// std::bad_alloc, a nothrow one answers null. Zero disarms.
void FailAnyAllocation(int nth);
// Whether the failure armed by FailAnyAllocation has not happened yet;
// disarms it either way.
bool DisarmAnyAllocation();
#endif

#ifdef KORVEL_CAN_FAIL_ALLOCATIONS
// How one call ended with one allocation inside it failing.
struct FailedAllocationRun {
    bool reached = false;  // the nth allocation happened within the call
    bool answered = false;
    int32_t errorCode = 0;  // of the error object that left the call, if one did
    bool badAlloc = false;  // std::bad_alloc left the call
};

// Calls call() with its nth allocation failing.
template <class Call>
FailedAllocationRun CallWithFailedAllocation(int nth, Call&& call) {
    FailedAllocationRun run;
    FailAnyAllocation(nth);
    try {
        call();
        run.reached = !DisarmAnyAllocation();
        run.answered = true;
    } catch (QXERR::Error* error) {
        run.reached = !DisarmAnyAllocation();
        run.errorCode = error ? error->GetId() : -1;
        if (error) error->Release();
    } catch (const std::bad_alloc&) {
        run.reached = !DisarmAnyAllocation();
        run.badAlloc = true;
    }
    return run;
}
#endif
