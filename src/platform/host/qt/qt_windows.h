// What the driver's parts share of its windows.
#pragma once

#include "../../pmtypes.h"

class QWidget;
class ClientWidget;

// The top-level widget that shows a frame, a client window or a dialog;
// nullptr when none does.
QWidget* QtTopLevelOf(HWND hwnd);

// The widget that shows a dialog; nullptr when none does.
QWidget* QtDialogWidget(HWND hwndDlg);

// The widget that shows a client window; nullptr when none does.
ClientWidget* FindClient(HWND hwnd);
