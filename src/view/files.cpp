#include "files.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imagefile/imagetexts.h"
#include "infooverlay.h"
#include "menu_ids.h"
#include "postworker.h"
#include "selection.h"
#include "title.h"
#include "view.h"

namespace {

constexpr PCSZ TITLE_SAVING = "Saving Bitmap...";
constexpr PCSZ TITLE_LOADING = "Loading Bitmap...";
constexpr PCSZ DRAG_TYPE_BITMAP = "Bitmap";
constexpr PCSZ DRAG_TYPE_PNG = "PNG";
constexpr ULONG ERROR_BOX = MB_OK | MB_ERROR | MB_MOVEABLE;
constexpr PCSZ SAVED_NOTE = " - saved ";

std::atomic<ULONG> g_msSavedNote{4000};

template <size_t N>
PCSZ TextOf(const char* const (&table)[N], LONG rc)
{
    return rc >= 0 && static_cast<size_t>(rc) < N ? table[rc] : "";
}

}  // namespace

void OnSaveStarted(ViewData* pvd)
{
    SetViewTitle(pvd, TITLE_SAVING);
}

void OnSaveDone(HWND hwnd, ViewData* pvd, LONG rc, char* pszPath)
{
    if (rc != SAVE_OK) {
        std::string text = TextOf(SaveErrorText, rc);
        if (pszPath && *pszPath)
            text += std::string("\n") + pszPath;  // the system's reason
        std::free(pszPath);
        WinMessageBox(HWND_DESKTOP, hwnd, text.c_str(), nullptr, 0, ERROR_BOX);
        pvd = static_cast<ViewData*>(WinQueryWindowPtr(hwnd, QWL_USER));  // gone if closed meanwhile
        if (pvd)
            SetViewTitle(pvd, TITLE_IDLE);
        return;
    }
    if (!pszPath) {
        SetViewTitle(pvd, TITLE_IDLE);
        return;
    }
    // Where the picture went, for a few seconds or until the next title;
    // the worker's pass that follows the save sets its titles at once, and
    // the note outlasts them. A later save's note takes its full time.
    const std::string title = std::string(TITLE_IDLE) + SAVED_NOTE + pszPath;
    OnSaveName(hwnd, pvd, pszPath);  // the overlay, if it is on, shows it too; it takes the path
    WinSetWindowText(pvd->hwndFrame, title.c_str());
    std::free(pvd->pszSavedNote);
    pvd->pszSavedNote = strdup(title.c_str());  // none: the note simply goes with the next title
    pvd->idSavedNote += 1;
    pvd->fSavedNoteHolds = TRUE;
    WinStartTimer(habMain, hwnd, TID_SAVED_NOTE, g_msSavedNote.load());
}

void KeepSavedNote(ViewData* pvd, bool fPassDone)
{
    if (!pvd->pszSavedNote || !pvd->fSavedNoteHolds)
        return;
    WinSetWindowText(pvd->hwndFrame, pvd->pszSavedNote);
    if (fPassDone)
        pvd->fSavedNoteHolds = FALSE;
}

void OnSavedNoteGone(ViewData* pvd, ULONG id)
{
    // A later save has its own note.
    if (id != pvd->idSavedNote || !pvd->pszSavedNote)
        return;
    pvd->fSavedNoteHolds = FALSE;
    // A later title has replaced this one.
    char szTitle[8192] = {};
    WinQueryWindowText(pvd->hwndFrame, sizeof szTitle, szTitle);
    if (std::strcmp(pvd->pszSavedNote, szTitle) == 0)
        SetViewTitle(pvd, TITLE_IDLE);
    ReleaseSavedNote(pvd);
}

void OnSavedNoteTimer(HWND hwnd, ViewData* pvd)
{
    WinStopTimer(habMain, hwnd, TID_SAVED_NOTE);
    OnSavedNoteGone(pvd, pvd->idSavedNote);
}

void ReleaseSavedNote(ViewData* pvd)
{
    std::free(pvd->pszSavedNote);
    pvd->pszSavedNote = nullptr;
}

void SetSavedNoteTime(ULONG ms)
{
    g_msSavedNote = ms;
}

void OnLoadStarted(HWND hwnd, ViewData* pvd)
{
    // A drag ends here; its release finds nothing to finish.
    CancelSelection(hwnd, pvd);
    SetMenuItemEnabled(pvd, IDM_ZOOMIN, false);
    SetMenuItemEnabled(pvd, IDM_ZOOMOUT, false);
    SetMenuItemEnabled(pvd, IDM_SAVEBMP, false);
    SetMenuItemEnabled(pvd, IDM_EXPORT, false);
    SetMenuItemEnabled(pvd, IDM_SETTINGS, false);
    pvd->errLoadReason = 0;
    WinSetWindowText(pvd->hwndFrame, TITLE_LOADING);
}

void OnLoadDone(HWND hwnd, ViewData* pvd, LONG rc, char* pszName)
{
    if (rc == LOAD_DISCARDED) {
        // Another load is still running: its own answer restores the menu.
        std::free(pszName);
        return;
    }
    // A file that could not be opened: the system's reason under the text.
    std::string text = TextOf(LoadErrorText, rc);
    if (rc == LOAD_CANT_OPEN && pvd->errLoadReason != 0)
        text = text + "\n" + std::strerror(pvd->errLoadReason);
    pvd->errLoadReason = 0;
    if (rc == LOAD_OK)
        NoteShownFile(pvd, pszName);
    else
        WinMessageBox(HWND_DESKTOP, hwnd, text.c_str(), pszName, 0, ERROR_BOX);
    std::free(pszName);
    // The record may be gone when the box closes (the view was closed
    // meanwhile); the window word tells.
    pvd = static_cast<ViewData*>(WinQueryWindowPtr(hwnd, QWL_USER));
    if (!pvd)
        return;
    SetMenuItemEnabled(pvd, IDM_ZOOMOUT, true);
    SetMenuItemEnabled(pvd, IDM_SAVEBMP, true);
    SetMenuItemEnabled(pvd, IDM_EXPORT, true);
    SetMenuItemEnabled(pvd, IDM_SETTINGS, true);
    SetViewTitle(pvd, TITLE_IDLE);
}

namespace {

// A load request that no queue takes (the worker is not ready yet) is
// lost, as every early request is; its name is released here.
void PostLoad(ViewData* pvd, char* pszName)
{
    if (!PostToWorker(pvd, UM_LOAD, pszName))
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
