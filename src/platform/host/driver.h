// The display driver interface: the one table of entry points between the
// layer's core and a host window system. The core keeps every observable
// state itself; a driver only mirrors it onto the host and turns the host's
// input into the layer's messages through the Host* calls below.
#pragma once

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../pmtypes.h"

// The frame model: the space a frame gives its borders and title bar, the
// screen, and the screen's work area (what panels and docks leave to
// windows; origin at the screen's lower left).
struct HostMetrics {
    LONG cxSizeBorder;
    LONG cySizeBorder;
    LONG cyTitleBar;
    LONG cxScreen;
    LONG cyScreen;
    RECTL rclWorkArea;
};

struct HostDriver {
    const char* pszName;
    // The main thread blocks in the host's event loop until a host event or a
    // wake-up arrives and handles what arrived. Null: the core waits on its
    // own condition variable.
    void (*pfnWaitEvents)(void);
    // A post, an invalidation or a driver call from another thread waits
    // for the host thread: make pfnWaitEvents return. The one entry that is
    // called on any thread.
    void (*pfnWakeHostThread)(void);
    void (*pfnQueryMetrics)(HostMetrics* pMetrics);
    // A frame window came or went; its text, position, size or visibility
    // changed (read them back with HostQueryFrame).
    void (*pfnFrameCreated)(HWND hwndFrame);
    void (*pfnFrameDestroyed)(HWND hwndFrame);
    void (*pfnFrameChanged)(HWND hwndFrame);
    // Part of a window's surface changed and should be shown again.
    void (*pfnSurfaceChanged)(HWND hwnd, const RECTL* prcl);
    // The pointer capture went to hwnd (NULLHANDLE: released).
    void (*pfnCaptureChanged)(HWND hwnd);
    // Where the pointer is, in hwnd's coordinates (pixels, origin lower
    // left, outside the window too); false when the host cannot tell.
    bool (*pfnQueryPointer)(HWND hwnd, POINTL* pptl);
    // Show a menu (read it with HostQueryMenu) at (x, y) of hwndParent;
    // the choice goes to hwndOwner as WM_COMMAND.
    void (*pfnPopupMenu)(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, ULONG fs);
    // Show message box idBox; when the user closes it, the driver calls
    // HostMessageBoxDismissed. The null driver closes it at once with OK.
    void (*pfnShowMessageBox)(ULONG idBox, HWND hwndOwner, const char* pszText, const char* pszCaption, ULONG flStyle);
    // A modal dialog after its WM_INITDLG (read it with HostQueryDialog),
    // and its end. Push buttons post WM_COMMAND with their id to the
    // dialog; Escape and the close button post DID_CANCEL.
    void (*pfnShowDialog)(HWND hwndDlg);
    void (*pfnDestroyDialog)(HWND hwndDlg);
    // The dialog procedure set a control's value or limits while the dialog
    // is shown (a button that fills in other fields): show them again.
    void (*pfnDialogChanged)(HWND hwndDlg);
    // Show file dialog idDlg for saving, proposing pszName (a bare name goes
    // into the last directory chosen); when the user closes it the driver
    // calls HostFileDialogDismissed. A dialog that asks before replacing an
    // existing file says so with fReplace. The null driver answers at once
    // with what the test set (NullSetFileDialogAnswer).
    void (*pfnShowFileDialog)(ULONG idDlg, HWND hwndOwner, const char* pszTitle, const char* pszFilter,
                              const char* pszName);
    // The clipboard's text: hand it to the host, or fetch it (false: the
    // host holds none of its own; the layer's copy is used).
    void (*pfnSetClipboardText)(const char* pszText);
    bool (*pfnQueryClipboardText)(std::string* pText);
    // A timer of the host thread falls due in ms milliseconds: make
    // pfnWaitEvents return then (a later call replaces the earlier one).
    void (*pfnWakeAfter)(ULONG ms);
};

// Installs a driver for the calling thread, which becomes the host thread:
// its queue is pumped through the driver. Entries left empty fall back to
// the null driver's. Passing nullptr reinstalls the null driver.
//
// The entries run on the host thread only, except pfnWakeHostThread. The
// core keeps what other threads do to windows and hands it to the driver
// when the host thread next looks at its queue. Without an installed driver
// there is no host thread, and the null driver's entries, which touch
// nothing but the core, run on the calling thread.
void HostInstallDriver(const HostDriver* pDriver);
const HostDriver& HostCurrentDriver();
bool HostIsHostThread();
bool HostIsHostThread(std::thread::id id);
bool HostHasHostThread();

