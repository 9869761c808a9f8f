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

// Registers both dialog templates with the layer.
void RegisterDialogResources();
