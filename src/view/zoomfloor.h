// The zoom floor: past it, doubles no longer tell neighbouring pixels
// apart and the picture turns into stripes. Every zoom in asks here first.
#pragma once

#include "viewdata/viewdata.h"

constexpr PCSZ ZOOM_FLOOR_TEXT = "Maximum zoom for double precision reached";

// For a zoom in of the view to rNew: TRUE when it would pass the floor,
// after telling the user so (a message box; the view may be gone when it
// returns). The caller then changes nothing.
bool RefuseZoomPastFloor(HWND hwnd, ViewData* pvd, const Region& rNew);
