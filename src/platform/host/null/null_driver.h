// What a test sets on the null driver, which has no user: where the
// pointer is, who works a modal dialog and what a file dialog answers.
#pragma once

#include <functional>
#include <string>

#include "../../pmtypes.h"

// Puts the pointer at (x, y) of hwnd, or, with NULLHANDLE, over none of the
// program's windows (where the driver cannot tell).
void NullSetPointer(HWND hwnd, LONG x, LONG y);

// Called when a modal dialog shows on the null driver, with the dialog's
// window: the hook works the dialog (sets controls, posts a command).
// Without a hook a dialog is cancelled at once.
void NullSetDialogHook(std::function<void(HWND hwndDlg)> hook);

// The answer of the next file dialogs: DID_OK with a path, or DID_CANCEL.
// A path that exists is given only with fConfirmReplace (the user agreed
// to replace it); else the dialog is cancelled. The default cancels.
struct NullFileDialogAnswer {
    ULONG result;
    std::string path;
    bool fConfirmReplace;
};
void NullSetFileDialogAnswer(const NullFileDialogAnswer& answer);
