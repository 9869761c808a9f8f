// The keyboard's shortcuts beyond the arrow keys: zoom, Home, Back and
// Forward, the popup menu's commands, new and closed views, the selection,
// the location on the clipboard, the info overlay.
#pragma once

#include "viewdata/viewdata.h"

// A key going down that is a shortcut: its action is done and TRUE comes
// back. Everything else (releases, repeats, the arrow keys' pan) is left
// to OnChar; an arrow key's pan pushes the state it starts from.
BOOL OnShortcutKey(HWND hwnd, ViewData* pvd, MPARAM mp1, MPARAM mp2);
// Mouse buttons 8 (Back) and 9 (Forward).
void OnExtraButton(HWND hwnd, ViewData* pvd, USHORT usButton);

// The view's region halved about its centre (the "+" key); the picture
// shown stretched from the current one until the worker replaces it.
void ZoomInAboutCentre(HWND hwnd, ViewData* pvd);

// The text the clipboard gets for the view, and going to a pasted one; a
// text that is not a location changes nothing and says so in a box.
void CopyLocation(const ViewData* pvd);
void PasteLocation(HWND hwnd, ViewData* pvd);

constexpr PCSZ TEXT_NOT_A_LOCATION = "The clipboard holds no Zentolo location.";
