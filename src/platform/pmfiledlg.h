// The standard file dialog: the host's own dialog for choosing a file to
// save, run modally with a nested message loop as message boxes are.
#pragma once

#include "pmtypes.h"

constexpr ULONG FDS_SAVEAS_DIALOG = 0x00000100;
constexpr ULONG FDS_ENABLEFILELB = 0x00000040;

struct FILEDLG {
    ULONG cbSize;
    ULONG fl;         // FDS_SAVEAS_DIALOG
    ULONG lReturn;    // DID_OK or DID_CANCEL once the dialog is closed
    PCSZ pszTitle;
    PCSZ pszFilter;   // the names offered, e.g. "*.png *.bmp"
    // In: the name proposed (a bare name goes into the last directory the
    // user chose). Out: the full path chosen.
    CHAR szFullFile[4096];
    // Out: a file of the chosen name existed and the user agreed to
    // replace it. Without this a file of that name must not be replaced.
    BOOL fReplace;
};

// Runs the dialog modally for hwndOwner; returns TRUE when it ran (its
// answer is in lReturn), FALSE when it could not be shown.
BOOL WinFileDlg(HWND hwndParent, HWND hwndOwner, FILEDLG* pfild);
