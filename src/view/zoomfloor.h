// The zoom floors: past the doubles' one the deep path goes on; past the
// deep path's own, or where the record's doubles could hold no place, a
// zoom in is refused with a notice. Every zoom steps here.
#pragma once

#include "viewdata/navstep.h"
#include "viewdata/viewdata.h"

constexpr PCSZ DEEP_ZOOM_FLOOR_TEXT = DEEP_FLOOR_TEXT;

// The view's location and size: the record's region with the window's own
// place.
Location ViewLocation(const ViewData* pvd);
// Puts a location into the record and the window's place (posting nothing).
void StoreViewLocation(ViewData* pvd, const Location& loc);

// The step from the view's location: Moved with *pNext; Floor after the
// notice (a message box; the view may be gone when it returns); Unchanged.
// The caller changes nothing unless Moved.
NavResult StepViewLocation(HWND hwnd, ViewData* pvd, const NavStep& step, Location* pNext);
