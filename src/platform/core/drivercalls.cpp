// The way from the core to the driver. Driver entries run on the host
// thread only: what another thread does to a window (a worker scrolling or
// invalidating it, a frame retitled) changes the core's state at once, and
// the driver's part of it waits here, under its own lock, until the host
// thread has been woken and looks at its queue. Changes to the surface or
// the frame of one window are merged while they wait, so a worker that
// scrolls as fast as it can never floods the host thread; the driver reads
// the current state back when it runs, so merging loses nothing.
#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "../host/driver.h"
#include "internal.h"

namespace {

struct PendingCalls {
    std::vector<std::function<void(const HostDriver&)>> calls;  // in the order they were made
    std::vector<HWND> framesChanged;
    std::vector<std::pair<HWND, RECTL>> surfacesChanged;  // one bounding rectangle a window
};

// Never destroyed, like the other tables: a worker may still be leaving
// when main returns.
std::mutex& g_pendingLock = *new std::mutex;
PendingCalls& g_pending = *new PendingCalls;
HostMetrics& g_metrics = *new HostMetrics{};
bool g_fHaveMetrics = false;  // guarded by g_pendingLock

// Without an installed driver there is no host thread, and the null
// driver's entries may run wherever the core is called.
bool MayCallDriverHere()
{
    return !HostHasHostThread() || HostIsHostThread();
}

}  // namespace

namespace core {

void CallDriver(std::function<void(const HostDriver&)> call)
{
    if (MayCallDriverHere()) {
        call(HostCurrentDriver());
        return;
    }
    {
        std::lock_guard lock(g_pendingLock);
        g_pending.calls.push_back(std::move(call));
    }
    WakeHostThread();
}

void DriverFrameChanged(HWND hwndFrame)
{
    if (MayCallDriverHere()) {
        HostCurrentDriver().pfnFrameChanged(hwndFrame);
        return;
    }
    {
        std::lock_guard lock(g_pendingLock);
        auto& frames = g_pending.framesChanged;
        if (std::find(frames.begin(), frames.end(), hwndFrame) != frames.end())
            return;  // already on its way, and the host thread has been woken
        frames.push_back(hwndFrame);
    }
    WakeHostThread();
}

void DriverSurfaceChanged(HWND hwnd, const RECTL& rcl)
{
    if (MayCallDriverHere()) {
        HostCurrentDriver().pfnSurfaceChanged(hwnd, &rcl);
        return;
    }
    {
        std::lock_guard lock(g_pendingLock);
        auto& surfaces = g_pending.surfacesChanged;
        auto it = std::find_if(surfaces.begin(), surfaces.end(), [&](const auto& s) { return s.first == hwnd; });
        if (it != surfaces.end()) {
            RECTL& r = it->second;
            r = RECTL{std::min(r.xLeft, rcl.xLeft), std::min(r.yBottom, rcl.yBottom), std::max(r.xRight, rcl.xRight),
                      std::max(r.yTop, rcl.yTop)};
            return;
        }
        surfaces.emplace_back(hwnd, rcl);
    }
    WakeHostThread();
}

HostMetrics DriverMetrics()
{
    // The one entry that answers: another thread gets what the host thread
    // saw last (the null driver's frame model before it has asked once).
    if (MayCallDriverHere()) {
        HostMetrics m;
        HostCurrentDriver().pfnQueryMetrics(&m);
        std::lock_guard lock(g_pendingLock);
        g_metrics = m;
        g_fHaveMetrics = true;
        return m;
    }
    std::lock_guard lock(g_pendingLock);
    if (g_fHaveMetrics)
        return g_metrics;
    HostMetrics m;
    NullHostDriver.pfnQueryMetrics(&m);
    return m;
}

bool DriverQueryPointer(HWND hwnd, POINTL* pptl)
{
    return MayCallDriverHere() && HostCurrentDriver().pfnQueryPointer(hwnd, pptl);
}

void RunPendingDriverCalls()
{
    if (!HostIsHostThread())
        return;
    PendingCalls work;
    {
        std::lock_guard lock(g_pendingLock);
        if (g_pending.calls.empty() && g_pending.framesChanged.empty() && g_pending.surfacesChanged.empty())
            return;
        std::swap(work, g_pending);
    }
    // Calls that create or destroy come first: a frame is known to the
    // driver before its changes reach it, and changes to a window that has
    // gone meanwhile find nothing and are dropped by the driver.
    const HostDriver& driver = HostCurrentDriver();
    for (auto& call : work.calls)
        call(driver);
    for (HWND hwndFrame : work.framesChanged)
        driver.pfnFrameChanged(hwndFrame);
    for (const auto& [hwnd, rcl] : work.surfacesChanged)
        driver.pfnSurfaceChanged(hwnd, &rcl);
}

}  // namespace core
