// The zoom floor: past it, doubles no longer tell neighbouring pixels
// apart and the picture turns into stripes. Every zoom in asks here first.
#pragma once

#include "commands.h"

// A pixel may not be smaller than this many units in the last place of
// the largest coordinate on its axis.
constexpr double ZOOM_FLOOR_ULPS = 4.0;

constexpr PCSZ ZOOM_FLOOR_TEXT = "Maximum zoom for double precision reached";

// TRUE when going from rOld to rNew over cx by cy pixels makes the pixels
// of an axis smaller and, on that axis, smaller than the floor, and for an
// rNew that is no region a view can show. A region
// that is already past the floor (one from a file) can still zoom out.
bool ZoomWouldPassFloor(const Region& rOld, const Region& rNew, LONG cx, LONG cy);

// For a zoom in of the view to rNew: TRUE when it would pass the floor,
// after telling the user so (a message box; the view may be gone when it
// returns). The caller then changes nothing.
bool RefuseZoomPastFloor(HWND hwnd, ViewData* pvd, const Region& rNew);
