// The Settings and About dialogs and the commands that run them.
#pragma once

#include "viewdata/viewdata.h"

MRESULT SettingsDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT AboutDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);

// The value mappings of the Settings dialog.
LONG SliderPositionOfLimit(LONG maxIter);
LONG LimitOfSliderPosition(LONG position);
LONG SliderPositionOfColourChange(LONG colorChange);

// The commands of the popup menu, run on the view's client window.
void SettingsCommand(HWND hwndClient, ViewData* pvd);
void AboutCommand(HWND hwndClient);

// The options of an export: in, the view's size; out, once the dialog was
// confirmed (TRUE), the picture's size (1 to MAX_EXPORT_SIDE a side) and
// its samples a side (1 to 4).
struct ExportOptions {
    LONG cxView, cyView;
    LONG cx, cy, ss;
};
MRESULT ExportOptionsDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL ExportOptionsDialog(HWND hwndClient, ExportOptions* pOptions);

// Registers the dialog templates with the layer.
void RegisterDialogResources();
