// Window services: anchor blocks, message queues bound to threads,
// window classes and windows with their words and update regions.
#pragma once

#include <atomic>
#include <cstdint>

#include "pmtypes.h"

// Message numbers of the window system.
constexpr ULONG WM_NULL = 0x0000;
constexpr ULONG WM_CREATE = 0x0001;
constexpr ULONG WM_DESTROY = 0x0002;
constexpr ULONG WM_SIZE = 0x0007;
// mp1 the other window of the change, mp2 TRUE for the window that gets
// the keyboard focus and FALSE for the one that loses it.
constexpr ULONG WM_SETFOCUS = 0x000F;
constexpr ULONG WM_COMMAND = 0x0020;
constexpr ULONG WM_PAINT = 0x0023;
// mp1 the timer's id (WinStartTimer).
constexpr ULONG WM_TIMER = 0x0024;
constexpr ULONG WM_CLOSE = 0x0029;
constexpr ULONG WM_QUIT = 0x002A;
constexpr ULONG WM_MOUSEMOVE = 0x0070;
// Mouse button 3 (the middle button): mp1 the pointer position (x low, y
// high, client coordinates), mp2 the KC_SHIFT, KC_CTRL and KC_ALT flags in
// its high half.
constexpr ULONG WM_BUTTON3DOWN = 0x0077;
constexpr ULONG WM_BUTTON3UP = 0x0078;
constexpr ULONG WM_CHAR = 0x007A;
constexpr ULONG WM_BEGINSELECT = 0x0416;
constexpr ULONG WM_ENDSELECT = 0x0417;
constexpr ULONG WM_CONTEXTMENU = 0x0419;
// The layer's own: a press of mouse button 8 (back) or 9 (forward), which
// the window system has no message for. mp1 the position as for the other
// pointer messages, mp2 the button's number in its low half.
constexpr ULONG WM_XBUTTONDOWN = 0x0F10;

// The mouse wheel: mp1 the pointer position (x low, y high, client
// coordinates), mp2 the notches turned in its low half as a signed value
// (positive: away from the user) and the KC_ shift flags in its high half.
// WM_BEGINSELECT carries the same shift flags in the high half of its mp2.
constexpr ULONG WM_MOUSEWHEEL = 0x0430;
constexpr ULONG WM_USER = 0x1000;

constexpr HWND HWND_DESKTOP = 1;
constexpr HWND HWND_OBJECT = 2;
constexpr HWND HWND_TOP = 3;
constexpr HWND HWND_BOTTOM = 4;

// WinPeekMsg options.
constexpr ULONG PM_NOREMOVE = 0x0000;
constexpr ULONG PM_REMOVE = 0x0001;

// Window class styles.
constexpr ULONG CS_SIZEREDRAW = 0x00000004;

// Window styles.
constexpr ULONG WS_VISIBLE = 0x80000000;
constexpr ULONG WS_DISABLED = 0x40000000;

// The frame window class and its creation flags.
constexpr PCSZ WC_FRAME = "#1";
constexpr PCSZ WC_MENU = "#4";
constexpr ULONG FCF_TITLEBAR = 0x00000001;
constexpr ULONG FCF_SYSMENU = 0x00000002;
constexpr ULONG FCF_MENU = 0x00000004;
constexpr ULONG FCF_SIZEBORDER = 0x00000008;
constexpr ULONG FCF_MINBUTTON = 0x00000010;
constexpr ULONG FCF_MAXBUTTON = 0x00000020;
constexpr ULONG FCF_SHELLPOSITION = 0x00000400;
constexpr ULONG FCF_TASKLIST = 0x00000800;
constexpr ULONG FCF_ICON = 0x00004000;

struct FRAMECDATA {
    USHORT cb;
    ULONG flCreateFlags;
    USHORT hmodResources;
    USHORT idResources;
};

constexpr ULONG FID_CLIENT = 0x8008;

// WinQueryWindow.
constexpr LONG QW_PARENT = 5;
constexpr LONG QW_OWNER = 4;

