// Writes a pattern over a whole window's surface, for tests that read the
// surface back.
#pragma once

#include <vector>

#include "platform/pm.h"

inline void FillSurface(HWND hwnd, LONG cx, LONG cy, BYTE (*pfnPattern)(LONG x, LONG y, int channel))
{
    const BITMAPINFO2 bmi = Row24Info(cx);
    std::vector<BYTE> rows(RowBytes24(cx) * cy);
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x)
            for (int c = 0; c < 3; ++c)
                rows[RowBytes24(cx) * y + 3 * x + c] = pfnPattern(x, y, c);
    HPS hps = WinGetPS(hwnd);
    GpiSetBitmapBits(hps, 0, cy, rows.data(), &bmi);
    WinReleasePS(hps);
}
