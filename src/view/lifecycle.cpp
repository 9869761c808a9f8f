#include "lifecycle.h"

#include <algorithm>
#include <cstdlib>

#include "commands.h"
#include "dragpan.h"
#include "export.h"
#include "files.h"
#include "history.h"
#include "infooverlay.h"
#include "menu_ids.h"
#include "postworker.h"
#include "selection.h"
#include "title.h"
#include "view.h"
#include "worker/worker.h"

namespace {

void SetPriorityOfWorker(const ViewData* pvd, bool fIdle)
{
    DosSetPriority(PRTYS_THREAD, fIdle ? PRTYC_IDLETIME : PRTYC_REGULAR, fIdle ? +10 : 0, pvd->tidWorker);
}

// The view whose frame UM_IMAGE_SIZE is fitting to a picture larger than
// the work area: the client it gets is a window onto the picture's lower
// left, not a new size to compute for.
const ViewData* g_pvdFittingLargeImage = nullptr;

// Keeps the aspect of a pixel about the centre of the region the user
// chose: a resize never starts from the region of the resize before it,
// so a maximise and a restore give back exactly that region.
void ResizeRegionFromChosen(ViewData* pvd, LONG cxNew, LONG cyNew)
{
    CalcParams& calc = pvd->calc;
    const Location now = CurrentViewState(pvd);
    if (!pvd->fResized || !SameRegion(now.region, pvd->rgnResized) || now.deep != pvd->deepResized) {
        pvd->rgnChosen = now.region;
        pvd->deepChosen = now.deep;
        pvd->cxChosen = calc.cx;
        pvd->cyChosen = calc.cy;
    }
    Location chosen = now;
    chosen.region = pvd->rgnChosen;
    chosen.deep = pvd->deepChosen;
    Location next{};
    // A region so wide that the grown one overflows stays as it is.
    if (!ResizedLocation(chosen, pvd->cxChosen, pvd->cyChosen, cxNew, cyNew, &next)) {
        pvd->fResized = FALSE;
        return;
    }
    StoreRegion(calc, next.region);
    pvd->deep = next.deep;
    pvd->rgnResized = next.region;
    pvd->deepResized = next.deep;
    pvd->fResized = TRUE;
}

}  // namespace

