// Xlib's macros (None, Bool, Status ...) clash with Qt's names, so Xlib
// lives in a file of its own.
#include "x11_probe.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

bool X11DisplayOpens(const char* pszDisplay)
{
    Display* pDisplay = XOpenDisplay(pszDisplay);
    if (!pDisplay)
        return false;
    XCloseDisplay(pDisplay);
    return true;
}

void X11DetectableAutoRepeat(void* pDisplay)
{
    Bool fSupported = False;
    XkbSetDetectableAutoRepeat(static_cast<Display*>(pDisplay), True, &fSupported);
}
