// Window classes and windows: a handle table of records holding class,
// procedure, window words, parent, owner, id, text, position and the update
// region. A window belongs to the queue of the thread that created it.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "../host/driver.h"
#include "../pmwin.h"
#include "internal.h"

namespace {

struct WindowClass {
    PFNWP pfnWndProc = nullptr;
    ULONG flStyle = 0;
    ULONG cbWindowData = 0;
};

struct Window {
    HWND hwnd = NULLHANDLE;
    std::string className;
    PFNWP pfnWndProc = nullptr;
    ULONG flClassStyle = 0;
    ULONG flStyle = 0;
    std::vector<uintptr_t> words;  // one pointer-wide slot per 4 bytes
    HWND hwndParent = NULLHANDLE;
    HWND hwndOwner = NULLHANDLE;
    ULONG id = 0;
    HMQ hmq = NULLHANDLE;
    std::thread::id thread;
    std::string text;
    LONG x = 0, y = 0, cx = 0, cy = 0;
    bool fHasUpdate = false;
    RECTL rclUpdate{};
    bool fDestroying = false;
};

// Never destroyed, like the queue table.
std::mutex& g_windowsLock = *new std::mutex;
std::map<std::string, WindowClass>& g_classes = *new std::map<std::string, WindowClass>;
std::unordered_map<HWND, std::shared_ptr<Window>>& g_windows = *new std::unordered_map<HWND, std::shared_ptr<Window>>;
HWND g_nextWindow = 0x10;  // below are the predefined handles

std::shared_ptr<Window> FindWindow(HWND hwnd)
{
    std::lock_guard lock(g_windowsLock);
    auto it = g_windows.find(hwnd);
    return it == g_windows.end() ? nullptr : it->second;
}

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

HMQ QueueOfWindow(HWND hwnd)
{
    auto w = FindWindow(hwnd);
    return w ? w->hmq : NULLHANDLE;
}

PFNWP ProcedureOfWindow(HWND hwnd, bool* pfOwnThread)
{
    auto w = FindWindow(hwnd);
    if (!w) {
        *pfOwnThread = false;
        return nullptr;
    }
    *pfOwnThread = w->thread == std::this_thread::get_id();
    return w->pfnWndProc;
}

}  // namespace core

BOOL WinRegisterClass(HAB, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData)
{
    if (!pszClassName || !pfnWndProc)
        return FALSE;
    std::lock_guard lock(g_windowsLock);
    g_classes[pszClassName] = WindowClass{pfnWndProc, flStyle, cbWindowData};
    return TRUE;
}

HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx,
                     LONG cy, HWND hwndOwner, HWND, ULONG id, PVOID pCtlData, PVOID)
{
    HMQ hmq = WinQueryQueueOfThread();
    if (!pszClass || hmq == NULLHANDLE)
        return NULLHANDLE;  // windows need a queue on their thread
    auto w = std::make_shared<Window>();
    {
        std::lock_guard lock(g_windowsLock);
        auto it = g_classes.find(pszClass);
        if (it == g_classes.end())
            return NULLHANDLE;
        w->hwnd = g_nextWindow++;
        w->className = pszClass;
        w->pfnWndProc = it->second.pfnWndProc;
        w->flClassStyle = it->second.flStyle;
        w->words.assign((it->second.cbWindowData + 3) / 4, 0);
        w->flStyle = flStyle;
        w->hwndParent = hwndParent;
        w->hwndOwner = hwndOwner;
        w->id = id;
        w->hmq = hmq;
        w->thread = std::this_thread::get_id();
        w->text = pszName ? pszName : "";
        w->x = x;
        w->y = y;
        w->cx = cx;
        w->cy = cy;
        g_windows.emplace(w->hwnd, w);
    }
    // A non-zero answer to WM_CREATE refuses the creation.
    if (w->pfnWndProc(w->hwnd, WM_CREATE, pCtlData, nullptr) != nullptr) {
        WinDestroyWindow(w->hwnd);
        return NULLHANDLE;
    }
    return w->hwnd;
}

