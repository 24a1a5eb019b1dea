// Makes one chosen allocation through the throwing operator new fail with
// std::bad_alloc, in the test program and in the libraries it links. The
// program's own operator new takes their references where symbols interpose
// (not on Windows).
#pragma once

#ifndef _WIN32
#define KORVEL_CAN_FAIL_ALLOCATIONS 1

// The nth allocation from now (1: the next one) throws; 0 fails none.
void FailAllocation(int nth);
// How many allocations are left before the chosen one; 0 once it has failed
// or when none is chosen.
int AllocationsUntilFailure();
#endif
