#include "zoomfloor.h"

bool RefuseZoomPastFloor(HWND hwnd, ViewData* pvd, const Region& rNew)
{
    const CalcParams& calc = pvd->calc;
    if (!ZoomWouldPassFloor(LoadRegion(calc), rNew, calc.cx, calc.cy))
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
