// Xlib for the measurement rig, in files of their own: Xlib's macros
// clash with the toolkit's names.
#pragma once

#include <string>

#include "platform/pm.h"

// A request that the X server answers, on the given (the toolkit's)
// connection, and its answer awaited.
void X11RoundTrip(void* pDisplay);

// Whether a window manager that says so runs on the display.
bool X11WindowManagerRuns(void* pDisplay);

// Whether the server has the window at cx by cy.
bool X11WindowHasSize(void* pDisplay, unsigned long window, int cx, int cy);

bool X11ScreenShowsClient(HWND hwndClient, std::string* pWhy);
