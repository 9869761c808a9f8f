// Saving and loading on the worker thread (UM_SAVE, UM_LOAD).
#pragma once

#include "worker/workerstate.h"

// The picture in the bitmap, with the parameters it was computed with, as
// the lowest free "Fract%d.bmp" of the current directory.
void SaveRequest(WorkerState* pws);

// Loads the file mp1 names; the name goes back with UM_LOAD_DONE.
void LoadRequest(WorkerState* pws, MPARAM mp1);
