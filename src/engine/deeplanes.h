// The SIMD lanes of the deep path: many pixels of a deep picture at once,
// in lanes chosen at run time for the processor (Highway), as doubles or
// as FloatExp (a vector of mantissas beside a vector of exponents).
//
// Every count and |z|^2 equals the scalar deep reference's
// (DeepPictureCount) bit for bit: each lane does engine/deepstep.h's
// operations in their order, each rounded once, none fused.
#pragma once

#include <cstdint>

struct DeepPicture;

// The counts of the n pixels (cols[k], row) of the picture, k < n: counts[k]
// and, with r2s, r2s[k] as DeepPictureCount gives its count and |z|^2. A
// lane that finishes takes the next of them at once.
void DeepRowCounts(const DeepPicture& picture, int32_t row, const int32_t* cols, int32_t n, int32_t* counts,
                   double* r2s);

// Whether this processor's lanes count pixels in doubles faster than
// DeepPictureRowCounts's turns do (they always do FloatExp pixels).
bool DeepLanesWinInDoubles();
