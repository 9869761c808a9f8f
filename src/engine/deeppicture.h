// What the pixels of one deep picture share: the reference orbit in their
// number type, the approximation table, and each column's and row's
// offset from the centre and point as a double. Made once, then only read
// (by any number of threads).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/bla.h"
#include "engine/deeppoint.h"
#include "engine/deepregion.h"
#include "engine/referenceorbit.h"

// Below this pixel spacing the pixels' differences are FloatExp: a double
// difference of a few pixels would lose bits to underflow within the
// steps an orbit spends near the reference.
constexpr int64_t DEEP_DOUBLE_SPACING_LOG2 = -900;

struct DeepPicture {
    int32_t cx = 0, cy = 0, limit = 0;
    bool fWide = false;  // FloatExp differences
    std::shared_ptr<ReferenceOrbit> orbit;
    std::unique_ptr<BlaTable<double>> blaDouble;
    std::unique_ptr<BlaTable<FloatExp>> blaWide;
    std::vector<FloatExp> colOffsets, rowOffsets;
    std::vector<double> colDoubles, rowDoubles;  // the offsets as doubles (fWide false)
    std::vector<double> xs, ys;                  // the points' coordinates as doubles
};

// The steps of the reference a picture of this limit needs.
int64_t DeepOrbitLength(int32_t limit);

// The reference orbit of a region (at its centre), not yet computed.
std::shared_ptr<ReferenceOrbit> DeepReference(const DeepRegion& region);

// Makes the picture of the region at the limit, with the table or without
// (every step taken). orbit: one the caller keeps (across pans, or to
// extend for a higher limit), made by DeepReference for a region of the
// same centre; null for a new one. pfnStop is asked between the
// reference's chunks and while the table is merged; false when it said
// stop (the picture is then not made, and the orbit keeps its values).
// FloatExp pixels make the orbit wide (ReferenceOrbit::MakeWide), so an
// orbit that a pass still reads is not given to another picture meanwhile.
bool MakeDeepPicture(const DeepRegion& region, int32_t limit, bool fBla, std::shared_ptr<ReferenceOrbit> orbit,
                     bool (*pfnStop)(void* pCtx), void* pCtx, DeepPicture* pPicture);

// The count of pixel (i, j), as IteratePointSmooth gives counts and |z|^2.
int32_t DeepPictureCount(const DeepPicture& picture, int32_t i, int32_t j, double* pR2);
