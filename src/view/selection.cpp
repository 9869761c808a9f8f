/*
 * Tracks a drag from its centre outwards and, when the rectangle is large enough, enables the zoom
 * item and opens the popup menu. The state runs from SEL_NONE through SEL_TRACKING to
 * SEL_COMPLETE, or back to SEL_NONE for a small drag or a cancel. The outline is drawn by
 * inverting pixels, so a second drawing at the same points erases it; the stored points may
 * therefore change only while no band is on the window.
 */
#include "selection.h"

#include <cstdlib>

#include "menu_ids.h"

namespace {

constexpr LONG MIN_HALF_SIZE = 5;  // a selection must reach beyond 4 pixels each way
constexpr ULONG POPUP_FLAGS = PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_MOUSEBUTTON2 | PU_KEYBOARD;

POINTL PointFromMp(MPARAM mp)
{
    // With the pointer captured, coordinates can be negative; the cast restores the sign, so 65526
    // becomes -10.
    return POINTL{static_cast<SHORT>(SHORT1FROMMP(mp)), static_cast<SHORT>(SHORT2FROMMP(mp))};
}

}  // namespace

void SetMenuItemEnabled(ViewData* pvd, USHORT id, bool fEnabled)
{
    WinSendMsg(pvd->hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
               MPFROM2SHORT(MIA_DISABLED, fEnabled ? 0 : MIA_DISABLED));
}

void CancelSelection(HWND hwnd, ViewData* pvd)
{
    if (pvd->fSelection == SEL_TRACKING)
        ReleaseCaptureOf(hwnd);
    if (pvd->fSelection != SEL_NONE) {
        DrawRubberBand(hwnd, NULLHANDLE);
        pvd->fSelection = SEL_NONE;
        SetMenuItemEnabled(pvd, IDM_ZOOMIN, false);
    }
}

void DrawRubberBand(HWND hwnd, HPS hps)
{
    const auto* pvd = static_cast<const ViewData*>(WinQueryWindowPtr(hwnd, QWL_USER));
    const bool fOwnPS = hps == NULLHANDLE;
    if (fOwnPS)
        hps = WinGetPS(hwnd);
    GpiSetMix(hps, FM_INVERT);
    const POINTL k = pvd->ptlCorner;
    // The opposite corner is the stored one mirrored through the centre: centre 100 and corner 130
    // give 70.
    const POINTL m{2 * pvd->ptlCentre.x - k.x, 2 * pvd->ptlCentre.y - k.y};
    const POINTL outline[4] = {{m.x, k.y}, {m.x, m.y}, {k.x, m.y}, {k.x, k.y}};
    GpiMove(hps, &k);
    GpiPolyLine(hps, 4, outline);
    if (fOwnPS)
        WinReleasePS(hps);
}

POINTL SelectionCorner(POINTL c, POINTL p, BOOL fProportional, LONG cx, LONG cy)
{
    POINTL k{c.x + std::abs(c.x - p.x), c.y + std::abs(c.y - p.y)};
    if (fProportional && cx > 0 && cy > 0) {
        const LONG w = k.x - c.x, h = k.y - c.y;
        const LONG t = (h * cx) / cy;
        // The side that is too short for the aspect grows, so the band still reaches the pointer.
        // In a 400 by 200 image, w = 30 and h = 10 give t = 20, so the height becomes 30 * 200 /
        // 400 = 15.
        if (w < t)
            k.x = c.x + t;
        else
            k.y = c.y + (w * cy) / cx;
    }
    return k;
}

MRESULT OnBeginSelect(HWND hwnd, ViewData* pvd, MPARAM mp1, MPARAM mp2)
{
    // The old band must be erased before its points are overwritten below.
    if (pvd->fSelection != SEL_NONE) {
        SetMenuItemEnabled(pvd, IDM_ZOOMIN, false);
        DrawRubberBand(hwnd, NULLHANDLE);
    }
    pvd->ptlCentre = pvd->ptlCorner = PointFromMp(mp1);
    pvd->fSelection = SEL_TRACKING;
    DrawRubberBand(hwnd, NULLHANDLE);
    WinSetCapture(HWND_DESKTOP, hwnd);
    return WinDefWindowProc(hwnd, WM_BEGINSELECT, mp1, mp2);
}

MRESULT OnMouseMove(HWND hwnd, ViewData* pvd, MPARAM mp1, MPARAM mp2)
{
    if (pvd->fSelection != SEL_TRACKING)
        return WinDefWindowProc(hwnd, WM_MOUSEMOVE, mp1, mp2);
    DrawRubberBand(hwnd, NULLHANDLE);
    pvd->ptlCorner = SelectionCorner(pvd->ptlCentre, PointFromMp(mp1), pvd->fProportional, pvd->calc.cx, pvd->calc.cy);
    DrawRubberBand(hwnd, NULLHANDLE);
    return nullptr;
}

void ReleaseCaptureOf(HWND hwnd)
{
    if (WinQueryCapture(HWND_DESKTOP) == hwnd)
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
}

MRESULT OnEndSelect(HWND hwnd, ViewData* pvd, MPARAM mp1)
{
    // An end without a drag in progress (a press elsewhere, released here,
    // or a drag that a load ended) has nothing to finish, but the pointer
    // must not stay with this window.
    if (pvd->fSelection != SEL_TRACKING) {
        ReleaseCaptureOf(hwnd);
        return nullptr;
    }
    const POINTL c = pvd->ptlCentre, k = pvd->ptlCorner;
    // The test is per axis, so a long but flat drag is dropped too.
    if (std::abs(c.x - k.x) < MIN_HALF_SIZE || std::abs(c.y - k.y) < MIN_HALF_SIZE) {
        DrawRubberBand(hwnd, NULLHANDLE);
        pvd->fSelection = SEL_NONE;
    } else {
        pvd->fSelection = SEL_COMPLETE;
        SetMenuItemEnabled(pvd, IDM_ZOOMIN, true);
        // Left of or below the window: the menu goes to its edge.
        const LONG x = SHORT1FROMMP(mp1) > 32767 ? 0 : SHORT1FROMMP(mp1);
        // The halves are unsigned here, so a negative coordinate reads as more than 32767.
        const LONG y = SHORT2FROMMP(mp1) > 32767 ? 0 : SHORT2FROMMP(mp1);
        OpenPopupMenu(hwnd, pvd, x, y);
    }
    WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    return nullptr;
}

void OpenPopupMenu(HWND hwnd, ViewData* pvd, LONG x, LONG y)
{
    WinPopupMenu(hwnd, hwnd, pvd->hwndMenu, x, y, 0, POPUP_FLAGS);
}
