// Shared inside the layer's core only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "../pmtypes.h"
#include "zeropages.h"

struct HostDriver;
struct HostMetrics;

namespace core {

// A 24-bit bitmap: memory bitmaps and window surfaces alike. Rows bottom
// first, each padded to 4 bytes. Guarded by the presentation space (or the
// window) that uses it.
struct Bitmap {
    LONG cx = 0;
    LONG cy = 0;
    ULONG stride = 0;
    std::vector<BYTE, ZeroPages<BYTE>> bits;  // all zero when made
    HPS hpsSelected = NULLHANDLE;

    // A window's surface remembers which pixels show an inversion drawn
    // straight onto the window (a tracking outline), one byte a pixel,
    // allocated with the first such inversion. A scroll takes them away
    // before it moves the picture and puts them back afterwards, as the
    // system caret is kept out of a scroll, so that they stay where they
    // were drawn; a pixel written over is no longer inverted.
    bool fWindowSurface = false;
    std::vector<BYTE> inverted;
    size_t cInverted = 0;

    BYTE* Row(LONG y) { return bits.data() + static_cast<size_t>(y) * stride; }
};

// Inverts every pixel of a window's surface that shows an inversion: before
// a scroll that takes them off the picture, after it puts them back.
void FlipInversions(Bitmap& surface);

// A black bitmap, or nullptr when the memory is not there; with room to
// grow, its storage holds a quarter more (ReshapeBitmap).
std::shared_ptr<Bitmap> MakeBitmap(LONG cx, LONG cy, bool fRoomToGrow = false);
// Makes bmp a black bitmap of cx by cy in its own storage, whose pages
// have been written already; false, and bmp unchanged, where that storage
// is too small or more than twice the size.
bool ReshapeBitmap(Bitmap& bmp, LONG cx, LONG cy);

// Presentation spaces on a window's surface, clipped to a rectangle. The
// surface's mutex is the presentation space's own.
HPS CreateSurfacePS(HWND hwnd, std::shared_ptr<Bitmap> surface, std::shared_ptr<std::mutex> lock, RECTL rclClip);
HWND DestroySurfacePS(HPS hps, RECTL* prclClip);  // the window it belonged to

// Makes a thread that waits in WinGetMsg on this queue look again, for a
// paint that became due; one that sleeps within a frame of its last paint
// is left to wake at the frame's end.
void WakeQueue(HMQ hmq);

// Makes the host thread look at its queue: for a post, or for driver
// calls that wait for it.
void WakeHostThread();

// Calls into the driver, made at once on the host thread and otherwise
// kept until the host thread runs them (drivercalls.cpp). A changed frame
// or surface is merged with one that still waits for the same window.
void CallDriver(std::function<void(const HostDriver&)> call);
void DriverFrameChanged(HWND hwndFrame);
void DriverSurfaceChanged(HWND hwnd, const RECTL& rcl);
HostMetrics DriverMetrics();
// The pointer in hwnd's coordinates; false off the host thread or when the
// driver cannot tell.
bool DriverQueryPointer(HWND hwnd, POINTL* pptl);
// On the host thread: makes the driver calls that other threads left.
void RunPendingDriverCalls();

// A window of the given queue whose update region is not empty, or
// NULLHANDLE. With hwndFilter set only that window is considered.
HWND FindWindowToPaint(HMQ hmq, HWND hwndFilter);

// The queue a window belongs to and its procedure.
HMQ QueueOfWindow(HWND hwnd);
PFNWP ProcedureOfWindow(HWND hwnd, bool* pfOwnThread);

// Registers a class of the layer's own (frames, menus) once.
void RegisterSystemClass(PCSZ pszClass, PFNWP pfn, ULONG cbWindowData);
// A window's text was set to a new one: an entry field shows it and tells
// its dialog (EN_CHANGE).
void ControlTextChanged(HWND hwnd);

// The calling thread's signal of WinSetQueueSignal, for its priority changes.
void SetThreadSignal(std::atomic<uint32_t>* pSignal);

// Milliseconds since the layer started, for QMSG::time.
ULONG TickCount();

// A modal box's or dialog's nested loop until fDone says it is closed;
// true when WM_QUIT came meanwhile. EndModal gives the keyboard back and
// hands a WM_QUIT on to the outer loop.
bool RunModalLoop(const std::function<bool()>& fDone);
void EndModal(HWND hwndFocus, bool fQuit);

}  // namespace core
