// The null driver: no display at all. Everything a user could observe stays
// in the layer's core, where tests and the batch renderer read it. Its
// frame model is a classic one, with borders and a title bar, so that the
// arithmetic of frame and client sizes is exercised.
#include <functional>

#include "../driver.h"
#include "null_inspect.h"
#include "../../pmwin.h"

namespace {

void NullWake() {}

void NullMetrics(HostMetrics* p)
{
    *p = HostMetrics{4, 4, 20, 1280, 1024, RECTL{0, 0, 1280, 1024}};
}

void NullFrame(HWND) {}

void NullSurfaceChanged(HWND, const RECTL*) {}

void NullCapture(HWND) {}

// The null driver shows nothing; the core keeps the last popup for tests.
void NullPopup(HWND, HWND, HWND, LONG, LONG, ULONG) {}

void NullMessageBox(ULONG idBox, HWND, const char*, const char*, ULONG)
{
    HostMessageBoxDismissed(idBox, MBID_OK);
}

std::function<void(HWND)>& DialogHook()
{
    static auto* hook = new std::function<void(HWND)>;
    return *hook;
}

// Without a display nobody works the dialog: a test's hook does, or it is
// cancelled at once.
void NullShowDialog(HWND hwndDlg)
{
    if (DialogHook())
        DialogHook()(hwndDlg);
    else
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(2), nullptr);
}

void NullDestroyDialog(HWND) {}

}  // namespace

void NullSetDialogHook(std::function<void(HWND hwndDlg)> hook)
{
    DialogHook() = std::move(hook);
}

const HostDriver NullHostDriver = {
    .pszName = "null",
    .pfnWaitEvents = nullptr,  // the core waits on its own condition variable
    .pfnWakeHostThread = NullWake,
    .pfnQueryMetrics = NullMetrics,
    .pfnFrameCreated = NullFrame,
    .pfnFrameDestroyed = NullFrame,
    .pfnFrameChanged = NullFrame,
    .pfnSurfaceChanged = NullSurfaceChanged,
    .pfnCaptureChanged = NullCapture,
    .pfnPopupMenu = NullPopup,
    .pfnShowMessageBox = NullMessageBox,
    .pfnShowDialog = NullShowDialog,
    .pfnDestroyDialog = NullDestroyDialog,
};
