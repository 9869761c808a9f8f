// Input: the default procedure's answer to the keyboard's way to a context
// menu, the pointer's capture and the keyboard's focus.
#include <atomic>

#include "../host/driver.h"
#include "../pmwin.h"
#include "internal.h"
#include "windowtable.h"

using namespace core::windows;

namespace {

// The keyboard's way to a context menu: the Menu key, or Shift+F10, going
// down. The menu opens under the pointer when it is over the window, else
// at the window's centre.
bool IsContextMenuKey(USHORT fs, USHORT usvk)
{
    if (!(fs & KC_VIRTUALKEY) || (fs & (KC_KEYUP | KC_PREVDOWN | KC_CTRL | KC_ALT)))
        return false;
    return usvk == VK_MENU || (usvk == VK_F10 && (fs & KC_SHIFT));
}

void ContextMenuFromKeyboard(HWND hwnd)
{
    SWP swp;
    if (!WinQueryWindowPos(hwnd, &swp))
        return;
    POINTL ptl;
    if (!core::DriverQueryPointer(hwnd, &ptl) || ptl.x < 0 || ptl.y < 0 || ptl.x >= swp.cx || ptl.y >= swp.cy)
        ptl = POINTL{swp.cx / 2, swp.cy / 2};
    WinSendMsg(hwnd, WM_CONTEXTMENU, MPFROM2SHORT(static_cast<USHORT>(ptl.x), static_cast<USHORT>(ptl.y)),
               MPFROM2SHORT(FALSE, TRUE));
}

}  // namespace

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CHAR:
        if (!IsContextMenuKey(SHORT1FROMMP(mp1), SHORT2FROMMP(mp2)))
            return MRFROMLONG(FALSE);
        ContextMenuFromKeyboard(hwnd);
        return MRFROMLONG(TRUE);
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

namespace {
std::atomic<HWND> g_hwndCapture{NULLHANDLE};
std::atomic<HWND> g_hwndFocus{NULLHANDLE};
}  // namespace

namespace core::windows {

// A window that is going away takes the capture and the focus with it,
// without messages: a driver must not keep grabbing the pointer for a
// widget that is about to be deleted.
void ForgetInputOf(HWND hwnd)
{
    HWND hwndExpected = hwnd;
    if (g_hwndCapture.compare_exchange_strong(hwndExpected, NULLHANDLE))
        core::CallDriver([](const HostDriver& d) { d.pfnCaptureChanged(NULLHANDLE); });
    hwndExpected = hwnd;
    g_hwndFocus.compare_exchange_strong(hwndExpected, NULLHANDLE);
}

}  // namespace core::windows

namespace {
void SendFocus(HWND hwnd, HWND hwndOther, BOOL fFocus)
{
    bool fOwnThread = false;
    if (hwnd == NULLHANDLE || !core::ProcedureOfWindow(hwnd, &fOwnThread))
        return;
    if (fOwnThread)
        WinSendMsg(hwnd, WM_SETFOCUS, reinterpret_cast<MPARAM>(hwndOther), MPFROMSHORT(static_cast<SHORT>(fFocus)));
    else
        WinPostMsg(hwnd, WM_SETFOCUS, reinterpret_cast<MPARAM>(hwndOther), MPFROMSHORT(static_cast<SHORT>(fFocus)));
}
}  // namespace

BOOL WinSetCapture(HWND, HWND hwnd)
{
    if (hwnd != NULLHANDLE && !FindWindow(hwnd))
        return FALSE;
    g_hwndCapture = hwnd;
    core::CallDriver([hwnd](const HostDriver& d) { d.pfnCaptureChanged(hwnd); });
    return TRUE;
}

HWND WinQueryCapture(HWND)
{
    return g_hwndCapture;
}

BOOL WinSetFocus(HWND, HWND hwnd)
{
    if (hwnd != NULLHANDLE && !FindWindow(hwnd))
        return FALSE;
    const HWND hwndOld = g_hwndFocus.exchange(hwnd);
    if (hwndOld == hwnd)
        return TRUE;
    // The loser hears first, as the keys it saw going down no longer reach it.
    SendFocus(hwndOld, hwnd, FALSE);
    if (g_hwndFocus == hwnd)
        SendFocus(hwnd, hwndOld, TRUE);
    return TRUE;
}

HWND WinQueryFocus(HWND)
{
    return g_hwndFocus;
}

void HostFocusChanged(HWND hwnd, bool fFocus)
{
    if (fFocus)
        WinSetFocus(HWND_DESKTOP, hwnd);
    else if (g_hwndFocus == hwnd)
        WinSetFocus(HWND_DESKTOP, NULLHANDLE);
}
