// The Qt driver's frames: a top-level widget for each, and the frame model
// the window manager's decorations give.
#pragma once

#include "../../pmtypes.h"

struct HostMetrics;

void QtMetrics(HostMetrics* pm);
void QtFrameCreated(HWND hwnd);
void QtFrameDestroyed(HWND hwnd);
void QtFrameChanged(HWND hwnd);
