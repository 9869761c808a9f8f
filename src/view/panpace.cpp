/*
 * Turns the time a key has been held into pan steps: a tick posts the difference between the total
 * due and the steps already counted, so a late tick delays steps without losing them.
 */
#include "panpace.h"

#include <algorithm>
#include <cmath>

#include "postworker.h"

LONG PanPixelsDue(ULONG msHeld)
{
    if (msHeld <= PAN_TAP_MS)
        return 1;
    const double t = (msHeld - PAN_TAP_MS) / 1000.0;
    const double rise = (PAN_TOP_SPEED - PAN_START_SPEED) / PAN_RISE_SECONDS;  // pixels a second, each second
    const double tRise = std::min(t, PAN_RISE_SECONDS);
    // After 1150 ms, t is 1 and rise is 300, so moved is 200 + 150 = 350 and the result 351.
    const double moved = PAN_START_SPEED * tRise + rise * tRise * tRise / 2 + PAN_TOP_SPEED * (t - tRise);
    return 1 + static_cast<LONG>(std::floor(moved));
}

void BeginPacedPan(HWND hwnd, ViewData* pvd)
{
    pvd->msPanStart = WinGetCurrentTime(habMain);
    pvd->cPanSteps = 1;
    if (hwnd != NULLHANDLE)
        WinStartTimer(habMain, hwnd, TID_PAN, PAN_TICK_MS);
}

void EndPacedPan(HWND hwnd, ViewData*)
{
    if (hwnd != NULLHANDLE)
        WinStopTimer(habMain, hwnd, TID_PAN);
}

void OnPanTimer(HWND hwnd, ViewData* pvd)
{
    if (!pvd->fPanning) {
        EndPacedPan(hwnd, pvd);
        return;
    }
    const LONG cDue = PanPixelsDue(WinGetCurrentTime(habMain) - pvd->msPanStart);
    if (cDue <= pvd->cPanSteps)
        return;
    PostToWorker(pvd, UM_PAN_STEPS, MPFROMLONG(cDue - pvd->cPanSteps));
    pvd->cPanSteps = cDue;
}
