// The plain SIMD kernel with the reference's arithmetic, for comparison.
#pragma once

#include <cstdint>

// out[i] = IteratePoint(xs[i], y, limit) for i < cx; returns the useful
// iterations (the sum of the counts that are not negative).
int64_t PlainRow(const double* xs, double y, int32_t limit, int32_t cx, int32_t* out);
// The same with the fast path's exact cardioid and bulb test before it.
int64_t PlainRowAttracted(const double* xs, double y, int32_t limit, int32_t cx, int32_t* out);
