// The classification of one point of the complex plane.
#pragma once

#include <cstdint>

// IteratePoint's answer for a point that the cardioid or bulb test puts
// inside the set; every other answer is an iteration count (0 or more).
constexpr int32_t POINT_INSIDE = -1;

// Returns POINT_INSIDE, or the count: below the limit the escape count,
// at or above it no escape was seen (NoEscapeCount of the limit).
int32_t IteratePoint(double x, double y, int32_t limit);

// The count of an orbit that is not seen to escape: the first block end at
// or above the limit (0 for a limit of 0 or below). For limits above
// 2147483640 that block end does not fit in 32 bits, and the count is held
// at INT32_MAX, still at or above every limit.
int32_t NoEscapeCount(int32_t limit);

// The cardioid and bulb tests alone.
bool InsideByTest(double x, double y);

// The escape count of an orbit that left during the block ending at
// nBlockEnd, counted again from (a, b), the value kept after that block's
// first step.
int32_t RecountEscape(double a, double b, double x, double y, int32_t nBlockEnd);
