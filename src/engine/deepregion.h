// Regions below the doubles' resolution: a centre in MPFR and a pixel
// spacing as FloatExp; and the rule that sends a region of doubles to the
// deep path or leaves it on today's.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/floatexp.h"
#include "engine/mpfrvalue.h"

// Whether doubles resolve a region's pixels: its pixel spacing (the smaller
// of (reRight - reLeft) / cx and (imTop - imBottom) / cy, as doubles) is at
// least 2^10 units in the last place of its largest coordinate in size.
// A function of the doubles alone, so that a region read back from a
// file's record of doubles takes the path it was computed on. A region
// with a coordinate that is not finite stays on today's path.
bool RegionIsShallow(double reLeft, double reRight, double imBottom, double imTop, int32_t cx, int32_t cy);

// The bits a deep region's centre and reference orbit carry: e + 80 where
// 2^-e is the pixel spacing (e rounded up), so that a pan by whole pixels
// or a zoom by two stays exact; at least 64.
long DeepBits(FloatExp spacing);

// A picture of cx by cy square pixels about a centre: pixel (i, j), row 0
// the bottom one, is the point
//   re + (i - cx/2) * spacing,  im + (j - cy/2) * spacing
// (cx/2 and cy/2 rounded down), the offsets rounded once to FloatExp and
// exact for a spacing that is a power of two.
struct DeepRegion {
    MpfrValue re{64}, im{64};  // at DeepBits(spacing) bits
    FloatExp spacing{1.0, 0};
    int32_t cx = 0, cy = 0;
};

// Equal centres (as numbers, whatever their precision), spacings and sizes.
bool SameDeepRegion(const DeepRegion& a, const DeepRegion& b);

// Sets the region from decimal strings for the centre (rounded to nearest
// to DeepBits(spacing) bits). False, and the region unchanged, for a
// string that is not a whole decimal number, a spacing that is not
// positive, or a size below 1.
bool SetDeepRegion(DeepRegion* pRegion, const char* pszRe, const char* pszIm, FloatExp spacing, int32_t cx,
                   int32_t cy);

// The offset of column or row i of n from the centre: (i - n/2) * spacing.
FloatExp DeepOffset(FloatExp spacing, int32_t i, int32_t n);

// The point centre + offset rounded once to the nearest double (what the
// cardioid and bulb tests look at).
double DeepPointDouble(mpfr_srcptr centre, FloatExp offset);

// Each column's offset and its point's real part as a double; the same
// for the rows with the imaginary part.
void DeepColumns(const DeepRegion& region, std::vector<FloatExp>* pOffsets, std::vector<double>* pXs);
void DeepRows(const DeepRegion& region, std::vector<FloatExp>* pOffsets, std::vector<double>* pYs);
