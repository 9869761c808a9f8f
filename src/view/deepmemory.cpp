/*
 * Words the refusal of a limit and shows it unless that limit was the last one told.
 */
#include "deepmemory.h"

#include <cstdio>

std::string DeepNoMemoryText(LONG limit)
{
    char szText[sizeof DEEP_NO_MEMORY_TEXT + 16];
    std::snprintf(szText, sizeof szText, DEEP_NO_MEMORY_TEXT, static_cast<long>(limit));
    return szText;
}

void OnDeepNoMemory(HWND hwnd, ViewData* pvd, LONG limit)
{
    if (pvd->limitNoMemory == limit)
        return;
    // Stored before the box opens, since its message loop can deliver the same refusal again.
    pvd->limitNoMemory = limit;
    WinMessageBox(HWND_DESKTOP, hwnd, DeepNoMemoryText(limit).c_str(), "Zentolo", 0, MB_OK | MB_MOVEABLE);
}
