// Dragging the picture with mouse button 3, or with button 1 while Shift
// is held.
#pragma once

#include "viewdata/viewdata.h"

// WM_BEGINSELECT with Shift, or WM_BUTTON3DOWN: msgEnd is the message that
// will end this drag.
MRESULT OnDragBegin(HWND hwnd, ViewData* pvd, MPARAM mp1, ULONG msgEnd);
MRESULT OnDragMove(HWND hwnd, ViewData* pvd, MPARAM mp1);
// WM_ENDSELECT or WM_BUTTON3UP; FALSE when it ends no drag of this view.
BOOL OnDragEnd(HWND hwnd, ViewData* pvd, ULONG msg, MPARAM mp1);
void OnPanDone(HWND hwnd, ViewData* pvd);
// A load replaces the picture (at its start and again at its end, since a
// request posted while it runs may be discarded by it): a drag in progress
// and wheel notches not yet computed are dropped (the load itself ends the
// worker's hold), and nothing is left waiting for an answer.
void DropMouseNavigation(HWND hwnd, ViewData* pvd);
// Painting while the picture is shown moved: the bitmap at the drag's
// offset, black where it does not reach.
void PaintDragged(HPS hps, const ViewData* pvd);
