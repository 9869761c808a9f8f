// Window classes and windows: a handle table of records holding class,
// procedure, window words, parent, owner, id, text, position, style, the
// update region and, for every window that paints, a 24-bit surface. A
// window belongs to the queue of the thread that created it. Frames lay
// out their client by the host's frame model.
// Painting lives in paint.cpp, input, focus and capture in input.cpp; the
// table they share is windowtable.h.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "../host/driver.h"
#include "../pmgpi.h"
#include "../pmwin.h"
#include "internal.h"
#include "windowtable.h"

using namespace core::windows;

namespace core::windows {

// Never destroyed, like the queue table.
std::mutex& g_windowsLock = *new std::mutex;
// A record is held by shared_ptr, so code that has found a window can go on using its record after
// the handle is erased from the table.
std::unordered_map<HWND, std::shared_ptr<Window>>& g_windows = *new std::unordered_map<HWND, std::shared_ptr<Window>>;

// Takes the table's lock itself and lets it go on return. The lock is not recursive, so callers
// look the window up first and lock afterwards to read or change its fields.
std::shared_ptr<Window> FindWindow(HWND hwnd)
{
    std::lock_guard lock(g_windowsLock);
    auto it = g_windows.find(hwnd);
    return it == g_windows.end() ? nullptr : it->second;
}

}  // namespace core::windows