extern const HostDriver NullHostDriver;

// What a driver reads of a menu.
struct HostMenuItem {
    USHORT afStyle;
    USHORT afAttribute;
    USHORT id;
    char szText[64];
    HWND hwndSubMenu;
};
struct HostMenuInfo {
    ULONG flStyle;  // MS_CONDITIONALCASCADE
    USHORT idDefault;
    std::vector<HostMenuItem> items;
};
bool HostQueryMenu(HWND hwndMenu, HostMenuInfo* pInfo);

// What a driver reads of a frame.
struct HostFrameInfo {
    char szText[256];
    LONG x, y, cx, cy;  // origin at the screen's lower left
    // Counts the program's own moves and sizes of the frame: the driver
    // applies position and size when this changes, and at no other time.
    ULONG ulPlacement;
    bool fVisible;
    ULONG idIcon;       // RT_POINTER resource of the frame's icon, or 0
    HWND hwndClient;
    LONG xClient, yClient, cxClient, cyClient;  // within the frame
};
bool HostQueryFrame(HWND hwndFrame, HostFrameInfo* pInfo);

// The host resized a frame (the user dragged its border): the core lays
// out the client and sends WM_SIZE as for WinSetWindowPos.
void HostFrameSized(HWND hwndFrame, LONG cx, LONG cy);
void HostFrameMoved(HWND hwndFrame, LONG x, LONG y);
// The frame model (the borders or the title bar) changed: every frame lays
// out its client again, which sends WM_SIZE where the client's size changed.
void HostFrameMetricsChanged();
// The host's close button: WM_CLOSE is posted to the frame's client.
void HostFrameCloseRequested(HWND hwndFrame);
// The host moved the keyboard focus: hwnd got it (fFocus true) or lost it
// to something that is none of the program's windows (another program,
// the host's own popup).
void HostFocusChanged(HWND hwnd, bool fFocus);
void HostMessageBoxDismissed(ULONG idBox, ULONG ulResult);
void HostFileDialogDismissed(ULONG idDlg, ULONG ulResult, const char* pszPath, bool fReplace);

// What a driver reads of a dialog and its controls.
struct DLGTEMPLATE;
struct DLGCONTROL;
struct HostControlInfo {
    HWND hwnd;
    const DLGCONTROL* pTemplate;
    LONG value;  // arm position, check state or spin value
    LONG lo, hi;
    int allTicks;
    std::map<int, int> tickSizes;
    std::map<int, std::string> scaleTexts;
    // An entry field's text, its text limit (0: none), and the selection
    // the program last set with EM_SETSEL (selSerial counts those: a
    // driver gives the field the keyboard and the selection when it moves).
    std::string text;
    LONG cchLimit = 0;
    LONG selFirst = 0, selLast = 0;
    ULONG selSerial = 0;
};
struct HostDialogInfo {
    const DLGTEMPLATE* pTemplate;
    HWND hwndOwner;
    std::vector<HostControlInfo> controls;
};
bool HostQueryDialog(HWND hwndDlg, HostDialogInfo* pInfo);
// The user changed a control's value (moved a slider, toggled a check box,
// spun the spin button).
void HostControlChanged(HWND hwndControl, LONG value);
// The user changed an entry field's text.
void HostControlTextChanged(HWND hwndControl, const char* pszText);

// A drag over a window: one item a file, its container name the directory
// with a trailing '/', its type "Bitmap" for a BMP picture, "PNG" for a PNG
// one. The window gets the result as the mp1 of DM_DRAGOVER and DM_DROP;
// free it with DrgFreeDraginfo.
struct HostDragItem {
    std::string container;
    std::string source;
    std::string type;
};
struct DRAGINFO;
DRAGINFO* HostMakeDraginfo(const std::vector<HostDragItem>& items, LONG x, LONG y);

// Copies a rectangle of a window's surface, top row first, as 3 bytes a
// pixel (blue, green, red), into pbDest with the given stride; where the
// rectangle reaches beyond the surface, the pixels are black. False, with
// nothing written, when the window has no surface within the rectangle.
bool HostCopySurface(HWND hwnd, const RECTL& rcl, BYTE* pbDest, int cbStride);
