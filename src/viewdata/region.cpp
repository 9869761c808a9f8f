/*
 * Computes where a view goes next on the complex plane, as plain arithmetic on four double edges.
 * The functions keep no state: each works from its arguments and returns a fresh value. The moves
 * divide an edge distance by a pixel count to get a pixel's size, then place new edges with it,
 * rows counted upwards from imBottom. They do not check what they produce; ZoomWouldPassFloor
 * judges an old and a new region together, asking RegionIsSound first and then measuring each
 * axis.
 */
#include "region.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/deepregion.h"

bool RegionIsSound(const Region& r)
{
    // The differences need their own test: edges at -1.5e308 and 1.5e308 are finite, but their
    // distance overflows to infinity. NaN edges fail isfinite.
    return std::isfinite(r.reLeft) && std::isfinite(r.reRight) && std::isfinite(r.imTop) &&
           std::isfinite(r.imBottom) && r.reLeft < r.reRight && r.imBottom < r.imTop &&
           std::isfinite(r.reRight - r.reLeft) && std::isfinite(r.imTop - r.imBottom);
}

bool SameRegion(const Region& a, const Region& b)
{
    return a.reLeft == b.reLeft && a.reRight == b.reRight && a.imTop == b.imTop && a.imBottom == b.imBottom;
}

bool SameLocation(const Location& a, const Location& b)
{
    // Both places must be null or both set before SameDeepRegion runs, so b.deep is not null when
    // it is dereferenced.
    return SameRegion(a.region, b.region) && a.maxIter == b.maxIter && a.colorMode == b.colorMode &&
           a.seed == b.seed && a.colorChange == b.colorChange && (a.deep == nullptr) == (b.deep == nullptr) &&
           (a.deep == nullptr || SameDeepRegion(*a.deep, *b.deep));
}

Region ResizedRegion(const Region& r, LONG cxFrom, LONG cyFrom, LONG cx, LONG cy)
{
    if (cxFrom <= 0 || cyFrom <= 0 || cx <= 0 || cy <= 0)
        return r;
    Region out = r;
    // Above 1 the new shape is relatively wider. From 400x300 to 800x300 the ratio is 2, so half
    // the old width is added at each side and the width doubles.
    const double ratio = (static_cast<double>(cx) / cy) / (static_cast<double>(cxFrom) / cyFrom);
    if (ratio > 1) {
        const double d = (ratio - 1) * (r.reRight - r.reLeft) / 2.0;
        out.reLeft = r.reLeft - d;
        out.reRight = r.reRight + d;
    } else {
        // imBottom - imTop is negative, so d is too: subtracting it raises the top and adding it
        // lowers the bottom.
        const double d = (1 / ratio - 1) * (r.imBottom - r.imTop) / 2.0;
        out.imTop = r.imTop - d;
        out.imBottom = r.imBottom + d;
    }
    return out;
}

Region SelectionZoomRegion(const Region& old, LONG cx, LONG cy, POINTL ptlCentre, POINTL ptlCorner,
                           bool fProportional)
{
    const POINTL c = ptlCentre, k = ptlCorner;
    // Mirrors the corner through the centre: centre 100 and corner 150 give 50 and 150. The edges
    // come out ordered only for a corner right of the centre and, without fProportional, above it.
    const double x0 = 2 * c.x - k.x, x1 = k.x, y0 = 2 * c.y - k.y, y1 = k.y;
    const double w = old.reRight - old.reLeft, h = old.imTop - old.imBottom;
    Region r;
    const double d = w / cx;
    r.reLeft = old.reLeft + d * x0;
    r.reRight = old.reLeft + d * x1;
    if (!fProportional) {
        const double e = h / cy;
        r.imBottom = old.imBottom + e * y0;
        r.imTop = old.imBottom + e * y1;
    } else {
        // The old region's aspect, centred on the row of the selection's centre.
        const double m = old.imBottom + (h / cy) * c.y;
        const double half = ((r.reRight - r.reLeft) * h / w) / 2.0;
        r.imBottom = m - half;
        r.imTop = m + half;
    }
    return r;
}

Region ZoomOutRegion(const Region& r)
{
    const double d = (r.reRight - r.reLeft) / 2.0, e = (r.imTop - r.imBottom) / 2.0;
    return Region{r.reLeft - d, r.reRight + d, r.imTop + e, r.imBottom - e};
}

