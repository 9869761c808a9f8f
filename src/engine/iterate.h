// The classification of one point of the complex plane.
#pragma once

#include <cstdint>

// IteratePoint's answer for a point that the cardioid or bulb test puts
// inside the set; every other answer is an iteration count (0 or more).
constexpr int32_t POINT_INSIDE = -1;

// Returns POINT_INSIDE, or the count: below the limit the escape count,
// at or above it (a multiple of ten) no escape was seen.
int32_t IteratePoint(double x, double y, int32_t limit);

// The cardioid and bulb tests alone.
bool InsideByTest(double x, double y);

// The escape count of an orbit that left during the block ending at
// nBlockEnd, counted again from (a, b), the value kept after that block's
// first step.
int32_t RecountEscape(double a, double b, double x, double y, int32_t nBlockEnd);
