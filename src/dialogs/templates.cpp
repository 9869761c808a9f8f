// The dialog templates, in dialog units with the origin at the lower left.
#include "dialog.h"
#include "dialogs.h"
#include "platform/pm.h"

namespace {

// Holds the settings, about and export dialogs as constant tables and registers them as dialog
// resources. Each dialog is an array of controls followed by a template that points at the array
// and takes its count from sizeof, so an added control is counted without further edits. The
// sliders point at scale data in the same way. Since the parts are joined by pointers, they must
// live as long as the templates; at namespace scope they last until the program ends.
constexpr ULONG SLIDER_STYLE = WS_VISIBLE | WS_TABSTOP | SLS_HORIZONTAL | SLS_BOTTOM | SLS_SNAPTOINCREMENT |
                               SLS_BUTTONSRIGHT | SLS_HOMELEFT | SLS_PRIMARYSCALE1;
// FS_MOUSEALIGN measures a template's position from the mouse pointer, which is why the x and y of
// the templates below are negative.
constexpr ULONG DIALOG_STYLE = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_MOUSEALIGN | FS_DLGBORDER;

// 41 increments give the positions 0 to 40; a spacing of 0 leaves the distance between them to the
// control.
const SLDCDATA MaxIterScale = {sizeof(SLDCDATA), 41, 0, 10, 0};
const SLDCDATA ColorChangeScale = {sizeof(SLDCDATA), 20, 0, 20, 0};

// Tab follows the array's order, and WS_GROUP opens a group that runs to the next control with
// that style, so moving an entry changes the keyboard's path. The group opened by "B/W" holds
// Linear, Smooth and Cancel.
const DLGCONTROL SettingsControls[] = {
    {WC_SLIDER, IDC_MAXITER, nullptr, SLIDER_STYLE, 1, 105, 154, 21, &MaxIterScale, "8.Helv", RGB_NONE},
    {WC_STATIC, IDC_STATIC, "Maximum Iterations", WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT, 13, 128, 98, 8, nullptr,
     nullptr, RGB_NONE},
    {WC_BUTTON, IDC_BW, "B/W", WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 83, 40, 10, nullptr, nullptr,
     RGB_NONE},
    {WC_BUTTON, IDC_LINEAR, "Linear", WS_VISIBLE | BS_AUTOCHECKBOX, 85, 83, 40, 10, nullptr, nullptr, RGB_NONE},
    // In the widest gap of the check boxes' row, between "B/W" and "Linear",
    // as wide as they are: it takes two units of B/W's box, which its short
    // text leaves empty.
    {WC_BUTTON, IDC_SMOOTH, "Smooth", WS_VISIBLE | BS_AUTOCHECKBOX, 45, 83, 40, 10, nullptr, nullptr, RGB_NONE},
    {WC_BUTTON, IDB_CANCEL, "Cancel", WS_VISIBLE | BS_PUSHBUTTON, 90, 2, 40, 14, nullptr, nullptr, RGB_NONE},
    {WC_BUTTON, IDC_PROPORTIONAL, "Keep proportional", WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX, 6, 34,
     111, 10, nullptr, nullptr, RGB_NONE},
    {WC_BUTTON, IDB_OK, "OK", WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 31, 2, 40, 14, nullptr,
     nullptr, RGB_NONE},
    {WC_SLIDER, IDC_COLORCHANGE, nullptr, SLIDER_STYLE, 5, 50, 87, 22, &ColorChangeScale, "8.Helv", RGB_NONE},
    {WC_STATIC, IDC_STATIC, "Colourchange", WS_VISIBLE | SS_TEXT | DT_LEFT, 13, 73, 61, 8, nullptr, nullptr,
     RGB_NONE},
    {WC_STATIC, IDC_STATIC, "Seed", WS_VISIBLE | SS_TEXT | DT_LEFT, 102, 73, 20, 8, nullptr, nullptr, RGB_NONE},
    {WC_SPINBUTTON, IDC_SEED, nullptr, WS_VISIBLE | WS_TABSTOP | SPBS_MASTER | SPBS_NUMERICONLY | SPBS_JUSTRIGHT |
     SPBS_FASTSPIN, 94, 50, 61, 12, nullptr, nullptr, RGB_NONE},
    {WC_STATIC, IDC_COLOURGROUP, "Colour", WS_VISIBLE | WS_GROUP | SS_GROUPBOX, 1, 46, 158, 55, nullptr, nullptr,
     RGB_NONE},
    {WC_BUTTON, IDC_IDLEPRIO, "Idle Priority", WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX, 6, 23, 110, 10,
     nullptr, nullptr, RGB_NONE},
    {WC_BUTTON, IDB_SAVE, "Save", WS_VISIBLE | BS_PUSHBUTTON, 144, 3, 18, 12, nullptr, "6.Helv", RGB_NONE},
    // Any limit typed, right of the slider's title, above the slider's end.
    {WC_ENTRYFIELD, IDC_LIMIT, nullptr, WS_VISIBLE | WS_GROUP | WS_TABSTOP | ES_RIGHT | ES_MARGIN | ES_AUTOSCROLL, 113,
     126, 45, 10, nullptr, nullptr, RGB_NONE},
};

// The dialog opens from 75 units left of the pointer to 87 right of it (162 - 75). Controls must
// fit in 162 by 137: Save ends exactly at the right edge, 144 + 18 = 162.
const DLGTEMPLATE SettingsTemplate = {
    850, "Settings", DIALOG_STYLE, FCF_TITLEBAR | FCF_SYSMENU, -75, -38, 162, 137, 0,
    SettingsControls, sizeof SettingsControls / sizeof SettingsControls[0],
};

// Only the title has a colour of its own; RGB_NONE sets none for the rest.
const DLGCONTROL AboutControls[] = {
    {WC_STATIC, IDC_STATIC, "Zentolo Mandelbrot Generator", WS_VISIBLE | WS_GROUP | SS_TEXT | DT_CENTER, 0, 64, 161,
     12, nullptr, "12.Helvetica Bold", 0xC80000},
    {WC_STATIC, 1, "- Version 0.11 -", WS_VISIBLE | WS_GROUP | SS_TEXT | DT_CENTER, 3, 55, 152, 8, nullptr, "12.Helv",
     RGB_NONE},
    {WC_STATIC, 2, "Computed row by row, resumed where it stopped", WS_VISIBLE | WS_GROUP | SS_TEXT | DT_CENTER, 3,
     37, 154, 8, nullptr, "10.Helv", RGB_NONE},
    {WC_STATIC, 3, "by the Zentolo developers", WS_VISIBLE | WS_GROUP | SS_TEXT | DT_CENTER, 3, 26, 155, 8, nullptr,
     "10.Helv", RGB_NONE},
    {WC_BUTTON, IDB_OK, "OK", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 61, 4, 40, 14, nullptr, "8.Helv", RGB_NONE},
};

// With the corner at -75, -10 the pointer lies at about 75, 10 in the dialog, on the OK button (61
// to 101 across, 4 to 18 up).
const DLGTEMPLATE AboutTemplate = {
    850, "Zentolo", DIALOG_STYLE, FCF_TITLEBAR, -75, -10, 161, 77, 0,
    AboutControls, sizeof AboutControls / sizeof AboutControls[0],
};

// Shared by the three number fields of the export dialog. They carry no control data, so their
// ranges are not set here.
constexpr ULONG SPIN_STYLE = WS_VISIBLE | WS_TABSTOP | SPBS_MASTER | SPBS_NUMERICONLY | SPBS_JUSTRIGHT | SPBS_FASTSPIN;

// Tab stops at "1x" only; "2x" and "4x" lack WS_TABSTOP and are reached with the arrow keys inside
// its group.
const DLGCONTROL ExportControls[] = {
    {WC_STATIC, IDC_STATIC, "Width", WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT, 6, 78, 40, 8, nullptr, nullptr,
     RGB_NONE},
    {WC_SPINBUTTON, IDC_EXPORT_CX, nullptr, SPIN_STYLE, 50, 76, 60, 12, nullptr, nullptr, RGB_NONE},
    {WC_STATIC, IDC_STATIC, "Height", WS_VISIBLE | SS_TEXT | DT_LEFT, 6, 62, 40, 8, nullptr, nullptr, RGB_NONE},
    {WC_SPINBUTTON, IDC_EXPORT_CY, nullptr, SPIN_STYLE, 50, 60, 60, 12, nullptr, nullptr, RGB_NONE},
    {WC_BUTTON, IDB_EXPORT_X1, "1x", WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON, 6, 40, 30, 14, nullptr,
     nullptr, RGB_NONE},
    {WC_BUTTON, IDB_EXPORT_X2, "2x", WS_VISIBLE | BS_PUSHBUTTON, 42, 40, 30, 14, nullptr, nullptr, RGB_NONE},
    {WC_BUTTON, IDB_EXPORT_X4, "4x", WS_VISIBLE | BS_PUSHBUTTON, 78, 40, 30, 14, nullptr, nullptr, RGB_NONE},
    {WC_STATIC, IDC_STATIC, "Samples a side", WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT, 6, 24, 70, 8, nullptr,
     nullptr, RGB_NONE},
    {WC_SPINBUTTON, IDC_EXPORT_SS, nullptr, SPIN_STYLE, 80, 22, 30, 12, nullptr, nullptr, RGB_NONE},
    {WC_BUTTON, IDB_OK, "OK", WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 20, 2, 40, 14, nullptr,
     nullptr, RGB_NONE},
    {WC_BUTTON, IDB_CANCEL, "Cancel", WS_VISIBLE | BS_PUSHBUTTON, 70, 2, 40, 14, nullptr, nullptr, RGB_NONE},
};

// Names the width field where the other two templates have 0, so this id must stay that of a
// control in the array.
const DLGTEMPLATE ExportTemplate = {
    850, "Export", DIALOG_STYLE, FCF_TITLEBAR | FCF_SYSMENU, -60, -45, 120, 92, IDC_EXPORT_CX,
    ExportControls, sizeof ExportControls / sizeof ExportControls[0],
};

}  // namespace

// The only way to the templates from outside, as they sit in an unnamed namespace.
void RegisterDialogResources()
{
    // The size is that of the template alone; the controls are reached through its pointer and are
    // not part of it.
    WinRegisterResource(RT_DIALOG, IDD_SETTINGS, &SettingsTemplate, sizeof SettingsTemplate);
    WinRegisterResource(RT_DIALOG, IDD_ABOUT, &AboutTemplate, sizeof AboutTemplate);
    WinRegisterResource(RT_DIALOG, IDD_EXPORT, &ExportTemplate, sizeof ExportTemplate);
}
