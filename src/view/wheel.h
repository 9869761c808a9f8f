// Zooming with the mouse wheel about the point under the pointer.
#pragma once

#include "viewdata/viewdata.h"

// The timer that gathers a quick run of notches into one recomputation.
constexpr ULONG TID_WHEEL = 1;
constexpr ULONG WHEEL_SETTLE_MS = 250;

MRESULT OnMouseWheel(HWND hwnd, ViewData* pvd, MPARAM mp1, MPARAM mp2);
void OnWheelTimer(HWND hwnd, ViewData* pvd);
// Notches waiting for their recomputation get it now (before anything
// else moves the region).
void FlushWheel(HWND hwnd, ViewData* pvd);
// Notches waiting for their recomputation are forgotten (a load brings its
// own region).
void CancelWheel(HWND hwnd, ViewData* pvd);
