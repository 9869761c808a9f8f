// The popup menu's commands: zoom in (same or new window), zoom out, save.
#pragma once

#include "viewdata/region.h"
#include "viewdata/viewdata.h"

// The view's region as the record holds it, and a new one stored there.
Region CurrentRegion(const CalcParams& calc);
void StoreRegion(CalcParams& calc, const Region& r);

// The region of the selection between the centre and the corner.
Region ZoomInRegion(const ViewData* pvd);
// The region twice as wide and high about the same centre.
Region ZoomOutRegion(const Region& r);

// A further view: a copy of the record over a new region, its frame of
// cx by cy. FALSE, with nothing left behind, when it cannot be made.
BOOL OpenNewView(LONG cx, LONG cy, const ViewData* pFrom, double reLeft, double reRight, double imTop,
                 double imBottom);

void OnContextMenu(HWND hwnd, ViewData* pvd, MPARAM mp1);
void OnCommand(HWND hwnd, ViewData* pvd, USHORT id);
