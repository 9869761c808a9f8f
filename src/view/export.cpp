/*
 * Runs the window's side of an export. The command gathers size, sampling and file name, hands a
 * job to a thread through StartExport and keeps it in pExport, which also marks the view as busy
 * exporting. The thread reports back through progress and done messages, while cancelling only
 * raises a flag in the job. A started job is freed only after its thread has been waited for,
 * either on the done message or when the view goes.
 */
#include "export.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "deepmemory.h"
#include "dialogs/dialogs.h"
#include "menu_ids.h"
#include "selection.h"
#include "title.h"
#include "view.h"
#include "worker/export.h"

namespace {

constexpr ULONG ERROR_BOX = MB_OK | MB_ERROR | MB_MOVEABLE;
constexpr PCSZ EXPORT_FILTER = "Pictures (*.png *.bmp)";
constexpr PCSZ EXPORT_PROPOSED_NAME = "Fract.png";

// The messages of an export's results; cancelling says nothing. A
// reference without memory (EXPORT_NO_MEMORY) is told in the words of the
// view's own box for it (DeepNoMemoryText).
const char* const ExportErrorText[] = {
    "",
    "",
    "Couldn't create image file.",
    "The file exists already; it was not replaced.",
    "The picture is too large for its format.",
    "Couldn't write the whole image file; nothing was kept.",
};

// The last dot must follow the last slash: "a.png/shot" is refused, "a/shot.PNG" passes. Case does
// not matter.
bool HasPictureExtension(const char* pszPath)
{
    const char* pszDot = std::strrchr(pszPath, '.');
    const char* pszSlash = std::strrchr(pszPath, '/');
    return pszDot && (!pszSlash || pszDot > pszSlash) &&
           (strcasecmp(pszDot, ".png") == 0 || strcasecmp(pszDot, ".bmp") == 0);
}

void ShowProgressTitle(ViewData* pvd, LONG percent)
{
    char szTitle[64];
    std::snprintf(szTitle, sizeof szTitle, "%s exporting %d%%", TITLE_IDLE, static_cast<int>(percent));
    SetViewTitle(pvd, szTitle);
}

}  // namespace

void ExportCommand(HWND hwnd, ViewData* pvd)
{
    if (pvd->pExport) {
        WinMessageBox(HWND_DESKTOP, hwnd, "An export is running; \"Cancel export\" stops it.", nullptr, 0, ERROR_BOX);
        return;
    }
    ExportOptions opt{pvd->calc.cx, pvd->calc.cy, 0, 0, 0};
    if (!ExportOptionsDialog(hwnd, &opt))
        return;
    FILEDLG fild{};
    fild.cbSize = sizeof fild;
    fild.fl = FDS_SAVEAS_DIALOG;
    fild.pszTitle = "Export";
    fild.pszFilter = EXPORT_FILTER;
    std::snprintf(fild.szFullFile, sizeof fild.szFullFile, "%s", EXPORT_PROPOSED_NAME);
    WinFileDlg(HWND_DESKTOP, hwnd, &fild);
    // The view may have gone while a dialog was open.
    pvd = static_cast<ViewData*>(WinQueryWindowPtr(hwnd, QWL_USER));
    // pExport is tested again because another Export command may have started a job while the
    // dialogs ran their message loops.
    if (!pvd || fild.lReturn != DID_OK || pvd->pExport)
        return;
    if (!HasPictureExtension(fild.szFullFile)) {
        WinMessageBox(HWND_DESKTOP, hwnd, "An export is written as a .png or a .bmp file.", fild.szFullFile, 0,
                      ERROR_BOX);
        return;
    }
    auto* pJob = new (std::nothrow) ExportJob;
    if (!pJob)
        return;
    const CalcParams& calc = pvd->calc;
    pJob->pic = WholePicture{opt.cx, opt.cy, LoadLocation(calc)};
    pJob->pic.loc.deep = pvd->deep;  // the view's place below its rounded region
    pJob->ss = opt.ss;
    pJob->target = fild.szFullFile;
    pJob->fReplace = fild.fReplace != 0;
    pJob->hwndClient = hwnd;
    // Until the start succeeds the job belongs to this function; afterwards pExport holds it.
    if (!StartExport(pJob)) {
        delete pJob;
        WinMessageBox(HWND_DESKTOP, hwnd, ExportErrorText[EXPORT_CANT_CREATE], nullptr, 0, ERROR_BOX);
        return;
    }
    // The thread may already be posting, but its messages wait until this handler returns, so they
    // find pExport set.
    pvd->pExport = pJob;
    SetMenuItemEnabled(pvd, IDM_EXPORT_CANCEL, true);
    ShowProgressTitle(pvd, 0);
}

void CancelExportCommand(ViewData* pvd)
{
    // The job stays in pExport until its done message, so no new export can begin while this one
    // winds down. Relaxed order is enough, as the flag publishes no other data.
    if (pvd->pExport)
        pvd->pExport->fCancel.store(true, std::memory_order_relaxed);
}

void OnExportProgress(ViewData* pvd, LONG percent)
{
    // A late report of an export that has ended changes nothing.
    if (pvd->pExport && !pvd->pExport->fCancel.load(std::memory_order_relaxed))
        ShowProgressTitle(pvd, percent);
}

void OnExportDone(HWND hwnd, ViewData* pvd, LONG rc, MPARAM mpJob)
{
    auto* pJob = static_cast<ExportJob*>(mpJob);
    // Only the pointer is compared: a job that is no longer the view's may be freed already and
    // must not be read.
    if (pJob != pvd->pExport)
        return;
    // The thread's post was its last touch of the job; it ends at once.
    TID tid = pJob->tid;
    DosWaitThread(&tid, DCWW_WAIT);
    char szPath[4096];
    std::snprintf(szPath, sizeof szPath, "%s", pJob->target.c_str());
    // The limit the export ran with; the view's own may have changed since. Like the path, it is
    // copied out before the job goes.
    const LONG limit = pJob->pic.loc.maxIter;
    delete pJob;
    // Cleared before any box opens, because its message loop can start another export or close the
    // view; pvd is not touched after the box.
    pvd->pExport = nullptr;
    SetMenuItemEnabled(pvd, IDM_EXPORT_CANCEL, false);
    SetViewTitle(pvd, TITLE_IDLE);
    if (rc == EXPORT_NO_MEMORY)
        WinMessageBox(HWND_DESKTOP, hwnd, DeepNoMemoryText(limit).c_str(), szPath, 0, ERROR_BOX);
    else if (rc != EXPORT_OK && rc != EXPORT_CANCELLED && rc < static_cast<LONG>(std::size(ExportErrorText)))
        WinMessageBox(HWND_DESKTOP, hwnd, ExportErrorText[rc], szPath, 0, ERROR_BOX);
}

void EndExport(ViewData* pvd)
{
    ExportJob* pJob = pvd->pExport;
    if (!pJob)
        return;
    // Raised before the wait, which would otherwise last for the whole picture.
    pJob->fCancel.store(true, std::memory_order_relaxed);
    TID tid = pJob->tid;
    DosWaitThread(&tid, DCWW_WAIT);
    // Its last post finds no view and is dropped.
    delete pJob;
    pvd->pExport = nullptr;
}
