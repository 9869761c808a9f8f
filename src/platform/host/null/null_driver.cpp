// The null driver: no display at all. Everything a user could observe stays
// in the layer's core, where tests and the batch renderer read it.
#include "../driver.h"

namespace {

void NullSurfaceChanged(HWND, const RECTL*) {}
void NullWake() {}

}  // namespace

const HostDriver NullHostDriver = {
    .pszName = "null",
    .pfnWaitEvents = nullptr,  // the core waits on its own condition variable
    .pfnWakeHostThread = NullWake,
    .pfnSurfaceChanged = NullSurfaceChanged,
};
