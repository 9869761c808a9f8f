// What the layer's core keeps observable for tests on the null driver:
// the messages waiting in any queue, the row transfers of a presentation
// space, the popup menus and message boxes shown. These read state; they
// change nothing.
#pragma once

#include <string>
#include <vector>

#include "../pmtypes.h"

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
