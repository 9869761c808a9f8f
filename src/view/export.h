// The view's export: a picture of its region at any size, to a file the
// user names, computed beside the view while it goes on as before.
#pragma once

#include "viewdata/viewdata.h"

// "Export...": asks for the size and sampling, then for the file, and
// starts the export. One export at a time per view.
void ExportCommand(HWND hwnd, ViewData* pvd);
// "Cancel export", and a view that closes: the export stops after the band
// it is computing and leaves no file.
void CancelExportCommand(ViewData* pvd);
void OnExportProgress(ViewData* pvd, LONG percent);
void OnExportDone(HWND hwnd, ViewData* pvd, LONG rc, MPARAM mpJob);
// The view goes: waits for a running export to stop and releases it.
void EndExport(ViewData* pvd);
