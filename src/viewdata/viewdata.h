// The view record, the block it shares with its worker, the messages
// between window and worker, and the program's three globals.
#pragma once

#include "platform/pm.h"
#include "region.h"
#include "shared_field.h"

// The block at the end of ViewData that the worker receives. The region,
// the limit, the colour settings and hmqWorker are written by both threads
// and accessed through SharedLoad/SharedStore; the region only through
// LoadRegion/StoreRegion.
struct CalcParams {
    LONG cx;           // image width; 0 while the view has no image
    LONG cy;           // image height
    Region region;     // the four edges, each read and written whole
    LONG maxIter;      // iteration limit
    LONG colorMode;    // bit 2: smooth (COLOR_SMOOTH); bit 1: colours (clear: grey); bit 0: square-root scale
    LONG seed;         // palette seed
    LONG colorChange;  // colour change rate
    HMQ hmqWorker;     // the worker's queue; NULLHANDLE until it exists
    HWND hwndClient;   // where the worker's notifications go
    HPS hpsMem;        // memory presentation space holding the view's bitmap
    BOOL fReportProgress;  // the window shows its info overlay: the worker tells the pass's
                           // progress (UM_CALC_PROGRESS); shared, read by the worker every row
};

// The shared region and location, each field read or written whole.
inline Region LoadRegion(const CalcParams& calc)
{
    const Region& r = calc.region;
    return Region{SharedLoad(r.reLeft), SharedLoad(r.reRight), SharedLoad(r.imTop), SharedLoad(r.imBottom)};
}

inline void StoreRegion(CalcParams& calc, const Region& r)
{
    SharedStore(calc.region.reLeft, r.reLeft);
    SharedStore(calc.region.reRight, r.reRight);
    SharedStore(calc.region.imTop, r.imTop);
    SharedStore(calc.region.imBottom, r.imBottom);
}

inline Location LoadLocation(const CalcParams& calc)
{
    return Location{LoadRegion(calc), SharedLoad(calc.maxIter), SharedLoad(calc.colorMode), SharedLoad(calc.seed),
                    SharedLoad(calc.colorChange)};
}

inline void StoreLocation(CalcParams& calc, const Location& loc)
{
    StoreRegion(calc, loc.region);
    SharedStore(calc.maxIter, loc.maxIter);
    SharedStore(calc.colorMode, loc.colorMode);
    SharedStore(calc.seed, loc.seed);
    SharedStore(calc.colorChange, loc.colorChange);
}

// The colorMode bit for smooth colours: the continuous count of an escape
// in place of its count, through the same waves.
constexpr LONG COLOR_SMOOTH = 4;

// Selection states.
constexpr LONG SEL_NONE = 0;
constexpr LONG SEL_TRACKING = 1;
constexpr LONG SEL_COMPLETE = 2;

