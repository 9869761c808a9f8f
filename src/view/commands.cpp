#include "commands.h"

#include "view/createview.h"
#include "dialogs/dialogs.h"
#include "export.h"
#include "history.h"
#include "menu_ids.h"
#include "postworker.h"
#include "selection.h"
#include "zoomfloor.h"

namespace {

void ZoomInSameWindow(HWND hwnd, ViewData* pvd)
{
    Location next{};
    if (StepViewLocation(hwnd, pvd, ZoomInStep(pvd), &next) != NavResult::Moved)
        return;
    StoreViewLocation(pvd, next);
    CancelSelection(hwnd, pvd);
    // The preview: the selected part stretched over the whole picture.
    const LONG cx = pvd->calc.cx, cy = pvd->calc.cy;
    const POINTL c = pvd->ptlCentre, k = pvd->ptlCorner;
    const POINTL aptl[4] = {{0, 0}, {cx, cy}, {2 * c.x - k.x, 2 * c.y - k.y}, {k.x, k.y}};
    GpiBitBlt(pvd->calc.hpsMem, pvd->calc.hpsMem, 4, aptl, ROP_SRCCOPY, BBO_IGNORE);
    const RECTL rcl{0, 0, cx, cy};
    WinInvalidateRect(hwnd, &rcl, FALSE);
    PostViewPlace(pvd);
}

void ZoomInNewWindow(HWND hwnd, ViewData* pvd)
{
    Location next{};
    if (StepViewLocation(hwnd, pvd, ZoomInStep(pvd), &next) != NavResult::Moved)
        return;
    SWP swp;
    WinQueryWindowPos(pvd->hwndFrame, &swp);
    if (!OpenNewView(swp.cx, swp.cy, pvd, next))
        return;  // the selection stays for another try
    // The selection went to the new view; its band would stay behind on
    // this one, which the user is no longer working in.
    CancelSelection(hwnd, pvd);
}

void ZoomOut(HWND hwnd, ViewData* pvd)
{
    // A region as wide as doubles go stays: twice it is no number.
    NavStep out;
    out.kind = NavStep::Kind::ZoomOut;
    Location next{};
    if (StepViewLocation(hwnd, pvd, out, &next) != NavResult::Moved)
        return;
    StoreViewLocation(pvd, next);
    CancelSelection(hwnd, pvd);
    PostViewPlace(pvd);
}

}  // namespace

Region ZoomInRegion(const ViewData* pvd)
{
    const CalcParams& calc = pvd->calc;
    return SelectionZoomRegion(LoadRegion(calc), calc.cx, calc.cy, pvd->ptlCentre, pvd->ptlCorner,
                               pvd->fProportional != FALSE);
}

NavStep ZoomInStep(const ViewData* pvd)
{
    NavStep step;
    step.kind = NavStep::Kind::Selection;
    step.ptlCentre = pvd->ptlCentre;
    step.ptlCorner = pvd->ptlCorner;
    step.fProportional = pvd->fProportional != FALSE;
    return step;
}

BOOL OpenNewView(LONG cx, LONG cy, const ViewData* pFrom, const Location& loc)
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
    StoreRegion(pvd->calc, loc.region);
    // The place whole: its worker gets it at the new view's size.
    pvd->deep = loc.deep;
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
        // Only posts the request: the command returns without waiting for the save.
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

void OnCommandKeepingHistory(HWND hwnd, ViewData* pvd, USHORT id)
{
    const ViewState before = CurrentViewState(pvd);
    OnCommand(hwnd, pvd, id);
    // A dialog's nested loop may have seen the view close.
    if (static_cast<ViewData*>(WinQueryWindowPtr(hwnd, QWL_USER)) != pvd)
        return;
    if (!SameLocation(before, CurrentViewState(pvd)))
        PushHistoryState(pvd, before);
}
