// An outline inverted straight onto a window stays where it was drawn while
// the window's contents scroll beneath it, and drawing it again erases it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/driver.h"
#include "platform/pm.h"
#include "support/msgseq.h"
#include "support/surfacefill.h"

namespace {

constexpr LONG CX = 40, CY = 30;

BYTE Pattern(LONG x, LONG y, int c)
{
    const LONG v[3] = {x * 5, y * 7, (x * 3) ^ (y * 11)};
    return static_cast<BYTE>(v[c]);
}

bool OnOutline(LONG x, LONG y)
{
    // The rectangle from (5, 4) to (20, 29): its top edge on the top row.
    return ((x == 5 || x == 20) && y >= 4 && y <= 29) || ((y == 4 || y == 29) && x >= 5 && x <= 20);
}

class Inversions : public SurfaceWindowTest {
protected:
    Inversions() : SurfaceWindowTest("InversionsClient", CX, CY) {}
    // Writes the pattern over the whole surface.
    void Fill() { FillSurface(hwnd, CX, CY, Pattern); }
    void Outline()
    {
        HPS hps = WinGetPS(hwnd);
        GpiSetMix(hps, FM_INVERT);
        const POINTL k{20, 29};
        const POINTL outline[4] = {{5, 29}, {5, 4}, {20, 4}, {20, 29}};
        GpiMove(hps, &k);
        GpiPolyLine(hps, 4, outline);
        WinReleasePS(hps);
    }
    BYTE Shown(LONG x, LONG y, int c)
    {
        BYTE px[3];
        HostCopySurface(hwnd, RECTL{x, y, x + 1, y + 1}, px, 3);
        return px[c];
    }
    // Pixels outside the uncovered strip that differ from the pattern
    // moved by (dx, dy), inverted on the outline when fOutline.
    int Wrong(LONG dx, LONG dy, bool fOutline)
    {
        int cWrong = 0;
        for (LONG y = 0; y < CY; ++y)
            for (LONG x = 0; x < CX; ++x) {
                const LONG xs = x - dx, ys = y - dy;
                if (xs < 0 || xs >= CX || ys < 0 || ys >= CY)
                    continue;  // the strip the scroll uncovered
                for (int c = 0; c < 3; ++c) {
                    const BYTE want = static_cast<BYTE>(Pattern(xs, ys, c) ^ (fOutline && OnOutline(x, y) ? 0xFF : 0));
                    cWrong += Shown(x, y, c) != want;
                }
            }
        return cWrong;
    }
};

TEST_F(Inversions, AScrollMovesThePictureUnderAnOutlineThatStaysWhereItWasDrawn)
{
    const struct {
        LONG dx, dy;
    } scrolls[] = {{0, -1}, {0, +1}, {+1, 0}, {-1, 0}, {+3, 0}, {0, -2}};
    for (const auto& s : scrolls) {
        Fill();
        Outline();
        ASSERT_EQ(Wrong(0, 0, true), 0) << "the outline is drawn inverted";
        WinScrollWindow(hwnd, s.dx, s.dy, nullptr, nullptr, NULLHANDLE, nullptr, SW_INVALIDATERGN);
        EXPECT_EQ(Wrong(s.dx, s.dy, true), 0) << "scrolled by " << s.dx << "," << s.dy;
        Outline();
        EXPECT_EQ(Wrong(s.dx, s.dy, false), 0) << "erased after a scroll by " << s.dx << "," << s.dy;
    }
    // Written over, an outline is gone: drawing it again draws it anew.
    Fill();
    Outline();
    Fill();
    Outline();
    WinScrollWindow(hwnd, 0, -1, nullptr, nullptr, NULLHANDLE, nullptr, SW_INVALIDATERGN);
    EXPECT_EQ(Wrong(0, -1, true), 0) << "an outline drawn over a fresh picture";
}

}  // namespace
