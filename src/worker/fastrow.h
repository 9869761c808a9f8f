// The fast path of one row: the counts of many points of one row at once,
// in SIMD lanes chosen at run time for the processor (Highway).
#pragma once

#include <cstdint>

// For each i < count: out[i] = IteratePoint(xs[i], y, limit), with the
// reference's own rounding (no fused multiply-add: a fused form changes up
// to 0.4 percent of a deep zoom's counts). An orbit that returns bit for bit
// to an earlier value can never escape and gets at once the count the full
// loop would reach.
void IterateRowFast(const double* xs, double y, int32_t limit, int32_t count, int32_t* out);