namespace {

// WinCreateWindow copies these settings into the new window, so registering a class again affects
// only windows created later.
struct WindowClass {
    PFNWP pfnWndProc = nullptr;
    ULONG flStyle = 0;
    ULONG cbWindowData = 0;
};

// Never destroyed either.
std::map<std::string, WindowClass>& g_classes = *new std::map<std::string, WindowClass>;
// Counts up by one per window under g_windowsLock, which is why sorting by handle gives the order
// of creation.
HWND g_nextWindow = 0x10;  // below are the predefined handles
LONG g_cFramesPlaced = 0;

// SetPosition calls this with g_windowsLock held, so whatever answers must not take that lock.
HostMetrics Metrics()
{
    return core::DriverMetrics();
}

// Adds nothing to the default handling: the client of a frame is laid out by SetPosition, not in
// answer to WM_SIZE here.
MRESULT FrameWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The client area of a frame of cx by cy under the host's frame model.
RECTL ClientArea(const Window& frame, LONG cx, LONG cy)
{
    const HostMetrics m = Metrics();
    const LONG bx = (frame.flCreateFlags & FCF_SIZEBORDER) ? m.cxSizeBorder : 0;
    const LONG by = (frame.flCreateFlags & FCF_SIZEBORDER) ? m.cySizeBorder : 0;
    const LONG title = (frame.flCreateFlags & FCF_TITLEBAR) ? m.cyTitleBar : 0;
    // y grows upwards, so the title bar comes off the top. With borders of 4 and a title bar of
    // 20, a 300 by 200 frame gives {4, 4, 296, 176}. The max keeps a frame smaller than its
    // borders from getting a client of negative size.
    return RECTL{bx, by, std::max<LONG>(bx, cx - bx), std::max<LONG>(by, cy - by - title)};
}

HWND ChildWithId(HWND hwndParent, ULONG id)
{
    std::lock_guard lock(g_windowsLock);
    HWND found = NULLHANDLE;
    // The map has no useful order, so among children with the same id the lowest handle wins, the
    // one created first.
    for (const auto& [h, w] : g_windows)
        if (w->hwndParent == hwndParent && w->id == id && (found == NULLHANDLE || h < found))
            found = h;
    return found;
}

// Moves, sizes, shows or hides a window. A changed size reaches the window
// as WM_SIZE, after its surface has the new size; a frame then lays out
// its client. fFromHost: the host already shows the change.
void SetPosition(HWND hwnd, LONG x, LONG y, LONG cx, LONG cy, ULONG fl, bool fFromHost)
{
    auto w = FindWindow(hwnd);
    if (!w)
        return;
    LONG cxOld, cyOld;
    // Values equal to the present ones set neither flag, so repeating a position sends no WM_SIZE
    // and tells the driver nothing.
    bool fChanged = false, fSized = false;
    {
        std::lock_guard lock(g_windowsLock);
        cxOld = w->cx;
        cyOld = w->cy;
        if ((fl & SWP_MOVE) && (w->x != x || w->y != y)) {
            w->x = x;
            w->y = y;
            fChanged = true;
        }
        if (fl & SWP_SIZE) {
            cx = std::max<LONG>(cx, 0);
            cy = std::max<LONG>(cy, 0);
            if (cx != w->cx || cy != w->cy) {
                w->cx = cx;
                w->cy = cy;
                fChanged = fSized = true;
            }
        }
        if (fSized && w->fAwaitingShellPosition && !(fl & SWP_MOVE)) {
            // Where a shell places a new frame: cascaded from the top left.
            w->fAwaitingShellPosition = false;
            // Ten places 24 apart, from 0 to 216; the eleventh frame starts again at 0.
            const LONG step = 24 * (g_cFramesPlaced++ % 10);
            // The whole frame stays on the work area where it fits there.
            const RECTL work = Metrics().rclWorkArea;
            // Uses the width just stored. On a work area from 0 to 1920 the third frame (step 48)
            // goes to 80 if it is 800 wide, but to 20 if it is 1900 wide. One wider than the area
            // starts at its left edge.
            w->x = std::max<LONG>(work.xLeft, std::min<LONG>(work.xLeft + 32 + step, work.xRight - w->cx));
            // y is the bottom edge, hence the height is subtracted: with a work area up to 1080,
            // step 48 and a height of 600 it is 368.
            w->y = std::max<LONG>(work.yBottom, work.yTop - 64 - step - w->cy);
            fChanged = true;
        }
        // Stands before the visibility step so that merely showing or hiding a frame, even with an
        // unchanged position passed along, does not count as a placement.
        if (w->fFrame && fChanged && !fFromHost && (fl & (SWP_MOVE | SWP_SIZE)))
            ++w->ulPlacement;
        // SWP_SHOW wins if both flags are given; with neither, the visibility stays as it is.
        const ULONG flVisible = (fl & SWP_SHOW) ? WS_VISIBLE : (fl & SWP_HIDE) ? 0 : (w->flStyle & WS_VISIBLE);
        if ((w->flStyle & WS_VISIBLE) != flVisible) {
            w->flStyle = (w->flStyle & ~WS_VISIBLE) | flVisible;
            fChanged = true;
        }
        if (fSized && w->fPaints) {
            // The surface's lock is taken inside the table's lock; code that needs both must keep
            // this order.
            std::lock_guard surfaceLock(*w->surfaceLock);
            // A surface that no presentation space holds takes the new size
            // in its own pages. The first paint at a new size copies the
            // whole picture from a view's bitmap, under that bitmap's lock;
            // on fresh pages it took a fault every 4 KB, 4 to 9 ms in which
            // the view's worker could write no row. Made anew, a surface
            // keeps room for a quarter more, for a frame being dragged wider.
            if (!w->surface || w->surface.use_count() != 1 || !core::ReshapeBitmap(*w->surface, w->cx, w->cy)) {
                // Whoever still holds the old bitmap keeps it alive and unchanged in size. If no
                // new one can be made, the old surface stays in place.
                auto surface = core::MakeBitmap(w->cx, w->cy, true);
                if (surface) {
                    surface->fWindowSurface = true;
                    w->surface = surface;
                }
            }
        }
    }
    if (fSized) {
        // Called directly on the current thread with the old size, then the new. Neither lock is
        // held, since the procedure may call back into the functions here.
        w->pfnWndProc(hwnd, WM_SIZE, MPFROM2SHORT(static_cast<USHORT>(cxOld), static_cast<USHORT>(cyOld)),
                      MPFROM2SHORT(static_cast<USHORT>(w->cx), static_cast<USHORT>(w->cy)));
        if (w->flClassStyle & CS_SIZEREDRAW)
            InvalidateWindow(*w, nullptr);
    }
    // Comes after the frame's own WM_SIZE. The inner call sends the client its WM_SIZE if its size
    // changed, and SWP_SHOW makes it visible.
    if (w->fFrame && fSized) {
        HWND hwndClient = ChildWithId(hwnd, FID_CLIENT);
        if (hwndClient != NULLHANDLE) {
            RECTL r = ClientArea(*w, w->cx, w->cy);
            SetPosition(hwndClient, r.xLeft, r.yBottom, r.xRight - r.xLeft, r.yTop - r.yBottom,
                        SWP_MOVE | SWP_SIZE | SWP_SHOW, fFromHost);
        }
    }
    // Last, so that a driver reading the frame through HostQueryFrame finds the client laid out
    // too. A change that came from the host is not reported back to it.
    if (w->fFrame && fChanged && !fFromHost)
        core::DriverFrameChanged(hwnd);
}

// The slot of a window word, or nullptr for an index outside the words.
uintptr_t* WordSlot(Window& w, LONG index)
{
    // The index is a byte offset in steps of 4, though each slot is as wide as a pointer. With two
    // slots, 0 and 4 are valid; 2, 8 and negative values are not. Callers hold g_windowsLock.
    if (index < 0 || index % 4 != 0 || static_cast<size_t>(index) / 4 >= w.words.size())
        return nullptr;
    return &w.words[static_cast<size_t>(index) / 4];
}

}  // namespace

