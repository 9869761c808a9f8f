// The real display for the measurements: the Qt driver on an X server, and
// the two things a measurement needs from it beyond the program's own
// calls. Only these files touch the toolkit and Xlib.
#pragma once

#include <string>

#include "platform/pm.h"

// Starts the Qt driver on the X display DISPLAY names. False, with the
// reason, when there is none.
bool XHostStart(std::string* pError);

// Delivers what the toolkit still has posted (its coalesced repaints,
// which paint into the window and flush the backing store), then makes a
// round trip to the X server on the toolkit's own connection.
void XHostFlushToServer();

// How many exposures of its windows the toolkit has handled: the X server
// uncovers or clears a window's new parts when it is resized, and the
// toolkit repaints them from its backing store.
int XHostExposeCount();

// Whether a window manager runs: the toolkit's resizes then go through it.
bool XHostWindowManagerRuns();

// Whether the X server has every shown window at the size the toolkit
// gave it (a window manager applies a resize when it gets to it). A round
// trip.
bool XHostWindowsAtSize();

// Runs the toolkit's events for a while, waiting for them: a window just
// shown is still being decorated and placed by the window manager.
void XHostProcessEvents(int ms);

// Whether the screen under the client shows its surface, pixel for pixel,
// read back from the X server on a connection of its own; the first
// differing pixel in *pWhy otherwise.
bool XHostScreenShowsClient(HWND hwndClient, std::string* pWhy);
