// Modal dialogs of the Qt driver: a real QDialog with a Qt widget for every
// control of the layer's dialog.
#pragma once

#include "../../pmtypes.h"

void QtShowDialog(HWND hwndDlg);
void QtDestroyDialog(HWND hwndDlg);
void QtDialogChanged(HWND hwndDlg);
