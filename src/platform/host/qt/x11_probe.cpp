// Xlib's macros (None, Bool, Status ...) clash with Qt's names, so Xlib
// lives in a file of its own.
#include "x11_probe.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>

// Talks to the X server directly through Xlib, for a trial connection, key repeat and window
// properties. The trial connection is closed again at once; the other entries take the caller's
// open display as a void pointer and leave it open. A request for frame extents first looks in the
// root window's list of supported atoms, then sends its message and polls with the same property
// reader that the plain extents query uses once.
bool X11DisplayOpens(const char* pszDisplay)
{
    Display* pDisplay = XOpenDisplay(pszDisplay);
    if (!pDisplay)
        return false;
    XCloseDisplay(pDisplay);
    return true;
}

// XKB keeps this setting per client connection, so it must be made on the connection that receives
// the key events.
void X11DetectableAutoRepeat(void* pDisplay)
{
    Bool fSupported = False;
    XkbSetDetectableAutoRepeat(static_cast<Display*>(pDisplay), True, &fSupported);
}

namespace {

// Fills aiExtents only on success. Xlib hands format 32 data over as an array of C longs, 8 bytes
// each on 64-bit Linux, hence the read through long and not int.
bool ReadFrameExtents(Display* pDisplay, Window window, Atom atomExtents, int aiExtents[4])
{
    Atom type = 0;
    int format = 0;
    unsigned long cItems = 0, cbAfter = 0;
    unsigned char* pData = nullptr;
    // A property that isn't set still returns Success, with type None and no items, so type,
    // format and count are checked too.
    const bool fOk = XGetWindowProperty(pDisplay, window, atomExtents, 0, 4, False, XA_CARDINAL, &type, &format,
                                        &cItems, &cbAfter, &pData) == Success &&
                     type == XA_CARDINAL && format == 32 && cItems == 4;
    if (fOk) {
        const auto* pl = reinterpret_cast<const long*>(pData);
        for (int i = 0; i < 4; ++i)
            aiExtents[i] = static_cast<int>(pl[i]);
    }
    if (pData)
        XFree(pData);
    return fOk;
}

bool WindowManagerSupports(Display* pDisplay, Atom atomWanted)
{
    const Atom atomSupported = XInternAtom(pDisplay, "_NET_SUPPORTED", False);
    Atom type = 0;
    int format = 0;
    unsigned long cItems = 0, cbAfter = 0;
    unsigned char* pData = nullptr;
    bool fFound = false;
    if (XGetWindowProperty(pDisplay, DefaultRootWindow(pDisplay), atomSupported, 0, 4096, False, XA_ATOM, &type,
                           &format, &cItems, &cbAfter, &pData) == Success &&
        type == XA_ATOM && format == 32) {
        const auto* pa = reinterpret_cast<const Atom*>(pData);
        for (unsigned long i = 0; i < cItems && !fFound; ++i)
            fFound = pa[i] == atomWanted;
    }
    if (pData)
        XFree(pData);
    return fFound;
}

}  // namespace

bool X11RequestFrameExtents(void* pvDisplay, unsigned long window, int aiExtents[4])
{
    auto* pDisplay = static_cast<Display*>(pvDisplay);
    const Atom atomRequest = XInternAtom(pDisplay, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom atomExtents = XInternAtom(pDisplay, "_NET_FRAME_EXTENTS", False);
    // Without this check, a window manager that doesn't know the request would cost the whole
    // polling time.
    if (!WindowManagerSupports(pDisplay, atomRequest))
        return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = atomRequest;
    e.xclient.format = 32;
    // The event goes to the root window, where the window manager listens with these masks; the
    // window meant is named inside it.
    XSendEvent(pDisplay, DefaultRootWindow(pDisplay), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(pDisplay, False);
    // The window manager answers with the property; a busy one may take a
    // moment, a silent one is given up after half a second.
    for (int i = 0; i < 100; ++i) {
        if (ReadFrameExtents(pDisplay, window, atomExtents, aiExtents))
            return true;
        // 5,000,000 ns is 5 ms, and 100 rounds make the half second, during which the calling
        // thread is blocked.
        struct timespec pause {0, 5'000'000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

bool X11ReadFrameExtents(void* pvDisplay, unsigned long window, int aiExtents[4])
{
    auto* pDisplay = static_cast<Display*>(pvDisplay);
    return ReadFrameExtents(pDisplay, window, XInternAtom(pDisplay, "_NET_FRAME_EXTENTS", False), aiExtents);
}

bool X11ReadResizeSteps(void* pvDisplay, unsigned long window, int aiBase[2], int aiStep[2])
{
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(static_cast<Display*>(pvDisplay), window, &hints, &supplied) || !(hints.flags & PResizeInc))
        return false;
    aiStep[0] = hints.width_inc;
    aiStep[1] = hints.height_inc;
    // Without a base size the minimum size is the base (ICCCM 4.1.2.3).
    const bool fBase = (hints.flags & PBaseSize) != 0;
    // With no base size, a minimum width of 100 and a step of 10, the widths are 100, 110, 120.
    aiBase[0] = fBase ? hints.base_width : (hints.flags & PMinSize) ? hints.min_width : 0;
    aiBase[1] = fBase ? hints.base_height : (hints.flags & PMinSize) ? hints.min_height : 0;
    return true;
}
