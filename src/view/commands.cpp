#include "commands.h"

#include "view/createview.h"
#include "dialogs/dialogs.h"
#include "export.h"
#include "history.h"
#include "menu_ids.h"
#include "selection.h"
#include "zoomfloor.h"

Region CurrentRegion(const CalcParams& calc)
{
    return Region{SharedLoad(calc.reLeft), SharedLoad(calc.reRight), SharedLoad(calc.imTop), SharedLoad(calc.imBottom)};
}

void StoreRegion(CalcParams& calc, const Region& r)
{
    SharedStore(calc.reLeft, r.reLeft);
    SharedStore(calc.reRight, r.reRight);
    SharedStore(calc.imTop, r.imTop);
    SharedStore(calc.imBottom, r.imBottom);
}

namespace {

void PostToWorker(const ViewData* pvd, ULONG msg)
{
    WinPostQueueMsg(SharedLoad(pvd->calc.hmqWorker), msg, nullptr, nullptr);
}

void ZoomInSameWindow(HWND hwnd, ViewData* pvd)
{
    const Region r = ZoomInRegion(pvd);
    if (RefuseZoomPastFloor(hwnd, pvd, r))
        return;
    StoreRegion(pvd->calc, r);
    pvd->fSelection = SEL_NONE;
    SetMenuItemEnabled(pvd, IDM_ZOOMIN, false);
    DrawRubberBand(hwnd, NULLHANDLE);
    // The preview: the selected part stretched over the whole picture.
    const LONG cx = pvd->calc.cx, cy = pvd->calc.cy;
    const POINTL c = pvd->ptlCentre, k = pvd->ptlCorner;
    const POINTL aptl[4] = {{0, 0}, {cx, cy}, {2 * c.x - k.x, 2 * c.y - k.y}, {k.x, k.y}};
    GpiBitBlt(pvd->calc.hpsMem, pvd->calc.hpsMem, 4, aptl, ROP_SRCCOPY, BBO_IGNORE);
    const RECTL rcl{0, 0, cx, cy};
    WinInvalidateRect(hwnd, &rcl, FALSE);
    PostToWorker(pvd, UM_SET_REGION);
}

void ZoomInNewWindow(HWND hwnd, ViewData* pvd)
{
    const Region r = ZoomInRegion(pvd);
    if (RefuseZoomPastFloor(hwnd, pvd, r))
        return;
    SWP swp;
    WinQueryWindowPos(pvd->hwndFrame, &swp);
    if (!OpenNewView(swp.cx, swp.cy, pvd, r.reLeft, r.reRight, r.imTop, r.imBottom))
        return;  // the selection stays for another try
    // The selection went to the new view; its band would stay behind on
    // this one, which the user is no longer working in.
    DrawRubberBand(hwnd, NULLHANDLE);
    pvd->fSelection = SEL_NONE;
    SetMenuItemEnabled(pvd, IDM_ZOOMIN, false);
}

void ZoomOut(HWND hwnd, ViewData* pvd)
{
    // A region as wide as doubles go stays: twice it is no number.
    const Region r = ZoomOutRegion(CurrentRegion(pvd->calc));
    if (!RegionIsSound(r))
        return;
    StoreRegion(pvd->calc, r);
    if (pvd->fSelection == SEL_COMPLETE)
        DrawRubberBand(hwnd, NULLHANDLE);
    pvd->fSelection = SEL_NONE;
    SetMenuItemEnabled(pvd, IDM_ZOOMIN, false);
    PostToWorker(pvd, UM_SET_REGION);
}

}  // namespace

Region ZoomInRegion(const ViewData* pvd)
{
    const CalcParams& calc = pvd->calc;
    const Region old = CurrentRegion(calc);
    const POINTL c = pvd->ptlCentre, k = pvd->ptlCorner;
    const double x0 = 2 * c.x - k.x, x1 = k.x, y0 = 2 * c.y - k.y, y1 = k.y;
    const double w = old.reRight - old.reLeft, h = old.imTop - old.imBottom;
    Region r;
    const double d = w / calc.cx;
    r.reLeft = old.reLeft + d * x0;
    r.reRight = old.reLeft + d * x1;
    if (!pvd->fProportional) {
        const double e = h / calc.cy;
        r.imBottom = old.imBottom + e * y0;
        r.imTop = old.imBottom + e * y1;
    } else {
        // The old region's aspect, centred on the row of the selection's centre.
        const double m = old.imBottom + (h / calc.cy) * c.y;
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

BOOL OpenNewView(LONG cx, LONG cy, const ViewData* pFrom, double reLeft, double reRight, double imTop,
                 double imBottom)
{
    auto* pvd = new (std::nothrow) ViewData{};
    if (!pvd)
        return FALSE;
    // What a new view inherits of its source; the handles, the selection and
    // the image size come afresh from its creation. The fields the source's
    // worker may be writing are read whole.
    pvd->fProportional = pFrom->fProportional;
    pvd->fIdlePriority = pFrom->fIdlePriority;
    pvd->calc.cy = pFrom->calc.cy;
    pvd->calc.maxIter = SharedLoad(pFrom->calc.maxIter);
    pvd->calc.colorMode = SharedLoad(pFrom->calc.colorMode);
    pvd->calc.seed = SharedLoad(pFrom->calc.seed);
    pvd->calc.colorChange = SharedLoad(pFrom->calc.colorChange);
    pvd->cb = sizeof(ViewData);
    pvd->calc.reLeft = reLeft;
    pvd->calc.reRight = reRight;
    pvd->calc.imTop = imTop;
    pvd->calc.imBottom = imBottom;
    pvd->pszLoadFile = nullptr;
    CopyHistory(pvd, pFrom);
    if (!CreateView(pvd, cx, cy)) {
        ReleaseHistory(pvd);
        delete pvd;
        return FALSE;
    }
    return TRUE;
}

void OnContextMenu(HWND hwnd, ViewData* pvd, MPARAM mp1)
{
    // During a drag the menu would take the pointer and swallow the
    // button's release, leaving the drag running with the pointer captured.
    // The drag's own end opens the menu when the selection is large enough.
    if (pvd->fSelection == SEL_TRACKING)
        return;
    OpenPopupMenu(hwnd, pvd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
}

void OnCommand(HWND hwnd, ViewData* pvd, USHORT id)
{
    switch (id) {
    case IDM_ZOOMIN_SAME:
        ZoomInSameWindow(hwnd, pvd);
        break;
    case IDM_ZOOMIN_NEW:
        ZoomInNewWindow(hwnd, pvd);
        break;
    case IDM_ZOOMOUT:
        ZoomOut(hwnd, pvd);
        break;
    case IDM_SAVEBMP:
        PostToWorker(pvd, UM_SAVE);
        break;
    case IDM_EXPORT:
        ExportCommand(hwnd, pvd);
        break;
    case IDM_EXPORT_CANCEL:
        CancelExportCommand(pvd);
        break;
    case IDM_SETTINGS:
        SettingsCommand(hwnd, pvd);
        break;
    case IDM_ABOUT:
        AboutCommand(hwnd);
        break;
    default:
        break;
    }
}
