// Painting: a window's update region, the presentation spaces on its
// surface, the scroll of its pixels, and the copy of a surface that a
// driver shows.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "../host/driver.h"
#include "../pmgpi.h"
#include "../pmwin.h"
#include "internal.h"
#include "windowtable.h"

using namespace core::windows;

namespace {

bool IsEmpty(const RECTL& r)
{
    return r.xRight <= r.xLeft || r.yTop <= r.yBottom;
}

RECTL Union(const RECTL& a, const RECTL& b)
{
    return RECTL{std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom), std::max(a.xRight, b.xRight),
                 std::max(a.yTop, b.yTop)};
}

RECTL Intersect(const RECTL& a, const RECTL& b)
{
    return RECTL{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
                 std::min(a.yTop, b.yTop)};
}

}  // namespace

namespace core::windows {

bool InvalidateWindow(Window& w, const RECTL* prcl)
{
    HMQ hmq;
    {
        std::lock_guard lock(g_windowsLock);
        RECTL whole{0, 0, w.cx, w.cy};
        RECTL r = prcl ? *prcl : whole;
        // Before a window has a size its update region is not clipped, so
        // that nothing invalidated early is lost.
        if (w.cx > 0 && w.cy > 0)
            r = Intersect(r, whole);
        if (IsEmpty(r))
            return true;
        // A window that already has an update is painted with the new
        // area too, and its thread has been woken for it: a worker that
        // invalidates row after row wakes the window's thread once per
        // paint, not once per row.
        const bool fHadUpdate = w.fHasUpdate;
        w.rclUpdate = fHadUpdate ? Union(w.rclUpdate, r) : r;
        w.fHasUpdate = true;
        if (fHadUpdate)
            return true;
        hmq = w.hmq;
    }
    core::WakeQueue(hmq);
    return true;
}

}  // namespace core::windows

namespace core {

HWND FindWindowToPaint(HMQ hmq, HWND hwndFilter)
{
    std::lock_guard lock(g_windowsLock);
    HWND found = NULLHANDLE;
    for (const auto& [hwnd, w] : g_windows) {
        if (w->hmq != hmq || !w->fHasUpdate || (hwndFilter != NULLHANDLE && hwnd != hwndFilter))
            continue;
        if (found == NULLHANDLE || hwnd < found)  // the oldest window first: a stable order
            found = hwnd;
    }
    return found;
}

}  // namespace core

BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL)
{
    auto w = FindWindow(hwnd);
    return w && InvalidateWindow(*w, prcl) ? TRUE : FALSE;
}

BOOL WinValidateRect(HWND hwnd, const RECTL* prcl, BOOL)
{
    auto w = FindWindow(hwnd);
    if (!w)
        return FALSE;
    std::lock_guard lock(g_windowsLock);
    // The update region is a bounding rectangle: validating part of it keeps
    // the whole, validating all of it (or more) clears it.
    if (!prcl || (prcl->xLeft <= w->rclUpdate.xLeft && prcl->yBottom <= w->rclUpdate.yBottom &&
                  prcl->xRight >= w->rclUpdate.xRight && prcl->yTop >= w->rclUpdate.yTop)) {
        w->fHasUpdate = false;
        w->rclUpdate = RECTL{};
    }
    return TRUE;
}

BOOL WinQueryUpdateRect(HWND hwnd, PRECTL prcl)
{
    auto w = FindWindow(hwnd);
    if (!w)
        return FALSE;
    std::lock_guard lock(g_windowsLock);
    if (prcl)
        *prcl = w->fHasUpdate ? w->rclUpdate : RECTL{};
    return w->fHasUpdate ? TRUE : FALSE;
}

HPS WinBeginPaint(HWND hwnd, HPS, PRECTL prclPaint)
{
    auto w = FindWindow(hwnd);
    if (!w)
        return NULLHANDLE;
    RECTL rcl{};
    std::shared_ptr<core::Bitmap> surface;
    {
        std::lock_guard lock(g_windowsLock);
        if (w->fHasUpdate)
            rcl = w->rclUpdate;
        w->fHasUpdate = false;
        w->rclUpdate = RECTL{};
        surface = w->surface;
    }
    if (prclPaint)
        *prclPaint = rcl;
    return surface ? core::CreateSurfacePS(hwnd, surface, w->surfaceLock, rcl) : NULLHANDLE;
}

BOOL WinEndPaint(HPS hps)
{
    RECTL rcl;
    HWND hwnd = core::DestroySurfacePS(hps, &rcl);
    if (hwnd == NULLHANDLE)
        return FALSE;
    if (!IsEmpty(rcl))
        core::DriverSurfaceChanged(hwnd, rcl);
    return TRUE;
}

