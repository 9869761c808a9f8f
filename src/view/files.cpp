#include "files.h"

#include <cstdlib>

#include "imagefile/imagetexts.h"
#include "menu_ids.h"
#include "selection.h"
#include "view.h"

namespace {

constexpr PCSZ TITLE_SAVING = "Saving Bitmap...";
constexpr PCSZ TITLE_LOADING = "Loading Bitmap...";
constexpr PCSZ DRAG_TYPE_BITMAP = "Bitmap";
constexpr PCSZ DRAG_TYPE_PNG = "PNG";
constexpr ULONG ERROR_BOX = MB_OK | MB_ERROR | MB_MOVEABLE;

template <size_t N>
PCSZ TextOf(const char* const (&table)[N], LONG rc)
{
    return rc >= 0 && static_cast<size_t>(rc) < N ? table[rc] : "";
}

}  // namespace

void OnSaveStarted(ViewData* pvd)
{
    WinSetWindowText(pvd->hwndFrame, TITLE_SAVING);
}

void OnSaveDone(HWND hwnd, ViewData* pvd, LONG rc)
{
    if (rc != SAVE_OK) {
        WinMessageBox(HWND_DESKTOP, hwnd, TextOf(SaveErrorText, rc), nullptr, 0, ERROR_BOX);
        pvd = static_cast<ViewData*>(WinQueryWindowPtr(hwnd, QWL_USER));  // gone if closed meanwhile
        if (!pvd)
            return;
    }
    WinSetWindowText(pvd->hwndFrame, TITLE_IDLE);
}

void OnLoadStarted(HWND hwnd, ViewData* pvd)
{
    if (pvd->fSelection == SEL_TRACKING)
        ReleaseCaptureOf(hwnd);  // the drag ends here; its release finds nothing to finish
    if (pvd->fSelection != SEL_NONE) {
        DrawRubberBand(hwnd, NULLHANDLE);
        pvd->fSelection = SEL_NONE;
    }
    SetMenuItemEnabled(pvd, IDM_ZOOMIN, false);
    SetMenuItemEnabled(pvd, IDM_ZOOMOUT, false);
    SetMenuItemEnabled(pvd, IDM_SAVEBMP, false);
    SetMenuItemEnabled(pvd, IDM_SETTINGS, false);
    WinSetWindowText(pvd->hwndFrame, TITLE_LOADING);
}

void OnLoadDone(HWND hwnd, ViewData* pvd, LONG rc, char* pszName)
{
    if (rc == LOAD_DISCARDED) {
        // Another load is still running: its own answer restores the menu.
        std::free(pszName);
        return;
    }
    if (rc != LOAD_OK)
        WinMessageBox(HWND_DESKTOP, hwnd, TextOf(LoadErrorText, rc), pszName, 0, ERROR_BOX);
    std::free(pszName);
    // The record may be gone when the box closes (the view was closed
    // meanwhile); the window word tells.
    pvd = static_cast<ViewData*>(WinQueryWindowPtr(hwnd, QWL_USER));
    if (!pvd)
        return;
    SetMenuItemEnabled(pvd, IDM_ZOOMOUT, true);
    SetMenuItemEnabled(pvd, IDM_SAVEBMP, true);
    SetMenuItemEnabled(pvd, IDM_SETTINGS, true);
    WinSetWindowText(pvd->hwndFrame, TITLE_IDLE);
}

namespace {

// A load request that no queue takes (the worker is not ready yet) is
// lost, as every early request is; its name is released here.
void PostLoad(ViewData* pvd, char* pszName)
{
    const HMQ hmqWorker = SharedLoad(pvd->calc.hmqWorker);
    if (hmqWorker == NULLHANDLE || !WinPostQueueMsg(hmqWorker, UM_LOAD, pszName, nullptr))
        std::free(pszName);
}

}  // namespace

void OnOpenFile(ViewData* pvd, MPARAM mp1)
{
    PostLoad(pvd, static_cast<char*>(mp1));
}

MRESULT OnDragOver(MPARAM mp1)
{
    auto* pdinfo = static_cast<PDRAGINFO>(mp1);
    DrgAccessDraginfo(pdinfo);
    PDRAGITEM pditem = DrgQueryDragitemCount(pdinfo) == 1 ? DrgQueryDragitemPtr(pdinfo, 0) : nullptr;
    const bool fAccept = pditem && (DrgVerifyType(pditem, DRAG_TYPE_BITMAP) || DrgVerifyType(pditem, DRAG_TYPE_PNG));
    return MRFROM2SHORT(fAccept ? DOR_DROP : DOR_NEVERDROP, DO_UNKNOWN);
}

MRESULT OnDrop(HWND hwnd, ViewData* pvd, MPARAM mp1, MPARAM mp2)
{
    auto* pdinfo = static_cast<PDRAGINFO>(mp1);
    DrgAccessDraginfo(pdinfo);
    PDRAGITEM pditem = DrgQueryDragitemPtr(pdinfo, 0);
    if (pditem) {
        // The plain concatenation: a file's container name ends with the
        // directory separator.
        const ULONG cchContainer = DrgQueryStrNameLen(pditem->hstrContainerName);
        const ULONG cchSource = DrgQueryStrNameLen(pditem->hstrSourceName);
        auto* pszName = static_cast<char*>(std::malloc(cchContainer + cchSource + 1));
        if (pszName) {
            const ULONG k = DrgQueryStrName(pditem->hstrContainerName, cchContainer + cchSource, pszName);
            DrgQueryStrName(pditem->hstrSourceName, cchContainer + cchSource - k + 1, pszName + k);
            PostLoad(pvd, pszName);
        }
    }
    return WinDefWindowProc(hwnd, DM_DROP, mp1, mp2);
}
