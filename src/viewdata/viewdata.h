// The view record, the block it shares with its worker, the messages
// between window and worker, and the program's three globals.
#pragma once

#include "platform/pm.h"
#include "shared_field.h"

// The block at the end of ViewData that the worker receives. The region,
// the limit, the colour settings and hmqWorker are written by both threads
// and accessed through SharedLoad/SharedStore.
struct CalcParams {
    LONG cx;           // image width; 0 while the view has no image
    LONG cy;           // image height
    double reLeft;     // real part at the left edge
    double reRight;    // real part one pixel beyond the right column
    double imTop;      // imaginary part one pixel above the top row
    double imBottom;   // imaginary part at the bottom row
    LONG maxIter;      // iteration limit
    LONG colorMode;    // bit 1: colours (clear: grey); bit 0: square-root scale
    LONG seed;         // palette seed
    LONG colorChange;  // colour change rate
    HMQ hmqWorker;     // the worker's queue; NULLHANDLE until it exists
    HWND hwndClient;   // where the worker's notifications go
    HPS hpsMem;        // memory presentation space holding the view's bitmap
};

// Selection states.
constexpr LONG SEL_NONE = 0;
constexpr LONG SEL_TRACKING = 1;
constexpr LONG SEL_COMPLETE = 2;

struct ViewData {
    USHORT cb;             // the record's own size
    HWND hwndMenu;         // the view's popup menu
    HWND hwndFrame;        // the view's frame window
    HDC hdcMem;            // memory device context of hpsMem
    TID tidWorker;         // the worker's thread id
    POINTL aptlBlit[3];    // (0,0), (cx,cy), (0,0) of the current bitmap
    LONG fSelection;       // SEL_NONE, SEL_TRACKING or SEL_COMPLETE
    BOOL fProportional;    // window sizing and selections keep the pixel aspect
    BOOL fIdlePriority;    // the worker runs in the idle-time class
    POINTL ptlCentre;      // centre of the selection
    POINTL ptlCorner;      // one corner of the selection
    char* pszLoadFile;     // image file to load once the worker is ready
    BOOL fPanning;         // an arrow key started a pan that nothing has stopped yet
    ULONG idSavedNote;     // number of the title note of the last save; 0 none
    BOOL fSavedNoteHolds;  // the note outlasts the titles of the pass that follows its save
    CalcParams calc;       // shared with the worker
};

// Messages between a view's window and its worker.
constexpr ULONG UM_WORKER_READY = WM_USER + 0x00;
constexpr ULONG UM_SET_REGION = WM_USER + 0x01;
constexpr ULONG UM_SET_LIMIT = WM_USER + 0x02;
constexpr ULONG UM_MAKE_PALETTE = WM_USER + 0x03;
constexpr ULONG UM_RESIZE = WM_USER + 0x04;
constexpr ULONG UM_QUIT = WM_USER + 0x05;
constexpr ULONG UM_SCROLL_UP = WM_USER + 0x06;
constexpr ULONG UM_SCROLL_DOWN = WM_USER + 0x07;
constexpr ULONG UM_SCROLL_LEFT = WM_USER + 0x08;
constexpr ULONG UM_SCROLL_RIGHT = WM_USER + 0x09;
constexpr ULONG UM_SCROLL_STOP = WM_USER + 0x0a;
constexpr ULONG UM_WORKER_GONE = WM_USER + 0x0b;
constexpr ULONG UM_CALC_STARTED = WM_USER + 0x0c;
constexpr ULONG UM_CALC_DONE = WM_USER + 0x0d;
constexpr ULONG UM_SAVE = WM_USER + 0x0e;
constexpr ULONG UM_SAVE_STARTED = WM_USER + 0x0f;
constexpr ULONG UM_SAVE_DONE = WM_USER + 0x10;
constexpr ULONG UM_LOAD = WM_USER + 0x11;
constexpr ULONG UM_IMAGE_SIZE = WM_USER + 0x12;
constexpr ULONG UM_CONTINUE = WM_USER + 0x13;
constexpr ULONG UM_LOAD_STARTED = WM_USER + 0x14;
constexpr ULONG UM_LOAD_DONE = WM_USER + 0x15;
constexpr ULONG UM_OPEN_FILE = WM_USER + 0x16;
// A view's note of where its last picture went has been shown long enough;
// mp1 the note's number.
constexpr ULONG UM_SAVED_NOTE_GONE = WM_USER + 0x48;  // above the numbers other rooms use

// The default region of a new first view.
constexpr double DEFAULT_RE_LEFT = -2.2;
constexpr double DEFAULT_RE_RIGHT = 0.75;
constexpr double DEFAULT_IM_TOP = 1.2;
constexpr double DEFAULT_IM_BOTTOM = -1.2;

// The program's globals.
extern HAB habMain;       // anchor block of the main thread
extern char* pszProfile;  // full path of the profile file beside the program
// The user's own profile, for a program directory that cannot be written
// (null or empty: none).
extern char* pszUserProfile;
extern LONG cOpenViews;   // number of open views
