// One notch zooms by 2 about the pointer. The picture is first shown
// rescaled from the current one, and the worker holds still meanwhile;
// when no notch has come for a moment, one request computes it.
#include "wheel.h"

#include <algorithm>

#include "history.h"
#include "postworker.h"
#include "selection.h"
#include "zoomfloor.h"

namespace {

// The preview inside the memory bitmap: zooming in stretches the half
// about (x, y) over the whole; zooming out shrinks the whole into the half
// about (x, y) and blackens the rest.
void RescalePicture(const CalcParams& calc, LONG x, LONG y, bool fIn)
{
    const LONG cx = calc.cx, cy = calc.cy;
    const LONG x0 = x - x / 2, y0 = y - y / 2, x1 = x0 + cx / 2, y1 = y0 + cy / 2;
    if (fIn) {
        const POINTL aptl[4] = {{0, 0}, {cx, cy}, {x0, y0}, {x1, y1}};
        GpiBitBlt(calc.hpsMem, calc.hpsMem, 4, aptl, ROP_SRCCOPY, BBO_IGNORE);
        return;
    }
    const POINTL aptl[4] = {{x0, y0}, {x1, y1}, {0, 0}, {cx, cy}};
    GpiBitBlt(calc.hpsMem, calc.hpsMem, 4, aptl, ROP_SRCCOPY, BBO_IGNORE);
    const POINTL margins[4][2] = {{{0, 0}, {x0, cy}}, {{x1, 0}, {cx, cy}}, {{x0, 0}, {x1, y0}}, {{x0, y1}, {x1, cy}}};
    for (const auto& m : margins) {
        const POINTL aptlMargin[3] = {m[0], m[1], {0, 0}};
        GpiBitBlt(calc.hpsMem, calc.hpsMem, 3, aptlMargin, ROP_ZERO, BBO_OR);
    }
}

}  // namespace

MRESULT OnMouseWheel(HWND hwnd, ViewData* pvd, MPARAM mp1, MPARAM mp2)
{
    CalcParams& calc = pvd->calc;
    // A view without a picture or a worker has nothing to zoom; during a
    // selection's drag or a drag pan the pointer is busy.
    if (calc.cx <= 0 || calc.cy <= 0 || SharedLoad(calc.hmqWorker) == NULLHANDLE ||
        pvd->fSelection == SEL_TRACKING || pvd->fDragPan != DRAG_NONE)
        return nullptr;
    // The pointer is over the picture; a position beyond it counts as its edge.
    const LONG x = std::clamp<LONG>(static_cast<SHORT>(SHORT1FROMMP(mp1)), 0, calc.cx - 1);
    const LONG y = std::clamp<LONG>(static_cast<SHORT>(SHORT2FROMMP(mp1)), 0, calc.cy - 1);
    const SHORT notches = static_cast<SHORT>(SHORT1FROMMP(mp2));
    if (notches == 0)
        return nullptr;
    const bool fIn = notches > 0;
    const double f = fIn ? 0.5 : 2.0;
    NavStep notch;
    notch.kind = NavStep::Kind::Wheel;
    notch.x = x;
    notch.y = y;
    notch.f = f;
    for (int i = 0; i < (fIn ? notches : -notches); ++i) {
        Location next{};
        const NavResult result = StepViewLocation(hwnd, pvd, notch, &next);
        if (result == NavResult::Unchanged)
            break;  // twice a region as wide as doubles go is no number
        if (result == NavResult::Floor) {
            // The notches before this one still get their recomputation, if
            // the view is still there after the notice.
            if (auto* pvdNow = static_cast<ViewData*>(WinQueryWindowPtr(hwnd, QWL_USER)))
                FlushWheel(hwnd, pvdNow);
            return nullptr;
        }
        // The band's points belong to the picture as it was.
        CancelSelection(hwnd, pvd);
        if (!pvd->fWheelPending) {
            // The first notch of a run: Back returns to where it began.
            PushHistory(pvd);
            // The worker's rows of the old region would land in the preview.
            PostToWorker(pvd, UM_HOLD);
            pvd->fWheelPending = TRUE;
        }
        StoreViewLocation(pvd, next);
        RescalePicture(calc, x, y, fIn);
    }
    const RECTL rcl{0, 0, calc.cx, calc.cy};
    WinInvalidateRect(hwnd, &rcl, FALSE);
    WinStartTimer(habMain, hwnd, TID_WHEEL, WHEEL_SETTLE_MS);
    return nullptr;
}

void FlushWheel(HWND hwnd, ViewData* pvd)
{
    WinStopTimer(habMain, hwnd, TID_WHEEL);
    if (!pvd->fWheelPending)
        return;
    pvd->fWheelPending = FALSE;
    PostViewPlace(pvd);
}

void CancelWheel(HWND hwnd, ViewData* pvd)
{
    WinStopTimer(habMain, hwnd, TID_WHEEL);
    pvd->fWheelPending = FALSE;
}

void OnWheelTimer(HWND hwnd, ViewData* pvd)
{
    FlushWheel(hwnd, pvd);
}
