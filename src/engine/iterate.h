// The classification of one point of the complex plane.
#pragma once

#include <cstdint>

// IteratePoint's answer for a point that the cardioid or bulb test puts
// inside the set; every other answer is an iteration count (0 or more).
constexpr int32_t POINT_INSIDE = -1;

// Returns POINT_INSIDE, or the count: below the limit the escape count,
// at or above it no escape was seen (NoEscapeCount of the limit).
int32_t IteratePoint(double x, double y, int32_t limit);

// IteratePoint's answer, and in *pR2 what a continuous count needs: for a
// count below the limit |z|^2 of the escape step (the first value with
// |z|^2 >= 4, found by the same recount), for every other answer 0.
int32_t IteratePointSmooth(double x, double y, int32_t limit, double* pR2);

// The continuous count of an orbit that escaped at step n with |z_n|^2 =
// r2: n + 1 - log2(log2 |z_n|), which runs from n + 1 at |z_n| = 2 down to
// n at |z_n| = 4 and so joins the neighbouring counts smoothly. Escapes
// far beyond the circle (a large c) would give less than 0 and give 0; an
// r2 that is not a finite number of at least 4 gives n itself.
double ContinuousCount(int32_t n, double r2);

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
