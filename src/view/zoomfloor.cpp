/*
 * Joins the record's region and the window's deep place into one Location, steps from that, and
 * reports a step refused at the floor in a box before returning.
 */
#include "zoomfloor.h"

namespace {

void FloorNotice(HWND hwnd, ViewData* pvd, PCSZ pszText)
{
    // Wheel notches keep coming while the box is up: one box is enough.
    if (pvd->fFloorNotice)
        return;
    pvd->fFloorNotice = TRUE;
    WinMessageBox(HWND_DESKTOP, hwnd, pszText, "Zentolo", 0, MB_OK | MB_MOVEABLE);
    // The box dispatches messages while it waits, so the view may be gone: the pointer is fetched
    // anew, and null leaves no flag to clear.
    if (auto* pvdNow = static_cast<ViewData*>(WinQueryWindowPtr(hwnd, QWL_USER)))
        pvdNow->fFloorNotice = FALSE;
}

}  // namespace

Location ViewLocation(const ViewData* pvd)
{
    Location loc = LoadLocation(pvd->calc);
    loc.deep = pvd->deep;
    return loc;
}

void StoreViewLocation(ViewData* pvd, const Location& loc)
{
    StoreLocation(pvd->calc, loc);
    pvd->deep = loc.deep;
}

NavResult StepViewLocation(HWND hwnd, ViewData* pvd, const NavStep& step, Location* pNext)
{
    const NavResult result = StepLocation(ViewLocation(pvd), pvd->calc.cx, pvd->calc.cy, step, pNext);
    if (result == NavResult::Floor)
        FloorNotice(hwnd, pvd, DEEP_ZOOM_FLOOR_TEXT);
    return result;
}
