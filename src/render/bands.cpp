#include "bands.h"

#include <cmath>

FrameRegion ZoomFrame(const FrameRegion& from, const FrameRegion& to, int k, int n)
{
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
    return FrameRegion{cre - w / 2, cre + w / 2, cim - h / 2, cim + h / 2};
}
