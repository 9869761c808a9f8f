// What a deep picture's reference costs in memory, what this machine can
// give, and whether a limit's reference fits: a limit is refused before
// any work rather than failing an allocation inside a pass.
#pragma once

#include <cstdint>

#include "engine/floatexp.h"

// Whether pictures of this pixel spacing hold their orbit and table as
// FloatExp (the dearer kind).
bool DeepSpacingIsWide(FloatExp spacing);

// The most bytes a reference orbit of a limit and its approximation table
// hold at once while they are made (the orbit that does not escape before
// the limit: a centre in the set, the usual one at depth), and what they
// keep once made. fWide: held as FloatExp (DeepSpacingIsWide).
struct DeepReferenceBytes {
    uint64_t peak;
    uint64_t held;
};
DeepReferenceBytes DeepReferenceNeed(int64_t limit, bool fWide);

// The memory this process can get: what the system has available (its
// MemAvailable, else its physical memory) and, when an address-space
// limit (RLIMIT_AS) is set, what of it this process has not mapped yet.
// UINT64_MAX where there is no such bound.
struct MachineMemory {
    uint64_t available;
    uint64_t addressSpace;
};
MachineMemory QueryMachineMemory();
// The smaller of the two.
uint64_t MachineMemoryBytes(const MachineMemory& machine);

// Whether the reference of a limit at this kind of spacing fits.
bool DeepReferenceFits(int64_t limit, bool fWide, const MachineMemory& machine);
