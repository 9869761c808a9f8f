// Making a deep picture's shared parts, and one pixel of it.
#include "engine/deeppicture.h"

#include <algorithm>
#include <cmath>

#include "engine/deepstep.h"

int64_t DeepOrbitLength(int32_t limit)
{
    // At least Z_1, which every rebased orbit steps to.
    return std::max<int64_t>(1, LastCountedStep(limit));
}

std::shared_ptr<ReferenceOrbit> DeepReference(const DeepRegion& region)
{
    return std::make_shared<ReferenceOrbit>(region.re.get(), region.im.get());
}

// The order matters: the orbit is extended first, then widened if needed, and the table is built
// last, from the finished orbit.
bool MakeDeepPicture(const DeepRegion& region, int32_t limit, bool fBla, std::shared_ptr<ReferenceOrbit> orbit,
                     bool (*pfnStop)(void* pCtx), void* pCtx, DeepPicture* pPicture)
{
    if (!orbit)
        orbit = DeepReference(region);
    // Nothing of *pPicture has been written yet, so a stop here leaves an earlier picture whole.
    if (!orbit->Extend(DeepOrbitLength(limit), pfnStop, pCtx))
        return false;
    DeepPicture& p = *pPicture;
    p.cx = region.cx;
    p.cy = region.cy;
    p.limit = limit;
    // Strictly below: an exponent of -900 still takes doubles, -901 takes FloatExp.
    p.fWide = region.spacing.e < DEEP_DOUBLE_SPACING_LOG2;
    if (p.fWide)
        orbit->MakeWide();
    p.orbit = std::move(orbit);
    DeepColumns(region, &p.colOffsets, &p.xs);
    DeepRows(region, &p.rowOffsets, &p.ys);
    p.colDoubles.resize(p.colOffsets.size());
    std::transform(p.colOffsets.begin(), p.colOffsets.end(), p.colDoubles.begin(), FeToDouble);
    p.rowDoubles.resize(p.rowOffsets.size());
    std::transform(p.rowOffsets.begin(), p.rowOffsets.end(), p.rowDoubles.begin(), FeToDouble);
    // Both go, since a picture made again may hold a table of another orbit or number type. At
    // most one is set below; with neither, DeepPointCount takes every step.
    p.blaDouble.reset();
    p.blaWide.reset();
    if (fBla) {
        // The farthest pixel from the centre: the corner, at most
        // (cx/2, cy/2) pixels away, rounded up.
        const double corner = std::hypot(region.cx / 2 + 1, region.cy / 2 + 1);
        // For 1920 x 1080 the corner is hypot(961, 541), about 1102.8 pixels, where the farthest
        // offset is hypot(960, 540), about 1101.5.
        const FloatExp maxC = FeFromDouble(corner) * region.spacing;
        // A long orbit's table takes a while too: asked the same.
        if (p.fWide)
            p.blaWide = std::make_unique<BlaTable<FloatExp>>(*p.orbit, maxC, BLA_EPS_LOG2, pfnStop, pCtx);
        else
            p.blaDouble = std::make_unique<BlaTable<double>>(*p.orbit, maxC, BLA_EPS_LOG2, pfnStop, pCtx);
        // By now the orbit and offsets in *pPicture are already the new ones, so after this stop
        // the caller can't fall back on the earlier picture.
        if ((p.blaWide && p.blaWide->Stopped()) || (p.blaDouble && p.blaDouble->Stopped())) {
            p.blaWide.reset();
            p.blaDouble.reset();
            return false;
        }
    }
    return true;
}

// i and j are not checked: they must lie in [0, cx) and [0, cy).
int32_t DeepPictureCount(const DeepPicture& picture, int32_t i, int32_t j, double* pR2)
{
    const ReferenceOrbit& orbit = *picture.orbit;
    const double x = picture.xs[static_cast<size_t>(i)], y = picture.ys[static_cast<size_t>(j)];
    if (picture.fWide) {
        // DeepOrbit wants the index of the last point, not the number of points.
        const DeepOrbit<FloatExp> z{orbit.Wide().data(), orbit.Size() - 1};
        return DeepPointCount<FloatExp>(z, picture.blaWide.get(), picture.colOffsets[static_cast<size_t>(i)],
                                        picture.rowOffsets[static_cast<size_t>(j)], x, y, picture.limit, pR2);
    }
    // The type chosen here must match MakeDeepPicture's, which filled only that type's table.
    const DeepOrbit<double> z{orbit.Points(), orbit.Size() - 1};
    return DeepPointCount<double>(z, picture.blaDouble.get(), picture.colDoubles[static_cast<size_t>(i)],
                                  picture.rowDoubles[static_cast<size_t>(j)], x, y, picture.limit, pR2);
}
