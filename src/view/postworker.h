// Requests from a view's window to its worker go through its queue.
#pragma once

#include "viewdata/viewdata.h"

// Posts msg to the view's worker; FALSE when the worker has no queue (yet,
// or any more) or the queue refused it.
BOOL PostToWorker(const ViewData* pvd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr);

// The one way a view's place reaches its worker: the record's region, or
// below the doubles the view's place (a region of doubles too deep for
// them gets one first, a place shallow again is dropped for its doubles),
// as UM_SET_DEEP with a block of its own, otherwise UM_SET_REGION; both
// numbered. FALSE as PostToWorker.
BOOL PostViewPlace(ViewData* pvd);

// UM_DEEP_PLACE: the worker's place after a pan or a load, adopted unless
// the window has posted another since; the block is freed in any case.
void OnDeepPlace(ViewData* pvd, MPARAM mp1, MPARAM mp2);
