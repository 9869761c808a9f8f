// The Settings and About dialogs and the commands that run them.
#pragma once

#include <string>

#include "viewdata/viewdata.h"

MRESULT SettingsDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT AboutDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);

// The value mappings of the Settings dialog.
LONG SliderPositionOfLimit(LONG maxIter);
LONG LimitOfSliderPosition(LONG position);
LONG SliderPositionOfColourChange(LONG colorChange);

// The limit field: any whole limit from MIN_TYPED_LIMIT to MAX_TYPED_LIMIT.
// It opens with what OK writes back when nothing is touched: the limit
// itself above the slider's range (up to the field's end), else the value
// of the slider's position.
constexpr LONG MIN_TYPED_LIMIT = 10;
constexpr LONG MAX_TYPED_LIMIT = 1000000000;
LONG FieldLimitOfRecord(LONG maxIter);
// The field's text as a limit: digits only (spaces around them allowed),
// within the field's range; 0 for anything else.
LONG TypedLimit(const char* pszText);
// Why the limit cannot be taken for this view, or empty: its reference
// orbit at the view's depth (a shallow view's first one below the doubles)
// needs more memory than the machine can give.
struct MachineMemory;
std::string LimitMemoryRefusal(const ViewData* pvd, LONG maxIter, const MachineMemory& machine);
// The same for a location that comes whole (a pasted line), at its own
// depth in a view of cx columns.
std::string LocationMemoryRefusal(const Location& loc, LONG cx, const MachineMemory& machine);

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
