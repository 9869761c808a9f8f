// The Qt 6 Widgets display driver.
#pragma once

#include <string>

// Opens the display and installs the driver for the calling (main)
// thread. False, with the reason, when there is no display to open.
bool QtDriverStart(int* pargc, char** argv, std::string* pError);
