// A reserve of memory, so that a run can end in order when memory runs out.
//
// While the reserve is armed, the first allocation that fails gives it back
// and is tried again, served from what it freed; the failure is remembered,
// and the tool then reports "out of memory" (exit status 1) in place of its
// answer. Without the reserve a failure inside a destructor that allocates
// (the JSON library's containers do) could only end the process.
#pragma once

// Installs the new handler and sets a fresh reserve aside; forgets an
// earlier failure.
void ArmMemoryReserve();

// Whether an allocation failed since the reserve was armed.
bool MemoryRanOut();
