// The drag pan: while the button is held the worker holds still and the
// window shows its bitmap moved with the pointer; the release asks the
// worker to move region, pixel states and bitmap by the same whole pixels,
// and its answer ends the moved showing.
#include "dragpan.h"

#include <algorithm>

#include "history.h"
#include "postworker.h"
#include "selection.h"
#include "wheel.h"

namespace {

POINTL PointFromMp(MPARAM mp)
{
    return POINTL{static_cast<SHORT>(SHORT1FROMMP(mp)), static_cast<SHORT>(SHORT2FROMMP(mp))};
}

void InvalidateAll(HWND hwnd, const ViewData* pvd)
{
    const RECTL rcl{0, 0, pvd->calc.cx, pvd->calc.cy};
    WinInvalidateRect(hwnd, &rcl, FALSE);
}

void FollowPointer(HWND hwnd, ViewData* pvd, MPARAM mp1)
{
    const POINTL p = PointFromMp(mp1);
    const POINTL offset{p.x - pvd->ptlDragStart.x, p.y - pvd->ptlDragStart.y};
    if (offset.x == pvd->ptlDragOffset.x && offset.y == pvd->ptlDragOffset.y)
        return;
    pvd->ptlDragOffset = offset;
    InvalidateAll(hwnd, pvd);
}

}  // namespace

MRESULT OnDragBegin(HWND hwnd, ViewData* pvd, MPARAM mp1, ULONG msgEnd)
{
    const CalcParams& calc = pvd->calc;
    // Nothing to drag without a picture or a worker to move it; one drag
    // at a time, and none across a selection's drag.
    if (calc.cx <= 0 || calc.cy <= 0 || SharedLoad(calc.hmqWorker) == NULLHANDLE || pvd->fDragPan != DRAG_NONE ||
        pvd->fSelection == SEL_TRACKING)
        return nullptr;
    FlushWheel(hwnd, pvd);  // the region the wheel set goes to the worker first
    PostToWorker(pvd, UM_HOLD);
    pvd->fDragPan = DRAG_TRACKING;
    pvd->msgDragEnd = msgEnd;
    pvd->ptlDragStart = PointFromMp(mp1);
    pvd->ptlDragOffset = POINTL{0, 0};
    WinSetCapture(HWND_DESKTOP, hwnd);
    return nullptr;
}

MRESULT OnDragMove(HWND hwnd, ViewData* pvd, MPARAM mp1)
{
    FollowPointer(hwnd, pvd, mp1);
    return nullptr;
}

BOOL OnDragEnd(HWND hwnd, ViewData* pvd, ULONG msg, MPARAM mp1)
{
    if (pvd->fDragPan != DRAG_TRACKING || pvd->msgDragEnd != msg)
        return FALSE;
    FollowPointer(hwnd, pvd, mp1);
    ReleaseCaptureOf(hwnd);
    pvd->fDragPan = DRAG_MOVING;
    if (pvd->ptlDragOffset.x != 0 || pvd->ptlDragOffset.y != 0)
        PushHistory(pvd);  // the region the drag began from
    // Also a drag of no distance answers: it ends the worker's hold.
    PostToWorker(pvd, UM_PAN_BY, MPFROMLONG(pvd->ptlDragOffset.x), MPFROMLONG(pvd->ptlDragOffset.y));
    return TRUE;
}

void OnPanDone(HWND hwnd, ViewData* pvd)
{
    // Also after a load dropped the drag: the bitmap has moved all the same.
    if (pvd->fDragPan == DRAG_MOVING) {
        pvd->fDragPan = DRAG_NONE;
        pvd->ptlDragOffset = POINTL{0, 0};
    }
    InvalidateAll(hwnd, pvd);
}

void DropMouseNavigation(HWND hwnd, ViewData* pvd)
{
    CancelWheel(hwnd, pvd);
    if (pvd->fDragPan == DRAG_NONE)
        return;
    if (pvd->fDragPan == DRAG_TRACKING)
        ReleaseCaptureOf(hwnd);
    pvd->fDragPan = DRAG_NONE;
    pvd->ptlDragOffset = POINTL{0, 0};
    InvalidateAll(hwnd, pvd);
}

void PaintDragged(HPS hps, const ViewData* pvd)
{
    const LONG cx = pvd->calc.cx, cy = pvd->calc.cy, dx = pvd->ptlDragOffset.x, dy = pvd->ptlDragOffset.y;
    const POINTL aptl[3] = {{dx, dy}, {cx + dx, cy + dy}, {0, 0}};
    GpiBitBlt(hps, pvd->calc.hpsMem, 3, aptl, ROP_SRCCOPY, BBO_IGNORE);
    const LONG x0 = std::max<LONG>(0, std::min(cx, dx)), x1 = std::max<LONG>(0, std::min(cx, cx + dx));
    const LONG y0 = std::max<LONG>(0, std::min(cy, dy)), y1 = std::max<LONG>(0, std::min(cy, cy + dy));
    const POINTL strips[4][2] = {{{0, 0}, {x0, cy}}, {{x1, 0}, {cx, cy}}, {{x0, 0}, {x1, y0}}, {{x0, y1}, {x1, cy}}};
    for (const auto& s : strips) {
        const POINTL aptlStrip[3] = {s[0], s[1], {0, 0}};
        if (s[1].x > s[0].x && s[1].y > s[0].y)
            GpiBitBlt(hps, hps, 3, aptlStrip, ROP_ZERO, BBO_OR);
    }
}
