#include "deepmemory.h"

#include <cstdio>

void OnDeepNoMemory(HWND hwnd, ViewData* pvd, LONG limit)
{
    if (pvd->limitNoMemory == limit)
        return;
    pvd->limitNoMemory = limit;
    char szText[sizeof DEEP_NO_MEMORY_TEXT + 16];
    std::snprintf(szText, sizeof szText, DEEP_NO_MEMORY_TEXT, static_cast<long>(limit));
    WinMessageBox(HWND_DESKTOP, hwnd, szText, "Zentolo", 0, MB_OK | MB_MOVEABLE);
}
