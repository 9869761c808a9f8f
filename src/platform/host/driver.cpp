/*
 * Keeps the one current host driver as a table of functions and remembers which thread installed
 * it. HostInstallDriver fills the table entry by entry, falling back to the null driver's entry
 * where the given driver leaves one empty, and then marks the calling thread as the host thread.
 * The rest of the program reaches the table through HostCurrentDriver and asks HostIsHostThread
 * which side of the boundary a thread is on.
 */
#include "driver.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

std::mutex g_driverLock;
HostDriver g_driver = NullHostDriver;
// Decides whether g_hostThread counts: that id is also written when the null driver is put back,
// and then no thread is the host thread.
std::atomic<bool> g_hasHostThread{false};
std::atomic<std::thread::id> g_hostThread;

}  // namespace

void HostInstallDriver(const HostDriver* pDriver)
{
    std::lock_guard lock(g_driverLock);
    // A null pDriver puts the null driver back.
    const HostDriver& src = pDriver ? *pDriver : NullHostDriver;
    // Empty entries use the null driver's implementation.
    g_driver.pszName = src.pszName ? src.pszName : NullHostDriver.pszName;
    g_driver.pfnWaitEvents = src.pfnWaitEvents ? src.pfnWaitEvents : NullHostDriver.pfnWaitEvents;
    g_driver.pfnWakeHostThread = src.pfnWakeHostThread ? src.pfnWakeHostThread : NullHostDriver.pfnWakeHostThread;
    g_driver.pfnQueryMetrics = src.pfnQueryMetrics ? src.pfnQueryMetrics : NullHostDriver.pfnQueryMetrics;
    g_driver.pfnFrameCreated = src.pfnFrameCreated ? src.pfnFrameCreated : NullHostDriver.pfnFrameCreated;
    g_driver.pfnFrameDestroyed = src.pfnFrameDestroyed ? src.pfnFrameDestroyed : NullHostDriver.pfnFrameDestroyed;
    g_driver.pfnFrameChanged = src.pfnFrameChanged ? src.pfnFrameChanged : NullHostDriver.pfnFrameChanged;
    g_driver.pfnSurfaceChanged = src.pfnSurfaceChanged ? src.pfnSurfaceChanged : NullHostDriver.pfnSurfaceChanged;
    g_driver.pfnCaptureChanged = src.pfnCaptureChanged ? src.pfnCaptureChanged : NullHostDriver.pfnCaptureChanged;
    g_driver.pfnQueryPointer = src.pfnQueryPointer ? src.pfnQueryPointer : NullHostDriver.pfnQueryPointer;
    g_driver.pfnPopupMenu = src.pfnPopupMenu ? src.pfnPopupMenu : NullHostDriver.pfnPopupMenu;
    g_driver.pfnShowMessageBox = src.pfnShowMessageBox ? src.pfnShowMessageBox : NullHostDriver.pfnShowMessageBox;
    g_driver.pfnShowDialog = src.pfnShowDialog ? src.pfnShowDialog : NullHostDriver.pfnShowDialog;
    g_driver.pfnDestroyDialog = src.pfnDestroyDialog ? src.pfnDestroyDialog : NullHostDriver.pfnDestroyDialog;
    g_driver.pfnDialogChanged = src.pfnDialogChanged ? src.pfnDialogChanged : NullHostDriver.pfnDialogChanged;
    g_driver.pfnShowFileDialog = src.pfnShowFileDialog ? src.pfnShowFileDialog : NullHostDriver.pfnShowFileDialog;
    g_driver.pfnSetClipboardText =
        src.pfnSetClipboardText ? src.pfnSetClipboardText : NullHostDriver.pfnSetClipboardText;
    g_driver.pfnQueryClipboardText =
        src.pfnQueryClipboardText ? src.pfnQueryClipboardText : NullHostDriver.pfnQueryClipboardText;
    g_driver.pfnWakeAfter = src.pfnWakeAfter ? src.pfnWakeAfter : NullHostDriver.pfnWakeAfter;
    // Installing must therefore happen on the thread that is to serve the host.
    g_hostThread = std::this_thread::get_id();
    // Stored after the id, so that at the first installation a thread that sees true also sees the
    // id.
    g_hasHostThread.store(pDriver != nullptr);
}

const HostDriver& HostCurrentDriver()
{
    return g_driver;
}

bool HostIsHostThread()
{
    return HostIsHostThread(std::this_thread::get_id());
}

bool HostIsHostThread(std::thread::id id)
{
    return g_hasHostThread.load() && id == g_hostThread.load();
}

bool HostHasHostThread()
{
    return g_hasHostThread.load();
}
