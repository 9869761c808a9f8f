// The display driver interface: the one table of entry points between the
// layer's core and a host window system. The core keeps every observable
// state itself; a driver only mirrors it onto the host and turns the host's
// input into the layer's messages.
#pragma once

#include "../pmtypes.h"

struct HostDriver {
    const char* pszName;
    // The main thread blocks in the host's event loop until a host event or a
    // wake-up arrives and handles what arrived. Null: the core waits on its
    // own condition variable.
    void (*pfnWaitEvents)(void);
    // A post or an invalidation from another thread reached the host
    // thread's queue: make pfnWaitEvents return.
    void (*pfnWakeHostThread)(void);
    // Part of a window's surface changed and should be shown again.
    void (*pfnSurfaceChanged)(HWND hwnd, const RECTL* prcl);
};

// Installs a driver for the calling thread, which becomes the host thread:
// its queue is pumped through the driver. Entries left empty fall back to
// the null driver's. Passing nullptr reinstalls the null driver.
void HostInstallDriver(const HostDriver* pDriver);
const HostDriver& HostCurrentDriver();
bool HostIsHostThread();

extern const HostDriver NullHostDriver;