// WinSetWindowPos and the SWP record.
constexpr ULONG SWP_SIZE = 0x0001;
constexpr ULONG SWP_MOVE = 0x0002;
constexpr ULONG SWP_ZORDER = 0x0004;
constexpr ULONG SWP_SHOW = 0x0008;
constexpr ULONG SWP_HIDE = 0x0010;
constexpr ULONG SWP_ACTIVATE = 0x0080;

struct SWP {
    ULONG fl;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
    ULONG ulReserved1;
    ULONG ulReserved2;
};
typedef SWP* PSWP;

// System values.
constexpr LONG SV_CXSCREEN = 20;
constexpr LONG SV_CYSCREEN = 21;
constexpr LONG SV_CXSIZEBORDER = 4;
constexpr LONG SV_CYSIZEBORDER = 5;
constexpr LONG SV_CYTITLEBAR = 30;

// WM_CHAR: flags in the low half of mp1, the character in the low half
// of mp2 and the virtual key in its high half.
constexpr USHORT KC_CHAR = 0x0001;
constexpr USHORT KC_VIRTUALKEY = 0x0002;
constexpr USHORT KC_SCANCODE = 0x0004;
constexpr USHORT KC_SHIFT = 0x0008;
constexpr USHORT KC_CTRL = 0x0010;
constexpr USHORT KC_ALT = 0x0020;
constexpr USHORT KC_KEYUP = 0x0040;
constexpr USHORT KC_PREVDOWN = 0x0080;
constexpr USHORT VK_ESC = 0x0F;
constexpr USHORT VK_ENTER = 0x1E;
constexpr USHORT VK_NEWLINE = 0x08;
constexpr USHORT VK_TAB = 0x06;
constexpr USHORT VK_LEFT = 0x15;
constexpr USHORT VK_UP = 0x16;
constexpr USHORT VK_RIGHT = 0x17;
constexpr USHORT VK_DOWN = 0x18;
constexpr USHORT VK_BACKSPACE = 0x05;
constexpr USHORT VK_HOME = 0x14;
constexpr USHORT VK_F1 = 0x20;
// With KC_CTRL set the character is the key's own ('s', ','), never the
// control code a terminal would make of it.
constexpr USHORT VK_F10 = 0x29;
// The context-menu key of PC keyboards. It has a value of its own: F10
// alone is not a menu request here.
constexpr USHORT VK_MENU = 0x50;

// Window words that are not user data.
constexpr LONG QWL_STYLE = -2;

// Window word indexes. Every 4-byte word of a window is kept pointer-wide,
// so QWL_USER can hold a pointer on a 64-bit system.
constexpr LONG QWL_USER = 0;

// Anchor blocks and queues.
HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);
HMQ WinQueryQueueOfThread();  // the calling thread's queue, or NULLHANDLE

BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast);
BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast,
                ULONG fl);
MRESULT WinDispatchMsg(HAB hab, const QMSG* pqmsg);
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// While set, every post into the calling thread's queue and every change of
// the thread's priority class (DosSetPriority) advance *pSignal and wake its
// waiters, so that the thread can wait on one word for work of its own and
// for requests at once. Null ends it; the word must live until then.
void WinSetQueueSignal(std::atomic<uint32_t>* pSignal);

// Classes and windows.
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData);
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y,
                     LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData,
                     PVOID pPresParams);
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

HWND WinQueryWindow(HWND hwnd, LONG cmd);
// The windows of a class, oldest first: up to chwndMax into ahwnd; the
// number copied (ahwnd null: the number there are).
ULONG WinEnumWindowsOfClass(PCSZ pszClass, HWND* ahwnd, ULONG chwndMax);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
HAB WinQueryAnchorBlock(HWND hwnd);
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PSZ pchBuffer);
// Position and size relative to the parent (the screen for a frame),
// origin at the lower left. A size change of a window sends it WM_SIZE; a
// frame lays out its client, whose class may ask for a full repaint
// (CS_SIZEREDRAW).
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);
BOOL WinIsWindowVisible(HWND hwnd);
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);
// The part of the screen that windows may take: the screen less the
// panels and docks of the desktop.
BOOL WinQueryDesktopWorkArea(HWND hwndDesktop, PRECTL prclWorkArea);

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p);
PVOID WinQueryWindowPtr(HWND hwnd, LONG index);
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul);
ULONG WinQueryWindowULong(HWND hwnd, LONG index);
// QWL_STYLE only: the bits of flMask take the values of flData.
BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask);

