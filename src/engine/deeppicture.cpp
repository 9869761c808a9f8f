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

namespace {

// Offsets i0 .. i0 + count - 1 of an axis of n pixels, and their points'
// doubles about the centre, as DeepColumns and DeepRows give them.
void AxisPart(mpfr_srcptr centre, FloatExp spacing, int32_t i0, int32_t count, int32_t n,
              std::vector<FloatExp>* pOffsets, std::vector<double>* pDoubles)
{
    pOffsets->resize(static_cast<size_t>(std::max(count, 0)));
    pDoubles->resize(pOffsets->size());
    for (int32_t i = 0; i < count; ++i) {
        (*pOffsets)[static_cast<size_t>(i)] = DeepOffset(spacing, i0 + i, n);
        (*pDoubles)[static_cast<size_t>(i)] = DeepPointDouble(centre, (*pOffsets)[static_cast<size_t>(i)]);
    }
}

}  // namespace

bool MakeDeepPicture(const DeepRegion& region, int32_t limit, bool fBla, std::shared_ptr<ReferenceOrbit> orbit,
                     bool (*pfnStop)(void* pCtx), void* pCtx, DeepPicture* pPicture)
{
    return MakeDeepPicturePart(region, 0, 0, region.cx, region.cy, limit, fBla, std::move(orbit), pfnStop, pCtx,
                               pPicture);
}

bool MakeDeepPicturePart(const DeepRegion& region, int32_t col0, int32_t row0, int32_t cx, int32_t cy, int32_t limit,
                         bool fBla, std::shared_ptr<ReferenceOrbit> orbit, bool (*pfnStop)(void* pCtx), void* pCtx,
                         DeepPicture* pPicture)
{
    if (!orbit)
        orbit = DeepReference(region);
    if (!orbit->Extend(DeepOrbitLength(limit), pfnStop, pCtx))
        return false;
    DeepPicture& p = *pPicture;
    p.cx = cx;
    p.cy = cy;
    p.limit = limit;
    p.fWide = region.spacing.e < DEEP_DOUBLE_SPACING_LOG2;
    if (p.fWide)
        orbit->MakeWide();
    p.orbit = std::move(orbit);
    AxisPart(region.re.get(), region.spacing, col0, cx, region.cx, &p.colOffsets, &p.xs);
    AxisPart(region.im.get(), region.spacing, row0, cy, region.cy, &p.rowOffsets, &p.ys);
    p.colDoubles.resize(p.colOffsets.size());
    std::transform(p.colOffsets.begin(), p.colOffsets.end(), p.colDoubles.begin(), FeToDouble);
    p.rowDoubles.resize(p.rowOffsets.size());
    std::transform(p.rowOffsets.begin(), p.rowOffsets.end(), p.rowDoubles.begin(), FeToDouble);
    p.blaDouble.reset();
    p.blaWide.reset();
    if (fBla) {
        // The farthest pixel from the centre: the corner, at most
        // (cx/2, cy/2) pixels away, rounded up.
        const double corner = std::hypot(region.cx / 2 + 1, region.cy / 2 + 1);
        const FloatExp maxC = FeFromDouble(corner) * region.spacing;
        // A long orbit's table takes a while too: asked the same.
        if (p.fWide)
            p.blaWide = std::make_unique<BlaTable<FloatExp>>(*p.orbit, maxC, BLA_EPS_LOG2, pfnStop, pCtx);
        else
            p.blaDouble = std::make_unique<BlaTable<double>>(*p.orbit, maxC, BLA_EPS_LOG2, pfnStop, pCtx);
        if ((p.blaWide && p.blaWide->Stopped()) || (p.blaDouble && p.blaDouble->Stopped())) {
            p.blaWide.reset();
            p.blaDouble.reset();
            return false;
        }
    }
    return true;
}

int32_t DeepPictureCount(const DeepPicture& picture, int32_t i, int32_t j, double* pR2)
{
    const ReferenceOrbit& orbit = *picture.orbit;
    const double x = picture.xs[static_cast<size_t>(i)], y = picture.ys[static_cast<size_t>(j)];
    if (picture.fWide) {
        const DeepOrbit<FloatExp> z{orbit.Wide().data(), orbit.Size() - 1};
        return DeepPointCount<FloatExp>(z, picture.blaWide.get(), picture.colOffsets[static_cast<size_t>(i)],
                                        picture.rowOffsets[static_cast<size_t>(j)], x, y, picture.limit, pR2);
    }
    const DeepOrbit<double> z{orbit.Points(), orbit.Size() - 1};
    return DeepPointCount<double>(z, picture.blaDouble.get(), picture.colDoubles[static_cast<size_t>(i)],
                                  picture.rowDoubles[static_cast<size_t>(j)], x, y, picture.limit, pR2);
}

void DeepPictureRowCounts(const DeepPicture& picture, int32_t row, const int32_t* cols, int32_t n, int32_t* counts,
                          double* r2s)
{
    const ReferenceOrbit& orbit = *picture.orbit;
    const auto j = static_cast<size_t>(row);
    DeepPointCountsInTurns(DeepOrbit<double>{orbit.Points(), orbit.Size() - 1}, picture.blaDouble.get(),
                           picture.colDoubles.data(), picture.rowDoubles[j], picture.xs.data(), picture.ys[j], cols, n,
                           picture.limit, counts, r2s);
}
