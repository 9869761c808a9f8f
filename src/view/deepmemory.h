// A limit whose reference orbit or table did not fit in memory: the worker
// ended its pass without a pixel, and the user hears of it once.
#pragma once

#include <string>

#include "viewdata/viewdata.h"

// The box's text; %ld is the limit.
constexpr char DEEP_NO_MEMORY_TEXT[] =
    "There is not enough memory for the reference orbit at the iteration limit %ld. "
    "Choose a lower limit in Settings.";
// The box's text for a limit: also an export's, whose reference is the same.
std::string DeepNoMemoryText(LONG limit);

// UM_DEEP_NO_MEMORY: one box per limit (every pass at that limit meets the
// same refusal); the view may be gone when it returns.
void OnDeepNoMemory(HWND hwnd, ViewData* pvd, LONG limit);