Region ZoomAboutCentreRegion(const Region& r, double f)
{
    // Half the new extent: width 4 with f = 2 gives dx = 1, so a width of 2. f must not be zero.
    const double dx = (r.reRight - r.reLeft) / (2 * f), dy = (r.imTop - r.imBottom) / (2 * f);
    const double reMid = (r.reLeft + r.reRight) / 2, imMid = (r.imBottom + r.imTop) / 2;
    return Region{reMid - dx, reMid + dx, imMid + dy, imMid - dy};
}

Region WheelZoomRegion(const Region& r, LONG cx, LONG cy, LONG x, LONG y, double f)
{
    const double d = (r.reRight - r.reLeft) / cx, e = (r.imTop - r.imBottom) / cy;
    const double re = r.reLeft + d * x, im = r.imBottom + e * y;
    const double dNew = d * f, eNew = e * f;
    Region out;
    // Width 4 from -2 over 400 columns puts column 100 at -1. With f = 0.5 the pixel becomes 0.005
    // and the left edge -1.5, and column 100 is still -1.
    out.reLeft = re - dNew * x;
    out.reRight = out.reLeft + dNew * cx;
    out.imBottom = im - eNew * y;
    out.imTop = out.imBottom + eNew * cy;
    return out;
}

Region PannedRegion(const Region& r, const Region& grid, LONG cx, LONG cy, LONG dRe, LONG dIm)
{
    Region out = r;
    if (dRe != 0) {
        // The step comes from grid, not r, so successive moves against one grid use an identical
        // step.
        const double step = (grid.reRight - grid.reLeft) / cx;
        out.reLeft += dRe * step;
        out.reRight += dRe * step;
    }
    if (dIm != 0) {
        const double step = (grid.imTop - grid.imBottom) / cy;
        out.imTop += dIm * step;
        out.imBottom += dIm * step;
    }
    return out;
}

Location HomeLocation(const Location& now)
{
    Location home = now;
    home.region = DEFAULT_REGION;
    // A place left here would still override the default region.
    home.deep = nullptr;
    return home;
}

namespace {

// The spacing of doubles at the larger magnitude of the two edges.
double UlpOfEdges(double a, double b)
{
    const double m = std::max(std::fabs(a), std::fabs(b));
    return std::nextafter(m, std::numeric_limits<double>::infinity()) - m;
}

bool AxisPassesFloor(double oldLo, double oldHi, double newLo, double newHi, LONG c)
{
    // Near 1.5 doubles lie about 2.2e-16 apart, so the floor is about 8.9e-16 per pixel, or a
    // width of 8.9e-13 over 1000 columns.
    const double pixelOld = std::fabs(oldHi - oldLo) / c, pixelNew = std::fabs(newHi - newLo) / c;
    return pixelNew < pixelOld && pixelNew < ZOOM_FLOOR_ULPS * UlpOfEdges(newLo, newHi);
}

}  // namespace

bool ZoomWouldPassFloor(const Region& rOld, const Region& rNew, LONG cx, LONG cy)
{
    // Edges that rounding has made equal (a region of denormal width zoomed
    // into) are past every floor.
    if (!RegionIsSound(rNew))
        return true;
    if (cx <= 0 || cy <= 0)
        return false;
    return AxisPassesFloor(rOld.reLeft, rOld.reRight, rNew.reLeft, rNew.reRight, cx) ||
           AxisPassesFloor(rOld.imBottom, rOld.imTop, rNew.imBottom, rNew.imTop, cy);
}

Region ZoomFrame(const Region& from, const Region& to, int k, int n)
{
    // Also keeps n - 1 from being zero in the division below.
    if (n <= 1 || k <= 0)
        return from;
    if (k >= n - 1)
        return to;
    const double t = static_cast<double>(k) / (n - 1);
    const double w0 = from.reRight - from.reLeft, w1 = to.reRight - to.reLeft;
    const double h0 = from.imTop - from.imBottom, h1 = to.imTop - to.imBottom;
    const double w = w0 * std::pow(w1 / w0, t);
    const double h = h0 * std::pow(h1 / h0, t);
    // The centre's share of its way is the width's share of its change,
    // so the view closes in on the target at the pace of the zoom.
    const double s = w0 != w1 ? (w0 - w) / (w0 - w1) : t;
    const double cre = (from.reLeft + from.reRight) / 2 + s * ((to.reLeft + to.reRight) / 2 - (from.reLeft + from.reRight) / 2);
    const double cim = (from.imBottom + from.imTop) / 2 + s * ((to.imBottom + to.imTop) / 2 - (from.imBottom + from.imTop) / 2);
    return Region{cre - w / 2, cre + w / 2, cim + h / 2, cim - h / 2};
}
