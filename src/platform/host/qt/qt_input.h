// The Qt driver's entries for the pointer: its capture and its position.
#pragma once

#include "../../pmtypes.h"

void QtCaptureChanged(HWND hwnd);
bool QtQueryPointer(HWND hwnd, POINTL* pptl);
