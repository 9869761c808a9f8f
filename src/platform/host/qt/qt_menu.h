// The Qt driver's popup menu: a real QMenu built from the layer's menu.
#pragma once

#include "../../pmtypes.h"

void QtPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, ULONG fs);