HPS WinGetPS(HWND hwnd)
{
    auto w = FindWindow(hwnd);
    if (!w)
        return NULLHANDLE;
    std::shared_ptr<core::Bitmap> surface;
    RECTL whole;
    {
        std::lock_guard lock(g_windowsLock);
        surface = w->surface;
        whole = RECTL{0, 0, w->cx, w->cy};
    }
    return surface ? core::CreateSurfacePS(hwnd, surface, w->surfaceLock, whole) : NULLHANDLE;
}

BOOL WinReleasePS(HPS hps)
{
    return WinEndPaint(hps);
}

BOOL WinScrollWindow(HWND hwnd, LONG dx, LONG dy, const RECTL*, const RECTL*, HPS, PRECTL prclUpdate, ULONG fs)
{
    auto w = FindWindow(hwnd);
    if (!w)
        return FALSE;
    RECTL strip{};
    {
        std::lock_guard lock(g_windowsLock);
        const LONG cx = w->cx, cy = w->cy;
        if (w->surface) {
            std::lock_guard surfaceLock(*w->surfaceLock);
            core::Bitmap& s = *w->surface;
            // What is drawn inverted onto the window stays where it was
            // drawn: it leaves before the picture moves and comes back after.
            core::FlipInversions(s);
            // A surface that could not follow a resize is smaller than the
            // window: only its own pixels move.
            const LONG width = std::min(cx, s.cx) - std::abs(dx), height = std::min(cy, s.cy) - std::abs(dy);
            if (width > 0 && height > 0) {
                const LONG xs = dx < 0 ? -dx : 0, xd = dx > 0 ? dx : 0;
                for (LONG i = 0; i < height; ++i) {
                    const LONG r = dy > 0 ? height - 1 - i : i;  // never overwrite a row before it is read
                    const LONG ys = (dy < 0 ? -dy : 0) + r, yd = (dy > 0 ? dy : 0) + r;
                    std::memmove(s.Row(yd) + 3 * static_cast<size_t>(xd), s.Row(ys) + 3 * static_cast<size_t>(xs),
                                 3 * static_cast<size_t>(width));
                }
            }
            core::FlipInversions(s);
        }
        if (w->fHasUpdate) {
            // The pending update area moves with the contents.
            w->rclUpdate = Intersect(RECTL{w->rclUpdate.xLeft + dx, w->rclUpdate.yBottom + dy,
                                           w->rclUpdate.xRight + dx, w->rclUpdate.yTop + dy},
                                     RECTL{0, 0, cx, cy});
            w->fHasUpdate = !IsEmpty(w->rclUpdate);
        }
        if (dx > 0)
            strip = RECTL{0, 0, std::min(dx, cx), cy};
        else if (dx < 0)
            strip = RECTL{std::max<LONG>(cx + dx, 0), 0, cx, cy};
        else if (dy > 0)
            strip = RECTL{0, 0, cx, std::min(dy, cy)};
        else if (dy < 0)
            strip = RECTL{0, std::max<LONG>(cy + dy, 0), cx, cy};
    }
    if (prclUpdate)
        *prclUpdate = strip;
    RECTL whole;
    {
        std::lock_guard lock(g_windowsLock);
        whole = RECTL{0, 0, w->cx, w->cy};
    }
    core::DriverSurfaceChanged(hwnd, whole);
    if (fs & SW_INVALIDATERGN)
        InvalidateWindow(*w, &strip);
    return TRUE;
}

bool HostCopySurface(HWND hwnd, const RECTL& rcl, BYTE* pbDest, int cbStride)
{
    auto w = FindWindow(hwnd);
    if (!w)
        return false;
    std::shared_ptr<core::Bitmap> surface;
    {
        std::lock_guard lock(g_windowsLock);
        surface = w->surface;
    }
    if (!surface)
        return false;
    std::lock_guard surfaceLock(*w->surfaceLock);
    const RECTL r = Intersect(rcl, RECTL{0, 0, surface->cx, surface->cy});
    if (IsEmpty(r))
        return false;
    // A paint may still ask for the size the window had a moment ago.
    if (r.xLeft != rcl.xLeft || r.yBottom != rcl.yBottom || r.xRight != rcl.xRight || r.yTop != rcl.yTop)
        for (LONG out = 0; out < rcl.yTop - rcl.yBottom; ++out)
            std::memset(pbDest + static_cast<size_t>(out) * cbStride, 0, 3 * static_cast<size_t>(rcl.xRight - rcl.xLeft));
    for (LONG y = r.yTop - 1; y >= r.yBottom; --y)
        std::memcpy(pbDest + static_cast<size_t>(rcl.yTop - 1 - y) * cbStride + 3 * static_cast<size_t>(r.xLeft - rcl.xLeft),
                    surface->Row(y) + 3 * static_cast<size_t>(r.xLeft), 3 * static_cast<size_t>(r.xRight - r.xLeft));
    return true;
}
