// Requests from a view's window to its worker go through its queue.
#pragma once

#include "viewdata/viewdata.h"

// Posts msg to the view's worker; FALSE when the worker has no queue (yet,
// or any more) or the queue refused it.
BOOL PostToWorker(const ViewData* pvd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr);
