// The null driver: no display at all. Everything a user could observe stays
// in the layer's core, where tests and the batch renderer read it. Its
// frame model is a classic one, with borders and a title bar, so that the
// arithmetic of frame and client sizes is exercised.
#include <functional>
#include <unistd.h>

#include "../driver.h"
#include "null_driver.h"
#include "../../pmdlg.h"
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

// The pointer a test put somewhere: over one window or over none.
struct NullPointer {
    HWND hwnd = NULLHANDLE;
    POINTL ptl{};
};
NullPointer& Pointer()
{
    static auto* pointer = new NullPointer;
    return *pointer;
}

bool NullQueryPointer(HWND hwnd, POINTL* pptl)
{
    if (Pointer().hwnd == NULLHANDLE || Pointer().hwnd != hwnd)
        return false;
    *pptl = Pointer().ptl;
    return true;
}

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

void NullDialogChanged(HWND) {}

NullFileDialogAnswer& FileDialogAnswer()
{
    static auto* answer = new NullFileDialogAnswer{DID_CANCEL, {}, false};
    return *answer;
}

// Answers as a user would who typed the test's name: a file that exists is
// replaced only when the test agreed to the question; otherwise the user
// said no and then cancelled.
void NullShowFileDialog(ULONG idDlg, HWND, const char*, const char*, const char*)
{
    const NullFileDialogAnswer answer = FileDialogAnswer();
    const bool fExists = !answer.path.empty() && access(answer.path.c_str(), F_OK) == 0;
    if (answer.result != DID_OK || (fExists && !answer.fConfirmReplace))
        HostFileDialogDismissed(idDlg, DID_CANCEL, "", false);
    else
        HostFileDialogDismissed(idDlg, DID_OK, answer.path.c_str(), fExists);
}

// The layer's own copy is the clipboard.
void NullSetClipboard(const char*) {}
bool NullQueryClipboard(std::string*)
{
    return false;
}

// The core itself waits for a timer; nothing to arrange.
void NullWakeAfter(ULONG) {}

}  // namespace

void NullSetFileDialogAnswer(const NullFileDialogAnswer& answer)
{
    FileDialogAnswer() = answer;
}

void NullSetPointer(HWND hwnd, LONG x, LONG y)
{
    Pointer() = NullPointer{hwnd, POINTL{x, y}};
}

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
    .pfnQueryPointer = NullQueryPointer,
    .pfnPopupMenu = NullPopup,
    .pfnShowMessageBox = NullMessageBox,
    .pfnShowDialog = NullShowDialog,
    .pfnDestroyDialog = NullDestroyDialog,
    .pfnDialogChanged = NullDialogChanged,
    .pfnShowFileDialog = NullShowFileDialog,
    .pfnSetClipboardText = NullSetClipboard,
    .pfnQueryClipboardText = NullQueryClipboard,
    .pfnWakeAfter = NullWakeAfter,
};
