// The About dialog: any command closes it.
#include "dialog.h"
#include "dialogs.h"

MRESULT AboutDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_COMMAND) {
        WinDismissDlg(hwndDlg, 0);
        return nullptr;
    }
    return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}

void AboutCommand(HWND hwndClient)
{
    // Returns once AboutDlgProc has dismissed the dialog; the result is ignored, since there is
    // nothing to confirm or cancel.
    WinDlgBox(HWND_DESKTOP, hwndClient, AboutDlgProc, NULLHANDLE, IDD_ABOUT, nullptr);
}
