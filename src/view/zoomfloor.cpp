#include "zoomfloor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The spacing of doubles at the larger magnitude of the two edges.
double UlpOfEdges(double a, double b)
{
    const double m = std::max(std::fabs(a), std::fabs(b));
    return std::nextafter(m, std::numeric_limits<double>::infinity()) - m;
}

bool AxisPassesFloor(double oldLo, double oldHi, double newLo, double newHi, LONG c)
{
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

bool RefuseZoomPastFloor(HWND hwnd, ViewData* pvd, const Region& rNew)
{
    const CalcParams& calc = pvd->calc;
    const Region rOld{SharedLoad(calc.reLeft), SharedLoad(calc.reRight), SharedLoad(calc.imTop),
                      SharedLoad(calc.imBottom)};
    if (!ZoomWouldPassFloor(rOld, rNew, calc.cx, calc.cy))
        return false;
    // Wheel notches keep coming while the box is up: one box is enough.
    if (pvd->fFloorNotice)
        return true;
    pvd->fFloorNotice = TRUE;
    WinMessageBox(HWND_DESKTOP, hwnd, ZOOM_FLOOR_TEXT, "Zentolo", 0, MB_OK | MB_MOVEABLE);
    if (auto* pvdNow = static_cast<ViewData*>(WinQueryWindowPtr(hwnd, QWL_USER)))
        pvdNow->fFloorNotice = FALSE;
    return true;
}
