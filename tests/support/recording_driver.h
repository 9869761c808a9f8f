// A display driver for tests that notes every entry it is called on, with
// the thread it ran on, and otherwise behaves as the null driver.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "platform/host/driver.h"

namespace recording {

struct DriverCall {
    std::string entry;  // "pfnSurfaceChanged", ...
    std::thread::id thread;
    HWND hwnd;
    RECTL rcl;  // pfnSurfaceChanged only
};

extern const HostDriver Driver;

// What was called since the last Clear, in order.
std::vector<DriverCall> Calls();
void Clear();

}  // namespace recording
