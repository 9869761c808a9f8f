// A copy of a window's surface for the display: a rectangle that reaches
// beyond the surface (a paint for the size the window had a moment ago)
// gets the surface's pixels at their places and black beyond them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/host/driver.h"
#include "platform/pm.h"
#include "support/msgseq.h"
#include "support/surfacefill.h"

namespace {

constexpr LONG CX = 24, CY = 16;

BYTE Pattern(LONG x, LONG y, int c)
{
    const LONG v[3] = {x * 9 + 1, y * 13 + 2, ((x * 5) ^ (y * 3)) | 1};
    return static_cast<BYTE>(v[c]);
}

class SurfaceCopy : public SurfaceWindowTest {
protected:
    SurfaceCopy() : SurfaceWindowTest("SurfaceCopyClient", CX, CY) {}
};

TEST_F(SurfaceCopy, ARectangleBeyondTheSurfaceHasItsPixelsInPlaceAndBlackBeyond)
{
    FillSurface(hwnd, CX, CY, Pattern);

    const RECTL cases[] = {
        {2, 3, 10, 9},               // within
        {-3, -2, CX + 4, CY + 5},    // beyond every side
        {CX - 5, CY - 4, CX + 6, CY + 2},  // beyond the top and the right
        {-5, -6, 3, 2},              // beyond the bottom and the left
    };
    for (const RECTL& r : cases) {
        const LONG cx = r.xRight - r.xLeft, cy = r.yTop - r.yBottom;
        const int stride = static_cast<int>(3 * cx + 5);
        std::vector<BYTE> got(static_cast<size_t>(stride) * cy, 0x5A);
        ASSERT_TRUE(HostCopySurface(hwnd, r, got.data(), stride));
        int cWrong = 0;
        for (LONG row = 0; row < cy; ++row)
            for (LONG col = 0; col < cx; ++col) {
                const LONG x = r.xLeft + col, y = r.yTop - 1 - row;  // top row first
                const bool fInside = x >= 0 && x < CX && y >= 0 && y < CY;
                for (int c = 0; c < 3; ++c)
                    cWrong += got[static_cast<size_t>(row) * stride + 3 * col + c] != (fInside ? Pattern(x, y, c) : 0);
            }
        EXPECT_EQ(cWrong, 0) << r.xLeft << "," << r.yBottom << " to " << r.xRight << "," << r.yTop;
    }
    const RECTL outside{CX + 1, 0, CX + 5, 4};
    BYTE untouched[3 * 4 * 4] = {};
    EXPECT_FALSE(HostCopySurface(hwnd, outside, untouched, 12));
}

// A resized window's surface, whether it keeps its storage (a little
// smaller or larger) or gets new storage (much smaller or larger), is
// black at its new size, and what is drawn on it afterwards reads back.
TEST_F(SurfaceCopy, AResizedSurfaceIsBlackAtItsNewSizeAndHoldsWhatIsDrawn)
{
    const SIZEL sizes[] = {{CX - 3, CY - 2}, {CX + 1, CY}, {CX * 2, CY * 2}, {3, 2}, {CX, CY}};
    for (const SIZEL& size : sizes) {
        FillSurface(hwnd, CX, CY, Pattern);  // whatever of it the surface holds
        ASSERT_TRUE(WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, size.cx, size.cy, SWP_SIZE));
        const int stride = static_cast<int>(3 * size.cx);
        std::vector<BYTE> got(static_cast<size_t>(stride) * size.cy, 0x5A);
        ASSERT_TRUE(HostCopySurface(hwnd, RECTL{0, 0, size.cx, size.cy}, got.data(), stride));
        EXPECT_EQ(std::count(got.begin(), got.end(), 0), static_cast<long>(got.size()))
            << size.cx << "x" << size.cy << ": black";
        FillSurface(hwnd, size.cx, size.cy, Pattern);
        ASSERT_TRUE(HostCopySurface(hwnd, RECTL{0, 0, size.cx, size.cy}, got.data(), stride));
        int cWrong = 0;
        for (LONG row = 0; row < size.cy; ++row)
            for (LONG x = 0; x < size.cx; ++x)
                for (int c = 0; c < 3; ++c)
                    cWrong += got[static_cast<size_t>(row) * stride + 3 * x + c] != Pattern(x, size.cy - 1 - row, c);
        EXPECT_EQ(cWrong, 0) << size.cx << "x" << size.cy << ": drawn";
    }
}

}  // namespace
