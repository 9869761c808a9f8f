/*
 * Puts a log in front of the null driver: each entry set in Driver first notes its name, thread
 * and window through Note, then hands its arguments to the same entry of NullHostDriver. The log
 * is shared by all threads and guarded by one mutex, so Calls gives a single order across them. A
 * test calls Clear before the part it watches and Calls after it; without Clear the log keeps
 * growing for the life of the process.
 */
#include "recording_driver.h"

#include <mutex>

namespace recording {

namespace {

std::mutex g_lock;
std::vector<DriverCall> g_calls;

void Note(const char* pszEntry, HWND hwnd, RECTL rcl = {})
{
    // Held only for the push, not for the forwarded call, so an entry reached again from within
    // the null driver can log without a deadlock.
    std::lock_guard lock(g_lock);
    g_calls.push_back(DriverCall{pszEntry, std::this_thread::get_id(), hwnd, rcl});
}

}  // namespace

// The header's extern declaration gives this const object external linkage; without that include
// it would be local to this file.
const HostDriver Driver = {
    .pszName = "recording",
    .pfnWaitEvents = nullptr,
    .pfnWakeHostThread =
        [] {
            Note("pfnWakeHostThread", NULLHANDLE);
            NullHostDriver.pfnWakeHostThread();
        },
    .pfnQueryMetrics =
        [](HostMetrics* p) {
            Note("pfnQueryMetrics", NULLHANDLE);
            NullHostDriver.pfnQueryMetrics(p);
        },
    .pfnFrameCreated =
        [](HWND h) {
            Note("pfnFrameCreated", h);
            NullHostDriver.pfnFrameCreated(h);
        },
    .pfnFrameDestroyed =
        [](HWND h) {
            Note("pfnFrameDestroyed", h);
            NullHostDriver.pfnFrameDestroyed(h);
        },
    .pfnFrameChanged =
        [](HWND h) {
            Note("pfnFrameChanged", h);
            NullHostDriver.pfnFrameChanged(h);
        },
    .pfnSurfaceChanged =
        [](HWND h, const RECTL* p) {
            // The rectangle itself is copied into the log, so p must not be null here.
            Note("pfnSurfaceChanged", h, *p);
            NullHostDriver.pfnSurfaceChanged(h, p);
        },
    .pfnCaptureChanged =
        [](HWND h) {
            Note("pfnCaptureChanged", h);
            NullHostDriver.pfnCaptureChanged(h);
        },
    .pfnQueryPointer =
        [](HWND h, POINTL* pptl) {
            Note("pfnQueryPointer", h);
            return NullHostDriver.pfnQueryPointer(h, pptl);
        },
    .pfnPopupMenu =
        [](HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, ULONG fs) {
            // Of the three windows only the parent goes into the log.
            Note("pfnPopupMenu", hwndParent);
            NullHostDriver.pfnPopupMenu(hwndParent, hwndOwner, hwndMenu, x, y, fs);
        },
    .pfnShowMessageBox =
        [](ULONG idBox, HWND hwndOwner, const char* pszText, const char* pszCaption, ULONG fl) {
            Note("pfnShowMessageBox", hwndOwner);
            NullHostDriver.pfnShowMessageBox(idBox, hwndOwner, pszText, pszCaption, fl);
        },
    .pfnShowDialog =
        [](HWND h) {
            Note("pfnShowDialog", h);
            NullHostDriver.pfnShowDialog(h);
        },
    .pfnDestroyDialog =
        [](HWND h) {
            Note("pfnDestroyDialog", h);
            NullHostDriver.pfnDestroyDialog(h);
        },
    .pfnDialogChanged =
        [](HWND h) {
            Note("pfnDialogChanged", h);
            NullHostDriver.pfnDialogChanged(h);
        },
    .pfnShowFileDialog =
        [](ULONG idDlg, HWND hwndOwner, const char* pszTitle, const char* pszFilter, const char* pszFile) {
            Note("pfnShowFileDialog", hwndOwner);
            NullHostDriver.pfnShowFileDialog(idDlg, hwndOwner, pszTitle, pszFilter, pszFile);
        },
    .pfnSetClipboardText =
        [](const char* pszText) {
            Note("pfnSetClipboardText", NULLHANDLE);
            NullHostDriver.pfnSetClipboardText(pszText);
        },
    .pfnQueryClipboardText =
        [](std::string* pText) {
            Note("pfnQueryClipboardText", NULLHANDLE);
            return NullHostDriver.pfnQueryClipboardText(pText);
        },
    .pfnWakeAfter =
        [](ULONG ms) {
            Note("pfnWakeAfter", NULLHANDLE);
            NullHostDriver.pfnWakeAfter(ms);
        },
};

std::vector<DriverCall> Calls()
{
    // Returns a copy made under the lock, so a test can walk it while other threads go on logging.
    std::lock_guard lock(g_lock);
    return g_calls;
}

void Clear()
{
    std::lock_guard lock(g_lock);
    g_calls.clear();
}

}  // namespace recording
