// The popup menu's commands: zoom in (same or new window), zoom out, save.
#pragma once

#include "viewdata/region.h"
#include "viewdata/viewdata.h"

// The region of the view's selection between the centre and the corner.
Region ZoomInRegion(const ViewData* pvd);

// A further view: a copy of the record over a new region, its frame of
// cx by cy. FALSE, with nothing left behind, when it cannot be made.
BOOL OpenNewView(LONG cx, LONG cy, const ViewData* pFrom, const Region& region);

void OnContextMenu(HWND hwnd, ViewData* pvd, MPARAM mp1);
void OnCommand(HWND hwnd, ViewData* pvd, USHORT id);
// A command, with the state before it pushed on the history when it
// changed the state.
void OnCommandKeepingHistory(HWND hwnd, ViewData* pvd, USHORT id);
