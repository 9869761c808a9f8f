// Shared inside the layer's core only.
#pragma once

#include "../pmtypes.h"

namespace core {

// Makes a thread that waits in WinGetMsg on this queue look again, for a
// paint that became due or a post.
void WakeQueue(HMQ hmq);

// A window of the given queue whose update region is not empty, or
// NULLHANDLE. With hwndFilter set only that window is considered.
HWND FindWindowToPaint(HMQ hmq, HWND hwndFilter);

// The queue a window belongs to and its procedure.
HMQ QueueOfWindow(HWND hwnd);
PFNWP ProcedureOfWindow(HWND hwnd, bool* pfOwnThread);

// Milliseconds since the layer started, for QMSG::time.
ULONG TickCount();

}  // namespace core