// Update regions and painting. The update region of a window is kept as the
// bounding rectangle of everything invalidated since the last paint.
BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL WinValidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL WinQueryUpdateRect(HWND hwnd, PRECTL prcl);
// A presentation space on the window's 24-bit surface, clipped to the
// update region; WinEndPaint shows what changed.
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
BOOL WinEndPaint(HPS hps);
// A presentation space on the whole surface, for drawing outside WM_PAINT.
HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);
// All pointer messages go to hwnd until the capture is released
// (NULLHANDLE), also with the pointer outside the window.
BOOL WinSetCapture(HWND hwndDesktop, HWND hwnd);
HWND WinQueryCapture(HWND hwndDesktop);
// The keyboard goes to hwnd (NULLHANDLE: to none of the program's
// windows). The window losing the focus and the one getting it are each
// sent WM_SETFOCUS. A popup menu, a message box or a dialog takes the focus
// while it is shown.
BOOL WinSetFocus(HWND hwndDesktop, HWND hwnd);
HWND WinQueryFocus(HWND hwndDesktop);
BOOL WinScrollWindow(HWND hwnd, LONG dx, LONG dy, const RECTL* prclScroll, const RECTL* prclClip, HPS hrgnUpdate,
                     PRECTL prclUpdate, ULONG fs);
constexpr ULONG SW_INVALIDATERGN = 0x0002;

// A line of text the host draws over a window's surface, in a corner on a
// translucent plate: never part of the surface, so copies and saves of the
// picture do not see it. Null or empty: none. Setting it repaints the
// window, since the plate covers part of the picture.
BOOL WinSetOverlayText(HWND hwnd, PCSZ pszText);
// The overlay's text ('\n' between its lines); 0 when the window has none.
LONG WinQueryOverlayText(HWND hwnd, LONG cchBufferMax, PSZ pchBuffer);

// The clipboard's text: the host's clipboard where there is one, else a
// copy kept by the layer. Query: the length copied, 0 when it holds no text.
BOOL WinSetClipboardText(PCSZ pszText);
LONG WinQueryClipboardText(LONG cchBufferMax, PSZ pchBuffer);

// Timers: WM_TIMER is posted to hwnd every dtTimeout milliseconds until the
// timer is stopped; starting a running timer again restarts its period. It
// comes after posted messages and paints, and one that is due is not
// queued twice. hwnd must belong to the calling thread.
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);
// Milliseconds on a steady clock (the time the queue's messages carry).
ULONG WinGetCurrentTime(HAB hab);

// Resources: constant tables of the program registered by type and id.
constexpr ULONG RT_POINTER = 1;
constexpr ULONG RT_MENU = 3;
constexpr ULONG RT_DIALOG = 4;
BOOL WinRegisterResource(ULONG idType, ULONG idName, const void* pData, ULONG cbData);
const void* WinQueryResource(ULONG idType, ULONG idName, ULONG* pcbData);

// Message boxes: application-modal; the call runs a nested message loop
// until the user closes the box, so posted messages keep being handled.
constexpr ULONG MB_OK = 0x0000;
constexpr ULONG MB_ERROR = 0x0040;
constexpr ULONG MB_MOVEABLE = 0x4000;
constexpr ULONG MBID_OK = 1;
constexpr ULONG MBID_ERROR = 0xFFFF;
// The title of a box shown without a caption.
constexpr PCSZ MB_DEFAULT_CAPTION = "Error";
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle);