MRESULT OnCreate(HWND hwnd, ViewData* pvd)
{
    WinSetWindowPtr(hwnd, QWL_USER, pvd);
    pvd->fSelection = SEL_NONE;
    pvd->fPanning = FALSE;
    pvd->fInfo = FALSE;
    pvd->fCalculating = FALSE;
    pvd->pszSavedName = nullptr;
    pvd->ulSavedSerial = 0;
    SharedStore(pvd->calc.fReportProgress, BOOL{FALSE});
    AttachHistory(pvd);
    pvd->fDragPan = DRAG_NONE;
    pvd->fWheelPending = FALSE;
    pvd->fFloorNotice = FALSE;
    pvd->fResized = FALSE;
    pvd->pszShownFile = nullptr;
    pvd->pszSavedNote = nullptr;
    pvd->idSavedNote = 0;
    SharedStore(pvd->calc.cx, LONG{0});

    pvd->hwndMenu = WinLoadMenu(HWND_DESKTOP, NULLHANDLE, IDM_POPUP);
    MENUITEM mi{};
    WinSendMsg(pvd->hwndMenu, MM_QUERYITEM, MPFROM2SHORT(IDM_ZOOMIN, TRUE), &mi);
    WinSetWindowBits(mi.hwndSubMenu, QWL_STYLE, MS_CONDITIONALCASCADE, MS_CONDITIONALCASCADE);
    WinSendMsg(mi.hwndSubMenu, MM_SETDEFAULTITEMID, MPFROMSHORT(IDM_ZOOMIN_SAME), nullptr);
    WinSendMsg(pvd->hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(IDM_ZOOMIN, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));

    pvd->hdcMem = DevOpenDC(habMain, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL sizl{0, 0};
    pvd->calc.hpsMem = GpiCreatePS(habMain, pvd->hdcMem, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    SharedStore(pvd->calc.hmqWorker, HMQ{NULLHANDLE});

    // The creator sets hwndClient only after this call returns; the worker
    // posts its first notification as soon as its queue exists, so the
    // handle is put in place here, before the worker starts.
    pvd->calc.hwndClient = hwnd;
    const int tid = BeginThread(WorkerThread, WORKER_STACK_SIZE, &pvd->calc);
    pvd->tidWorker = tid > 0 ? static_cast<TID>(tid) : 0;
    SetPriorityOfWorker(pvd, pvd->fIdlePriority);
    return nullptr;
}

void OnWorkerReady(ViewData* pvd)
{
    if (pvd->pszLoadFile) {
        PostToWorker(pvd, UM_LOAD, pvd->pszLoadFile);  // the string now belongs to the worker
        pvd->pszLoadFile = nullptr;
        return;
    }
    PostViewPlace(pvd);
    PostToWorker(pvd, UM_MAKE_PALETTE);
    PostToWorker(pvd, UM_RESIZE);
}

void OnCalcStarted(ViewData* pvd)
{
    SetViewTitle(pvd, TITLE_CALCULATING);
}

void OnCalcDone(ViewData* pvd)
{
    SetViewTitle(pvd, TITLE_IDLE);
}

void OnPaint(HWND hwnd, ViewData* pvd)
{
    RECTL rcl;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
    // A shown selection: drawn before and after the copy, so that it stays
    // on top inside the repainted area and cancels out elsewhere.
    const bool fBand = pvd->fSelection != SEL_NONE;
    if (fBand)
        DrawRubberBand(hwnd, hps);
    if (pvd->fDragPan != DRAG_NONE)
        PaintDragged(hps, pvd);
    else
        GpiBitBlt(hps, pvd->calc.hpsMem, 3, pvd->aptlBlit, ROP_SRCCOPY, BBO_IGNORE);
    if (fBand)
        DrawRubberBand(hwnd, hps);
    WinEndPaint(hps);
}

void ReplaceViewBitmap(ViewData* pvd)
{
    CalcParams& calc = pvd->calc;
    auto* pbmih = static_cast<BITMAPINFOHEADER2*>(std::calloc(1, sizeof(BITMAPINFOHEADER2)));
    if (!pbmih)
        return;
    pbmih->cbFix = sizeof(BITMAPINFOHEADER2);
    pbmih->cx = static_cast<ULONG>(calc.cx);
    pbmih->cy = static_cast<ULONG>(calc.cy);
    pbmih->cPlanes = 1;
    pbmih->cBitCount = 24;
    HBITMAP hbm = GpiCreateBitmap(calc.hpsMem, pbmih, 0, nullptr, nullptr);
    std::free(pbmih);
    HBITMAP hbmOld = GpiSetBitmap(calc.hpsMem, hbm);
    if (hbmOld != NULLHANDLE && hbmOld != static_cast<HBITMAP>(HBM_ERROR))
        GpiDeleteBitmap(hbmOld);
    pvd->aptlBlit[0] = POINTL{0, 0};
    pvd->aptlBlit[1] = POINTL{calc.cx, calc.cy};
    pvd->aptlBlit[2] = POINTL{0, 0};
    GpiBitBlt(calc.hpsMem, calc.hpsMem, 3, pvd->aptlBlit, ROP_ZERO, BBO_OR);
}

void OnSize(ViewData* pvd, LONG cxNew, LONG cyNew)
{
    CalcParams& calc = pvd->calc;
    // A minimised frame (width 0), and equally a client without rows,
    // keeps image, region and calculation as they are.
    if (cxNew == 0 || cyNew == 0)
        return;
    if (cxNew == calc.cx && cyNew == calc.cy)
        return;
    if (pvd == g_pvdFittingLargeImage)
        return;
    if (pvd->fProportional && calc.cx != 0 && calc.cy != 0)
        ResizeRegionFromChosen(pvd, cxNew, cyNew);
    else
        pvd->fResized = FALSE;  // the region stays; the next resize starts from it
    SharedStore(calc.cx, cxNew);
    SharedStore(calc.cy, cyNew);
    ReplaceViewBitmap(pvd);
    if (SharedLoad(calc.hmqWorker) != NULLHANDLE) {
        PostToWorker(pvd, UM_RESIZE);
        // Below the doubles the worker's place is of the old size: it gets
        // the new one (the doubles' record tells a region of doubles).
        if (pvd->deep)
            PostViewPlace(pvd);
    }
}

void OnImageSize(ViewData* pvd, LONG cxImage, LONG cyImage)
{
    CalcParams& calc = pvd->calc;
    if (cxImage != calc.cx || cyImage != calc.cy) {
        // The size first, so the WM_SIZE that the frame's new size causes
        // finds nothing to change.
        SharedStore(calc.cx, cxImage);
        SharedStore(calc.cy, cyImage);
        LONG cxFrame = cxImage + 2 * WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
        LONG cyFrame = cyImage + 2 * WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER) +
                       WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
        // The whole frame, title bar included, stays on the work area. A
        // picture larger than the work area gets a frame of the work area's
        // size that shows the picture from its lower left corner; the
        // picture itself stays whole, so it can be saved again unchanged.
        RECTL work;
        WinQueryDesktopWorkArea(HWND_DESKTOP, &work);
        const bool fCut = cxFrame > work.xRight - work.xLeft || cyFrame > work.yTop - work.yBottom;
        cxFrame = std::min(cxFrame, work.xRight - work.xLeft);
        cyFrame = std::min(cyFrame, work.yTop - work.yBottom);
        // The frame keeps its top-left corner, as desktop windows do; the
        // title bar stays where the user saw it.
        SWP swp;
        WinQueryWindowPos(pvd->hwndFrame, &swp);
        const LONG x = std::max(work.xLeft, std::min(swp.x, work.xRight - cxFrame));
        const LONG y = std::max(work.yBottom, std::min(swp.y + swp.cy - cyFrame, work.yTop - cyFrame));
        if (fCut)
            g_pvdFittingLargeImage = pvd;
        WinSetWindowPos(pvd->hwndFrame, HWND_TOP, x, y, cxFrame, cyFrame, SWP_SIZE | SWP_MOVE);
        g_pvdFittingLargeImage = nullptr;
        ReplaceViewBitmap(pvd);
    }
    PostToWorker(pvd, UM_CONTINUE);
}

void OnClose(ViewData* pvd)
{
    CancelExportCommand(pvd);  // it stops while the worker quits
    PostToWorker(pvd, UM_QUIT);
    SetPriorityOfWorker(pvd, false);  // the worker's last steps run in the regular class
}

void OnWorkerGone(HWND hwnd, ViewData* pvd)
{
    WinDestroyWindow(pvd->hwndMenu);
    HBITMAP hbm = GpiSetBitmap(pvd->calc.hpsMem, NULLHANDLE);
    if (hbm != NULLHANDLE && hbm != static_cast<HBITMAP>(HBM_ERROR))
        GpiDeleteBitmap(hbm);
    GpiDestroyPS(pvd->calc.hpsMem);
    DevCloseDC(pvd->hdcMem);
    // The worker touches nothing after its last post, but it may not have
    // returned yet; its end is a matter of microseconds.
    TID tid = pvd->tidWorker;
    DosWaitThread(&tid, DCWW_WAIT);
    EndExport(pvd);
    std::free(pvd->pszLoadFile);
    ReleaseHistory(pvd);
    ReleaseInfo(hwnd, pvd);
    ReleaseShownFile(pvd);
    ReleaseSavedNote(pvd);
    delete pvd;
    WinSetWindowPtr(hwnd, QWL_USER, nullptr);
    cOpenViews -= 1;
    if (cOpenViews == 0)
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
    else
        WinDestroyWindow(WinQueryWindow(hwnd, QW_PARENT));
}