// A view's Back and Forward states; the view room owns it.
struct ViewHistory;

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
    ULONG msPanStart;      // when the key went down (WinGetCurrentTime)
    LONG cPanSteps;        // the pixels the worker was asked to move so far
    struct ExportJob* pExport;  // the export running, or null
    // Made by the view's creation, released with the record; a record copied
    // from a live one must not keep it (it would have two owners).
    ViewHistory* pHistory = nullptr;
    BOOL fInfo;            // the info overlay is shown
    BOOL fCalculating;     // between UM_CALC_STARTED and UM_CALC_DONE
    LONG lProgress;        // per cent of the running pass, from UM_CALC_PROGRESS
    LONG lReferenceProgress = -1;  // per mille of a deep pass's reference, from UM_REFERENCE_PROGRESS; -1 none
    char* pszSavedName = nullptr;  // the file just saved, shown on the overlay a while; heap, owned
    ULONG ulSavedSerial;   // counts saved names, so that an old expiry leaves a new name alone
    // Finding one's way with the mouse.
    LONG fDragPan;         // DRAG_NONE, DRAG_TRACKING or DRAG_MOVING
    ULONG msgDragEnd;      // the message that ends the drag: WM_ENDSELECT or WM_BUTTON3UP
    POINTL ptlDragStart;   // where the drag began, client coordinates
    POINTL ptlDragOffset;  // how far the picture is shown moved while dragging
    BOOL fWheelPending;    // wheel notches changed the region; their UM_SET_REGION waits for the timer
    BOOL fFloorNotice;     // the notice of the zoom floor is on the screen
    ULONG idSavedNote;     // number of the title note of the last save, counted per view
    BOOL fSavedNoteHolds;  // the note outlasts the titles of the pass that follows its save
    LONG errLoadReason;    // why the running load could not open its file (errno), from UM_LOAD_REASON; 0 none
    char* pszSavedNote = nullptr;  // the title of the note while it is shown; heap, owned
    // Resizing with the proportions kept: the region the user last chose (by
    // anything but a resize) and the image size it was chosen at, from which
    // every resize derives its region; and the region the last resize left,
    // so that any other region found in the record is known as chosen since.
    Region rgnChosen;
    LONG cxChosen, cyChosen;
    Region rgnResized;
    BOOL fResized;         // rgnResized holds a resize's region
    // The last part of the name of the file the view loaded, shown in its
    // title while the view shows the file's region; heap, owned; or null.
    char* pszShownFile = nullptr;
    Region rgnShownFile;
    DeepPlaceRef deepShownFile = nullptr;  // below the doubles, whose edges a move may leave as they were
    // Below the doubles: the view's place at full precision, whose edges
    // rounded are calc.region; null while the doubles are the place. The
    // window's own: its worker gets a place of its own by UM_SET_DEEP.
    DeepPlaceRef deep = nullptr;
    // The number of the last place posted to the worker (UM_SET_REGION or
    // UM_SET_DEEP's mp2): a UM_DEEP_PLACE that answers an older one is late.
    ULONG idPlace = 0;
    // The chosen and the resized place beside rgnChosen and rgnResized.
    DeepPlaceRef deepChosen = nullptr, deepResized = nullptr;
    // The last limit the worker found no memory for (UM_DEEP_NO_MEMORY),
    // told once; 0 none.
    LONG limitNoMemory = 0;
    CalcParams calc;       // shared with the worker
};

// Drag pan states: the button is held, or released and the worker has not
// yet moved the picture.
constexpr LONG DRAG_NONE = 0;
constexpr LONG DRAG_TRACKING = 1;
constexpr LONG DRAG_MOVING = 2;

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
// Beyond the original set, for the wheel and the drag pan:
//   UM_HOLD      0x1020 window to worker: stop computing until the next request
//                       (the window is about to move or rescale the picture)
//   UM_PAN_BY    0x1021 window to worker: mp1 dx, mp2 dy (signed pixels, the picture's
//                       move on the screen): region, pixel states and bitmap move by
//                       whole pixels, the uncovered strips become PIX_NEW and black
//   UM_PAN_DONE  0x1022 worker to window: UM_PAN_BY has moved the bitmap
//   UM_PAN_STEPS 0x1023 window to worker: mp1 a number of one-pixel steps more
//                       of the pan an arrow key holds (UM_SCROLL_UP ...); the
//                       window's timer paces them. Nothing is computed while
//                       the pan holds; any other message ends it.
constexpr ULONG UM_HOLD = WM_USER + 0x20;
constexpr ULONG UM_PAN_BY = WM_USER + 0x21;
constexpr ULONG UM_PAN_DONE = WM_USER + 0x22;
constexpr ULONG UM_PAN_STEPS = WM_USER + 0x23;

