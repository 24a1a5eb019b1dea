// Makes one chosen allocation with new(std::nothrow) fail, in any module of
// the process. The test program's own operator new takes precedence over the
// runtime's for the plug-in it loads; this works where symbols interpose
// (not on Windows).
#pragma once

#ifndef _WIN32
#define KORVEL_CAN_FAIL_ALLOCATIONS 1

// The nth nothrow allocation from now (1: the next one) answers null; the
// others are served as usual.
void FailNothrowAllocation(int nth);
#endif
