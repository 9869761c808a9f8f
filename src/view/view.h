// The view's client window.
#pragma once

#include "viewdata/viewdata.h"

constexpr PCSZ VIEW_CLASS = "ZentoloClass";
constexpr PCSZ TITLE_IDLE = "Zentolo";
constexpr PCSZ TITLE_CALCULATING = "Zentolo calculating...";

MRESULT ViewWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Registers the view's resources (its popup menu) with the layer.
void RegisterViewResources();
