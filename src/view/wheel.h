// Zooming with the mouse wheel about the point under the pointer.
#pragma once

#include "commands.h"

// The timer that gathers a quick run of notches into one recomputation.
constexpr ULONG TID_WHEEL = 1;
constexpr ULONG WHEEL_SETTLE_MS = 250;

// The region after one notch: the pixel size times f (0.5 zooms in, 2 out)
// on both axes, so a pixel keeps its aspect, and the point of pixel (x, y)
// stays at that pixel.
Region WheelZoomRegion(const Region& r, LONG cx, LONG cy, LONG x, LONG y, double f);

MRESULT OnMouseWheel(HWND hwnd, ViewData* pvd, MPARAM mp1, MPARAM mp2);
void OnWheelTimer(HWND hwnd, ViewData* pvd);
// Notches waiting for their recomputation get it now (before anything
// else moves the region).
void FlushWheel(HWND hwnd, ViewData* pvd);
// Notches waiting for their recomputation are forgotten (a load brings its
// own region).
void CancelWheel(HWND hwnd, ViewData* pvd);
