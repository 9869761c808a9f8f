// A seam for tests: a hook called on the writing thread before every
// DosWrite, so that a test can hold a writer at a known point while it
// changes what the writer reads from. Null clears it.
#pragma once

#include "../pmtypes.h"

typedef void (*PFNWRITEHOOK)(HFILE hf);
void NullSetWriteHook(PFNWRITEHOOK pfnHook);
