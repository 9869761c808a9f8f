// What the driver's parts share of its windows.
#pragma once

#include "../../pmtypes.h"

class QWidget;

// The top-level widget that shows a frame or a client window; nullptr when
// none does.
QWidget* QtTopLevelOf(HWND hwnd);
