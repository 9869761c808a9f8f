// The pace of a held arrow key's pan: the worker moves the view one pixel
// a step, and the window's timer says how many steps are due.
#pragma once

#include "viewdata/viewdata.h"

// The timer that asks for the steps that are due; about a frame of a
// 60 Hz screen, so that the picture moves a little every frame.
constexpr ULONG TID_PAN = 2;
constexpr ULONG PAN_TICK_MS = 16;

// A press moves one pixel at once; only a key held longer than a tap
// moves on, at a speed that starts where the eye follows the picture and
// rises while the key is held, to a ceiling that still lets one stop
// where one wants.
constexpr ULONG PAN_TAP_MS = 150;
constexpr double PAN_START_SPEED = 200;   // pixels a second, once the tap is over
constexpr double PAN_TOP_SPEED = 800;     // pixels a second, reached after
constexpr double PAN_RISE_SECONDS = 2.0;  // this long at a steady rise

// The pixels the view has moved after the key has been down msHeld
// milliseconds: 1 at first, never fewer than before.
LONG PanPixelsDue(ULONG msHeld);

// The key went down: one step is the worker's; the timer paces the rest.
void BeginPacedPan(HWND hwnd, ViewData* pvd);
// The key came up or the keyboard went elsewhere.
void EndPacedPan(HWND hwnd, ViewData* pvd);
// The timer: the steps due since the last tick go to the worker.
void OnPanTimer(HWND hwnd, ViewData* pvd);