BOOL WinDestroyWindow(HWND hwnd)
{
    auto w = FindWindow(hwnd);
    if (!w || w->fDestroying || w->thread != std::this_thread::get_id())
        return FALSE;
    w->fDestroying = true;
    // Children first, then the window itself.
    std::vector<HWND> children;
    {
        std::lock_guard lock(g_windowsLock);
        for (const auto& [h, c] : g_windows)
            if (c->hwndParent == hwnd)
                children.push_back(h);
    }
    std::sort(children.begin(), children.end());
    for (HWND child : children)
        WinDestroyWindow(child);
    w->pfnWndProc(hwnd, WM_DESTROY, nullptr, nullptr);
    std::lock_guard lock(g_windowsLock);
    g_windows.erase(hwnd);
    return TRUE;
}

BOOL WinIsWindow(HAB, HWND hwnd)
{
    return FindWindow(hwnd) ? TRUE : FALSE;
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM, MPARAM)
{
    switch (msg) {
    case WM_PAINT: {
        RECTL rcl;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
        WinEndPaint(hps);
        return nullptr;
    }
    case WM_CLOSE:
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        return nullptr;
    default:
        return nullptr;
    }
}

// The slot of a window word, or nullptr for an index outside the words.
static uintptr_t* WordSlot(Window& w, LONG index)
{
    if (index < 0 || index % 4 != 0 || static_cast<size_t>(index) / 4 >= w.words.size())
        return nullptr;
    return &w.words[static_cast<size_t>(index) / 4];
}

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p)
{
    auto w = FindWindow(hwnd);
    if (!w)
        return FALSE;
    std::lock_guard lock(g_windowsLock);
    uintptr_t* slot = WordSlot(*w, index);
    if (!slot)
        return FALSE;
    *slot = reinterpret_cast<uintptr_t>(p);
    return TRUE;
}

PVOID WinQueryWindowPtr(HWND hwnd, LONG index)
{
    auto w = FindWindow(hwnd);
    if (!w)
        return nullptr;
    std::lock_guard lock(g_windowsLock);
    uintptr_t* slot = WordSlot(*w, index);
    return slot ? reinterpret_cast<PVOID>(*slot) : nullptr;
}

BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul)
{
    return WinSetWindowPtr(hwnd, index, reinterpret_cast<PVOID>(static_cast<uintptr_t>(ul)));
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index)
{
    return static_cast<ULONG>(reinterpret_cast<uintptr_t>(WinQueryWindowPtr(hwnd, index)));
}

BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL)
{
    auto w = FindWindow(hwnd);
    if (!w)
        return FALSE;
    HMQ hmq;
    {
        std::lock_guard lock(g_windowsLock);
        RECTL whole{0, 0, w->cx, w->cy};
        RECTL r = prcl ? *prcl : whole;
        // Before a window has a size its update region is not clipped, so
        // that nothing invalidated early is lost.
        if (w->cx > 0 && w->cy > 0)
            r = Intersect(r, whole);
        if (IsEmpty(r))
            return TRUE;
        w->rclUpdate = w->fHasUpdate ? Union(w->rclUpdate, r) : r;
        w->fHasUpdate = true;
        hmq = w->hmq;
    }
    core::WakeQueue(hmq);
    return TRUE;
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
    RECTL rcl{};
    WinQueryUpdateRect(hwnd, &rcl);
    WinValidateRect(hwnd, nullptr, FALSE);
    if (prclPaint)
        *prclPaint = rcl;
    HostCurrentDriver().pfnSurfaceChanged(hwnd, &rcl);
    // Drawing on a window's surface is not offered yet: the paint only
    // reports and validates the update region.
    return NULLHANDLE;
}

BOOL WinEndPaint(HPS)
{
    return TRUE;
}