// Messages beyond the protocol above, numbered from WM_USER + 0x40 so that
// they never meet its range. One line each: number, name, direction, what
// it carries, who handles it.
//   0x1040 UM_CALC_PROGRESS  worker to window  mp1 per cent (0..100) of the
//          pass's rows, posted when it changes while calc.fReportProgress
//          is set; handled by the view (the info overlay)
//   0x1042 UM_INFO_EXPIRED   to the window      mp1 the number of the saved
//          path whose time on the overlay is over; handled by the view
//   0x1043 UM_EXPORT_PROGRESS  export thread to window  mp1 the share of
//          rows written in per cent; handled by the view (title)
//   0x1044 UM_EXPORT_DONE    export thread to window  mp1 the result, mp2
//          the ExportJob, whose ownership comes back to the window with it
//   0x1048 UM_SAVED_NOTE_GONE  to the window  mp1 the number of the title's
//          note of where the last picture went, shown long enough
//   0x104c UM_LOAD_REASON    worker to window  mp1 the system's error number
//          (errno) of a load that could not open its file; posted just
//          before its UM_LOAD_DONE, which shows it in the box
//   0x1050 UM_SET_DEEP       window to worker  mp1 a DeepPlaceRef* made with
//          new, which the worker owns (and deletes) from then on, or null:
//          the place the worker computes from now on, with calc's region
//          its edges rounded (null: calc's region is the place; a region
//          of doubles too deep for them becomes a place of its own). Then
//          as UM_SET_REGION: region and limit copied, every pixel new.
//          mp2 of both, from a view's window: the number of the place
//          (ViewData::idPlace), which the worker's UM_DEEP_PLACE gives back
//   0x1051 UM_DEEP_PLACE     worker to window  mp1 a DeepPlaceRef* made with
//          new, owned by the window from then on, or null: the place the
//          worker shows now after a pan or a load (calc's region already
//          holds its edges); mp2 the number of the last UM_SET_REGION or
//          UM_SET_DEEP the worker took (0 before any), so the window drops
//          an answer to a place it has since replaced; a load's place has
//          PLACE_OF_LOAD added: the window takes it whatever it posted
//          meanwhile (the load discarded it), and the number with it;
//          handled by the view
//   0x1052 UM_REFERENCE_PROGRESS  worker to window  mp1 per mille (0..1000)
//          of the reference orbit and its table, posted when it changes
//          while calc.fReportProgress is set; handled by the view (the
//          info overlay)
//   0x1053 UM_DEEP_NO_MEMORY  worker to window  mp1 the limit whose reference
//          orbit or table could not be held: the pass ended without a pixel;
//          handled by the view (one message box per limit)
constexpr ULONG UM_CALC_PROGRESS = WM_USER + 0x40;
constexpr ULONG UM_INFO_EXPIRED = WM_USER + 0x42;
constexpr ULONG UM_EXPORT_PROGRESS = WM_USER + 0x43;
constexpr ULONG UM_EXPORT_DONE = WM_USER + 0x44;
constexpr ULONG UM_SAVED_NOTE_GONE = WM_USER + 0x48;
constexpr ULONG UM_LOAD_REASON = WM_USER + 0x4c;
constexpr ULONG UM_SET_DEEP = WM_USER + 0x50;
constexpr ULONG PLACE_OF_LOAD = 0x80000000;  // in UM_DEEP_PLACE's mp2
constexpr ULONG UM_DEEP_PLACE = WM_USER + 0x51;
constexpr ULONG UM_REFERENCE_PROGRESS = WM_USER + 0x52;
constexpr ULONG UM_DEEP_NO_MEMORY = WM_USER + 0x53;

// The default region of a new first view.
constexpr double DEFAULT_RE_LEFT = DEFAULT_REGION.reLeft;
constexpr double DEFAULT_RE_RIGHT = DEFAULT_REGION.reRight;
constexpr double DEFAULT_IM_TOP = DEFAULT_REGION.imTop;
constexpr double DEFAULT_IM_BOTTOM = DEFAULT_REGION.imBottom;

// The program's globals.
extern HAB habMain;       // anchor block of the main thread
extern char* pszProfile;  // full path of the profile file beside the program
// The user's own profile, for a program directory that cannot be written
// (null or empty: none).
extern char* pszUserProfile;
extern LONG cOpenViews;   // number of open views
