#include "region.h"

#include <cmath>

bool RegionIsSound(const Region& r)
{
    return std::isfinite(r.reLeft) && std::isfinite(r.reRight) && std::isfinite(r.imTop) &&
           std::isfinite(r.imBottom) && r.reLeft < r.reRight && r.imBottom < r.imTop &&
           std::isfinite(r.reRight - r.reLeft) && std::isfinite(r.imTop - r.imBottom);
}

bool SameRegion(const Region& a, const Region& b)
{
    return a.reLeft == b.reLeft && a.reRight == b.reRight && a.imTop == b.imTop && a.imBottom == b.imBottom;
}

Region ResizedRegion(const Region& r, LONG cxFrom, LONG cyFrom, LONG cx, LONG cy)
{
    if (cxFrom <= 0 || cyFrom <= 0 || cx <= 0 || cy <= 0)
        return r;
    Region out = r;
    const double ratio = (static_cast<double>(cx) / cy) / (static_cast<double>(cxFrom) / cyFrom);
    if (ratio > 1) {
        const double d = (ratio - 1) * (r.reRight - r.reLeft) / 2.0;
        out.reLeft = r.reLeft - d;
        out.reRight = r.reRight + d;
    } else {
        const double d = (1 / ratio - 1) * (r.imBottom - r.imTop) / 2.0;
        out.imTop = r.imTop - d;
        out.imBottom = r.imBottom + d;
    }
    return out;
}
