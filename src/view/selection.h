// The zoom selection: a rectangle symmetric about the point where the drag
// began, shown as an inverted outline on the window.
#pragma once

#include "viewdata/viewdata.h"

// Inverts the band's outline at the view's stored points; hps may be null.
void DrawRubberBand(HWND hwnd, HPS hps);

// The corner the pointer position P gives for the centre C: P reflected
// above and to the right of C, held to the image's aspect when asked.
POINTL SelectionCorner(POINTL ptlCentre, POINTL ptlPointer, BOOL fProportional, LONG cx, LONG cy);

MRESULT OnBeginSelect(HWND hwnd, ViewData* pvd, MPARAM mp1, MPARAM mp2);
MRESULT OnMouseMove(HWND hwnd, ViewData* pvd, MPARAM mp1, MPARAM mp2);
MRESULT OnEndSelect(HWND hwnd, ViewData* pvd, MPARAM mp1);

// Drops a shown selection: the band erased, SEL_NONE, "Zoom in" disabled,
// the pointer released when a drag was running. Every path that leaves a
// selection behind (a zoom, a load, a state from the history) ends here.
void CancelSelection(HWND hwnd, ViewData* pvd);

// Releases the pointer capture if hwnd holds it.
void ReleaseCaptureOf(HWND hwnd);
// Opens the view's popup menu at (x, y) of the client window.
void OpenPopupMenu(HWND hwnd, ViewData* pvd, LONG x, LONG y);
// Enables or disables one item of the view's menu (submenus searched).
void SetMenuItemEnabled(ViewData* pvd, USHORT id, bool fEnabled);
