// Whether an X display can be opened, asked before the toolkit starts:
// the toolkit aborts the process when it cannot open its display.
#pragma once

bool X11DisplayOpens(const char* pszDisplay);

// Asks the X server to repeat a held key as presses alone, without the
// release it otherwise sends before each repeat: a release then means the
// key came up. pDisplay is the toolkit's Xlib display.
void X11DetectableAutoRepeat(void* pDisplay);

// Asks the window manager for the decorations it would give the unmapped
// window (left, right, top, bottom), before the window is shown. False
// without a window manager that answers such a request.
bool X11RequestFrameExtents(void* pDisplay, unsigned long window, int aiExtents[4]);

// The decorations the window manager gives a window now (left, right, top,
// bottom, in the screen's pixels). False when it has said none.
bool X11ReadFrameExtents(void* pDisplay, unsigned long window, int aiExtents[4]);

// The steps a window manager sizes a window in (WM_NORMAL_HINTS): its sizes
// are base + n * step. False when the window has no steps.
bool X11ReadResizeSteps(void* pDisplay, unsigned long window, int aiBase[2], int aiStep[2]);
