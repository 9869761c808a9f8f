// A window whose surface tests draw on and read back, and a pattern
// written over a whole surface.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "platform/pm.h"
#include "support/msgseq.h"

// A window of cx by cy of its own class on this thread's queue, its
// messages recorded.
class SurfaceWindowTest : public testing::Test {
protected:
    SurfaceWindowTest(const char* pszClass, LONG cx, LONG cy) : m_pszClass(pszClass), m_cx(cx), m_cy(cy) {}
    void SetUp() override
    {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, m_pszClass, msgseq::RecordingWndProc, 0, 4);
        hwnd = WinCreateWindow(HWND_DESKTOP, m_pszClass, nullptr, 0, 0, 0, m_cx, m_cy, NULLHANDLE, HWND_TOP, 1,
                               nullptr, nullptr);
    }
    void TearDown() override
    {
        WinDestroyWindow(hwnd);
        WinDestroyMsgQueue(hmq);
    }
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND hwnd = NULLHANDLE;

private:
    const char* m_pszClass;
    LONG m_cx, m_cy;
};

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