namespace core {

HMQ QueueOfWindow(HWND hwnd)
{
    auto w = FindWindow(hwnd);
    return w ? w->hmq : NULLHANDLE;
}

// Besides the procedure, reports whether the caller runs on the window's thread. pfOwnThread must
// not be null; for an unknown handle it receives false.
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

void RegisterSystemClass(PCSZ pszClass, PFNWP pfn, ULONG cbWindowData)
{
    std::lock_guard lock(g_windowsLock);
    // Leaves an existing class of that name alone, unlike WinRegisterClass, which replaces it.
    // This lets WinCreateWindow call it for every frame.
    g_classes.try_emplace(pszClass, WindowClass{pfn, 0, cbWindowData});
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
    const bool fFrame = std::strcmp(pszClass, WC_FRAME) == 0;
    // Must come before the lock below, which this call takes itself.
    if (fFrame)
        core::RegisterSystemClass(WC_FRAME, FrameWndProc, 0);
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
        // Rounds up to whole slots: 6 bytes give (6 + 3) / 4 = 2. All start as zero.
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
        w->cx = std::max<LONG>(cx, 0);
        w->cy = std::max<LONG>(cy, 0);
        w->fFrame = fFrame;
        w->fPaints = !fFrame && std::strcmp(pszClass, WC_MENU) != 0;
        if (w->fPaints) {
            // A failed allocation does not stop the creation; the next change of size tries again.
            w->surface = core::MakeBitmap(w->cx, w->cy, true);
            if (w->surface)
                w->surface->fWindowSurface = true;
        }
        // Only for a frame is pCtlData read here; other classes get it untouched with WM_CREATE.
        if (fFrame && pCtlData) {
            const auto* fcd = static_cast<const FRAMECDATA*>(pCtlData);
            w->flCreateFlags = fcd->flCreateFlags;
            w->idResources = fcd->idResources;
            w->fAwaitingShellPosition = (fcd->flCreateFlags & FCF_SHELLPOSITION) != 0;
        }
        // Entered before WM_CREATE is sent, so the procedure can already use its own handle.
        g_windows.emplace(w->hwnd, w);
    }
    if (fFrame)
        core::CallDriver([hwnd = w->hwnd](const HostDriver& d) { d.pfnFrameCreated(hwnd); });
    // A non-zero answer to WM_CREATE refuses the creation.
    if (w->pfnWndProc(w->hwnd, WM_CREATE, pCtlData, nullptr) != nullptr) {
        // The ordinary destruction also removes children made during WM_CREATE, sends WM_DESTROY
        // and, for a frame, tells the driver, which has heard of its creation by now.
        WinDestroyWindow(w->hwnd);
        return NULLHANDLE;
    }
    return w->hwnd;
}

BOOL WinDestroyWindow(HWND hwnd)
{
    auto w = FindWindow(hwnd);
    // Only the creating thread may destroy a window. The flag turns away a second call made from
    // the window's own WM_DESTROY.
    if (!w || w->fDestroying || w->thread != std::this_thread::get_id())
        return FALSE;
    w->fDestroying = true;
    // Children first, then the window itself.
    std::vector<HWND> children;
    {
        // The handles are copied out because each child's destruction takes this lock and erases
        // from the map.
        std::lock_guard lock(g_windowsLock);
        for (const auto& [h, c] : g_windows)
            if (c->hwndParent == hwnd)
                children.push_back(h);
    }
    std::sort(children.begin(), children.end());
    for (HWND child : children)
        WinDestroyWindow(child);
    // The window is still in the table, so its procedure can read its words and text one last
    // time.
    w->pfnWndProc(hwnd, WM_DESTROY, nullptr, nullptr);
    // After WM_DESTROY, so that focus or capture taken while handling it is dropped as well.
    ForgetInputOf(hwnd);
    {
        std::lock_guard lock(g_windowsLock);
        g_windows.erase(hwnd);
    }
    if (w->fFrame)
        core::CallDriver([hwnd](const HostDriver& d) { d.pfnFrameDestroyed(hwnd); });
    return TRUE;
}

BOOL WinIsWindow(HAB, HWND hwnd)
{
    return FindWindow(hwnd) ? TRUE : FALSE;
}

