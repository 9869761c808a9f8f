// What the layer's core keeps observable for tests on the null driver:
// the messages waiting in any queue and the row transfers of a
// presentation space. These read state; they change nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "../../pmtypes.h"

// A copy of the messages posted to a queue and not yet taken, oldest first.
std::vector<QMSG> NullPeekQueue(HMQ hmq);

// The queue's thread sleeps in WinGetMsg with nothing posted (a queue that
// is gone counts as idle too).
bool NullQueueIsIdle(HMQ hmq);

// Rows read with GpiQueryBitmapBits and written with GpiSetBitmapBits
// through a presentation space since it was created.
struct GpiRowCounters {
    LONG cRowsQueried;
    LONG cRowsSet;
};
GpiRowCounters NullQueryRowCounters(HPS hps);

// The last menu shown with WinPopupMenu, and how.
struct PopupRecord {
    HWND hwndParent, hwndOwner, hwndMenu;
    LONG x, y;
    LONG idItem;
    ULONG fs;
    int cShown;  // how many popups since the process started
};
PopupRecord NullQueryLastPopup();

// Every message box shown, in order.
struct MessageBoxRecord {
    HWND hwndOwner;
    std::string text;
    std::string caption;
    ULONG flStyle;
};
std::vector<MessageBoxRecord> NullQueryMessageBoxes();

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
// Every file dialog shown, in order: its title and the name it proposed.
struct NullFileDialogRecord {
    std::string title;
    std::string name;
};
std::vector<NullFileDialogRecord> NullQueryFileDialogs();
