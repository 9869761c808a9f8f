// The popup menu's commands: zoom in (same or new window), zoom out, save.
#pragma once

#include "viewdata/region.h"
#include "viewdata/viewdata.h"

#include "viewdata/navstep.h"

// The region of the view's selection between the centre and the corner,
// in doubles.
Region ZoomInRegion(const ViewData* pvd);
// The step of a zoom into the view's selection between the centre and the
// corner.
NavStep ZoomInStep(const ViewData* pvd);

// A further view: a copy of the record at a new location (its region and
// its place below the doubles; the limit and colours are the source's),
// its frame of cx by cy. FALSE, with nothing left behind, when it cannot
// be made.
BOOL OpenNewView(LONG cx, LONG cy, const ViewData* pFrom, const Location& loc);

void OnContextMenu(HWND hwnd, ViewData* pvd, MPARAM mp1);
void OnCommand(HWND hwnd, ViewData* pvd, USHORT id);
// A command, with the state before it pushed on the history when it
// changed the state.
void OnCommandKeepingHistory(HWND hwnd, ViewData* pvd, USHORT id);
