// The handlers of the view's lifecycle: creation, the worker's
// notifications, painting, sizing, fitting to a loaded image, closing.
#pragma once

#include "viewdata/viewdata.h"

MRESULT OnCreate(HWND hwnd, ViewData* pvd);
void OnWorkerReady(ViewData* pvd);
void OnCalcStarted(ViewData* pvd);
void OnCalcDone(ViewData* pvd);
void OnPaint(HWND hwnd, ViewData* pvd);
void OnSize(ViewData* pvd, LONG cxNew, LONG cyNew);
void OnImageSize(ViewData* pvd, LONG cxImage, LONG cyImage);
void OnClose(ViewData* pvd);
void OnWorkerGone(HWND hwnd, ViewData* pvd);

// Puts a black bitmap of the record's size into its presentation space and
// deletes the one it replaces.
void ReplaceViewBitmap(ViewData* pvd);