HWND WinQueryWindow(HWND hwnd, LONG cmd)
{
    auto w = FindWindow(hwnd);
    if (!w)
        return NULLHANDLE;
    switch (cmd) {
    case QW_PARENT:
        return w->hwndParent;
    case QW_OWNER:
        return w->hwndOwner;
    default:
        return NULLHANDLE;
    }
}

HWND WinWindowFromID(HWND hwndParent, ULONG id)
{
    return ChildWithId(hwndParent, id);
}

HAB WinQueryAnchorBlock(HWND hwnd)
{
    return FindWindow(hwnd) ? 1 : NULLHANDLE;
}

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText)
{
    auto w = FindWindow(hwnd);
    if (!w)
        return FALSE;
    bool fChanged;
    {
        std::lock_guard lock(g_windowsLock);
        const std::string text = pszText ? pszText : "";
        fChanged = w->text != text;
        w->text = text;
    }
    // Called without the lock, which HostQueryFrame takes to read the title. A frame is reported
    // even if its text is the same, a control only on a change.
    if (w->fFrame)
        core::DriverFrameChanged(hwnd);
    else if (fChanged)
        core::ControlTextChanged(hwnd);
    return TRUE;
}

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PSZ pchBuffer)
{
    auto w = FindWindow(hwnd);
    if (!w || cchBufferMax <= 0 || !pchBuffer)
        return 0;
    std::lock_guard lock(g_windowsLock);
    // The buffer size includes the closing zero: "hello" into 4 bytes gives "hel" and returns 3.
    const size_t n = std::min<size_t>(w->text.size(), static_cast<size_t>(cchBufferMax) - 1);
    std::memcpy(pchBuffer, w->text.data(), n);
    pchBuffer[n] = '\0';
    return static_cast<LONG>(n);
}

BOOL WinSetWindowPos(HWND hwnd, HWND, LONG x, LONG y, LONG cx, LONG cy, ULONG fl)
{
    if (!FindWindow(hwnd))
        return FALSE;
    SetPosition(hwnd, x, y, cx, cy, fl, false);
    return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp)
{
    auto w = FindWindow(hwnd);
    if (!w || !pswp)
        return FALSE;
    std::lock_guard lock(g_windowsLock);
    *pswp = SWP{};
    // Reports visibility only; no move or size flag is set.
    pswp->fl = (w->flStyle & WS_VISIBLE) ? SWP_SHOW : SWP_HIDE;
    pswp->x = w->x;
    pswp->y = w->y;
    pswp->cx = w->cx;
    pswp->cy = w->cy;
    pswp->hwnd = hwnd;
    return TRUE;
}

BOOL WinIsWindowVisible(HWND hwnd)
{
    auto w = FindWindow(hwnd);
    if (!w)
        return FALSE;
    std::lock_guard lock(g_windowsLock);
    // Looks at the window's own style bit, not at its parents'.
    return (w->flStyle & WS_VISIBLE) ? TRUE : FALSE;
}

LONG WinQuerySysValue(HWND, LONG iSysValue)
{
    const HostMetrics m = Metrics();
    switch (iSysValue) {
    case SV_CXSCREEN:
        return m.cxScreen;
    case SV_CYSCREEN:
        return m.cyScreen;
    case SV_CXSIZEBORDER:
        return m.cxSizeBorder;
    case SV_CYSIZEBORDER:
        return m.cySizeBorder;
    case SV_CYTITLEBAR:
        return m.cyTitleBar;
    default:
        return 0;
    }
}

BOOL WinQueryDesktopWorkArea(HWND, PRECTL prclWorkArea)
{
    if (!prclWorkArea)
        return FALSE;
    const HostMetrics m = Metrics();
    const RECTL& r = m.rclWorkArea;
    // A driver that knows no work area gives the whole screen.
    *prclWorkArea = r.xRight > r.xLeft && r.yTop > r.yBottom ? r : RECTL{0, 0, m.cxScreen, m.cyScreen};
    return TRUE;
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
    // Shares the slots of WinSetWindowPtr and replaces the whole slot, not just 4 bytes of it.
    return WinSetWindowPtr(hwnd, index, reinterpret_cast<PVOID>(static_cast<uintptr_t>(ul)));
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index)
{
    if (index == QWL_STYLE) {
        auto w = FindWindow(hwnd);
        if (!w)
            return 0;
        std::lock_guard lock(g_windowsLock);
        return w->flStyle;
    }
    // A bad index or unknown window reads as 0, just like a stored 0.
    return static_cast<ULONG>(reinterpret_cast<uintptr_t>(WinQueryWindowPtr(hwnd, index)));
}

BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask)
{
    auto w = FindWindow(hwnd);
    if (!w || index != QWL_STYLE)
        return FALSE;
    std::lock_guard lock(g_windowsLock);
    // Bits outside the mask stay: style 1100 with data 0001 and mask 0101 becomes 1001 in binary.
    // No message is sent and the driver is not told.
    w->flStyle = (w->flStyle & ~flMask) | (flData & flMask);
    return TRUE;
}

bool HostQueryFrame(HWND hwndFrame, HostFrameInfo* p)
{
    auto w = FindWindow(hwndFrame);
    if (!w || !w->fFrame)
        return false;
    // Both lookups take the lock, so they come before it is held here. Without a client, c is null
    // and the client fields stay zero.
    HWND hwndClient = ChildWithId(hwndFrame, FID_CLIENT);
    auto c = FindWindow(hwndClient);
    std::lock_guard lock(g_windowsLock);
    std::memset(p, 0, sizeof *p);
    std::snprintf(p->szText, sizeof p->szText, "%s", w->text.c_str());
    p->x = w->x;
    p->y = w->y;
    p->cx = w->cx;
    p->cy = w->cy;
    p->ulPlacement = w->ulPlacement;
    p->fVisible = (w->flStyle & WS_VISIBLE) != 0;
    p->idIcon = (w->flCreateFlags & FCF_ICON) ? w->idResources : 0;
    if (c) {
        p->hwndClient = hwndClient;
        p->xClient = c->x;
        p->yClient = c->y;
        p->cxClient = c->cx;
        p->cyClient = c->cy;
    }
    return true;
}

void HostFrameSized(HWND hwndFrame, LONG cx, LONG cy)
{
    SetPosition(hwndFrame, 0, 0, cx, cy, SWP_SIZE, true);
}

void HostFrameMoved(HWND hwndFrame, LONG x, LONG y)
{
    SetPosition(hwndFrame, x, y, 0, 0, SWP_MOVE, true);
}

void HostFrameMetricsChanged()
{
    // Collected first, because SetPosition below takes the lock and calls window procedures.
    std::vector<HWND> frames;
    {
        std::lock_guard lock(g_windowsLock);
        for (const auto& [h, w] : g_windows)
            if (w->fFrame && !w->fDestroying)
                frames.push_back(h);
    }
    for (HWND hwndFrame : frames) {
        auto w = FindWindow(hwndFrame);
        HWND hwndClient = ChildWithId(hwndFrame, FID_CLIENT);
        // A procedure called for an earlier frame may have destroyed this one since the list was
        // made.
        if (!w || hwndClient == NULLHANDLE)
            continue;
        LONG cx, cy;
        {
            std::lock_guard lock(g_windowsLock);
            cx = w->cx;
            cy = w->cy;
        }
        if (cx == 0 || cy == 0)
            continue;  // not laid out yet: its first size does it
        const RECTL r = ClientArea(*w, cx, cy);
        // Without SWP_SHOW, so that new metrics do not reveal a client that is hidden.
        SetPosition(hwndClient, r.xLeft, r.yBottom, r.xRight - r.xLeft, r.yTop - r.yBottom, SWP_MOVE | SWP_SIZE,
                    true);
    }
}

void HostFrameCloseRequested(HWND hwndFrame)
{
    HWND hwndClient = ChildWithId(hwndFrame, FID_CLIENT);
    // Posted rather than called, so the window's own thread handles it. The client is asked first,
    // the frame only if it has none.
    WinPostMsg(hwndClient != NULLHANDLE ? hwndClient : hwndFrame, WM_CLOSE, nullptr, nullptr);
}

ULONG WinEnumWindowsOfClass(PCSZ pszClass, HWND* ahwnd, ULONG chwndMax)
{
    std::vector<HWND> found;
    {
        std::lock_guard lock(g_windowsLock);
        for (const auto& [hwnd, w] : g_windows)
            if (!w->fDestroying && pszClass && w->className == pszClass)
                found.push_back(hwnd);
    }
    std::sort(found.begin(), found.end());  // in the order they were made
    // A null array asks for the count alone. Otherwise the result is the number copied, at most
    // chwndMax.
    if (!ahwnd)
        return static_cast<ULONG>(found.size());
    const ULONG n = std::min<ULONG>(static_cast<ULONG>(found.size()), chwndMax);
    std::copy_n(found.begin(), n, ahwnd);
    return n;
}
