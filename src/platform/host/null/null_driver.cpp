// The null driver: no display at all. Everything a user could observe stays
// in the layer's core, where tests and the batch renderer read it. Its
// frame model is a classic one, with borders and a title bar, so that the
// arithmetic of frame and client sizes is exercised.
#include "../driver.h"
#include "../../pmwin.h"

namespace {

void NullWake() {}

void NullMetrics(HostMetrics* p)
{
    *p = HostMetrics{4, 4, 20, 1280, 1024};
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

}  // namespace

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
};
