// Memory presentation spaces with 24-bit bitmaps: row transfers with their
// clipping, bitmap selection, block copies within one bitmap.
#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/inspect.h"
#include "platform/pm.h"

namespace {

BITMAPINFO2 RowInfo(LONG cx)
{
    return Row24Info(cx);
}

HBITMAP MakeBitmap(HPS hps, LONG cx, LONG cy)
{
    const BITMAPINFOHEADER2 bmih = Bitmap24Header(cx, cy);
    return GpiCreateBitmap(hps, &bmih, 0, nullptr, nullptr);
}

class MemoryPS : public testing::Test {
protected:
    void SetUp() override
    {
        hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        SIZEL sizl{0, 0};
        hps = GpiCreatePS(0, hdc, &sizl, PU_PELS | GPIA_ASSOC);
        ASSERT_NE(hps, NULLHANDLE);
    }
    void TearDown() override
    {
        HBITMAP hbm = GpiSetBitmap(hps, NULLHANDLE);
        if (hbm != NULLHANDLE)
            GpiDeleteBitmap(hbm);
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
    }
    // Selects a new cx by cy bitmap in which pixel (x, y) has the bytes
    // (x, y, 7): every pixel can be recognised after a move.
    void SelectPattern(LONG cx, LONG cy)
    {
        HBITMAP old = GpiSetBitmap(hps, MakeBitmap(hps, cx, cy));
        if (old != NULLHANDLE)
            GpiDeleteBitmap(old);
        w = cx;
        h = cy;
        BITMAPINFO2 bmi = RowInfo(cx);
        std::vector<BYTE> row(RowBytes24(cx));
        for (LONG y = 0; y < cy; ++y) {
            for (LONG x = 0; x < cx; ++x) {
                row[3 * x] = static_cast<BYTE>(x);
                row[3 * x + 1] = static_cast<BYTE>(y);
                row[3 * x + 2] = 7;
            }
            ASSERT_EQ(GpiSetBitmapBits(hps, y, 1, row.data(), &bmi), 1);
        }
    }
    // The bytes of pixel (x, y).
    std::array<BYTE, 3> Pixel(LONG x, LONG y)
    {
        BITMAPINFO2 bmi = RowInfo(w);
        std::vector<BYTE> row(RowBytes24(w));
        EXPECT_EQ(GpiQueryBitmapBits(hps, y, 1, row.data(), &bmi), 1);
        return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    }
    HDC hdc = NULLHANDLE;
    HPS hps = NULLHANDLE;
    LONG w = 0, h = 0;
};

TEST_F(MemoryPS, NewBitmapIsBlackAndRowsRoundTrip)
{
    ASSERT_EQ(GpiSetBitmap(hps, MakeBitmap(hps, 5, 3)), NULLHANDLE) << "nothing was selected before";
    w = 5;
    EXPECT_EQ(Pixel(4, 2), (std::array<BYTE, 3>{0, 0, 0}));
    SelectPattern(5, 3);
    EXPECT_EQ(Pixel(4, 2), (std::array<BYTE, 3>{4, 2, 7}));
    EXPECT_EQ(Pixel(0, 0), (std::array<BYTE, 3>{0, 0, 7}));
}

TEST_F(MemoryPS, RowTransfersOutsideTheBitmapAreClipped)
{
    SelectPattern(4, 4);
    BITMAPINFO2 bmi = RowInfo(4);
    std::vector<BYTE> rows(3 * RowBytes24(4), 0xEE);
    // Rows 3, 4 and 5: only row 3 exists.
    EXPECT_EQ(GpiQueryBitmapBits(hps, 3, 3, rows.data(), &bmi), 1);
    EXPECT_EQ(rows[1], 3);
    EXPECT_EQ(rows[RowBytes24(4)], 0xEE) << "rows beyond the bitmap are not written into the buffer";
    EXPECT_EQ(GpiSetBitmapBits(hps, -1, 1, rows.data(), &bmi), 0);
    EXPECT_EQ(GpiSetBitmapBits(hps, 4, 1, rows.data(), &bmi), 0);
}

// A worker may still transfer rows of an old width after the window has
// put a smaller bitmap in place: the transfer stays inside both.
TEST_F(MemoryPS, RowOfAnotherWidthIsClippedToBoth)
{
    SelectPattern(3, 2);
    BITMAPINFO2 wide = RowInfo(8);
    std::vector<BYTE> row(RowBytes24(8) + 16, 0xAB);
    EXPECT_EQ(GpiSetBitmapBits(hps, 1, 1, row.data(), &wide), 1);
    EXPECT_EQ(Pixel(2, 1), (std::array<BYTE, 3>{0xAB, 0xAB, 0xAB}));
    std::fill(row.begin(), row.end(), 0x11);
    EXPECT_EQ(GpiQueryBitmapBits(hps, 0, 1, row.data(), &wide), 1);
    EXPECT_EQ(row[3 * 2], 2);
    EXPECT_EQ(row[3 * 3], 0x11) << "the buffer beyond the bitmap's width is untouched";
    BITMAPINFO2 narrow = RowInfo(1);
    std::vector<BYTE> one(RowBytes24(1), 0x55);
    EXPECT_EQ(GpiSetBitmapBits(hps, 0, 1, one.data(), &narrow), 1);
    EXPECT_EQ(Pixel(0, 0), (std::array<BYTE, 3>{0x55, 0x55, 0x55}));
    EXPECT_EQ(Pixel(1, 0), (std::array<BYTE, 3>{1, 0, 7}));
}

TEST_F(MemoryPS, SetBitmapReturnsTheOneItReplacesAndABitmapBelongsToOnePS)
{
    HBITMAP a = MakeBitmap(hps, 2, 2), b = MakeBitmap(hps, 3, 3);
    EXPECT_EQ(GpiSetBitmap(hps, a), NULLHANDLE);
    EXPECT_FALSE(GpiDeleteBitmap(a)) << "a selected bitmap cannot be deleted";
    HDC hdc2 = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL sizl{0, 0};
    HPS hps2 = GpiCreatePS(0, hdc2, &sizl, PU_PELS | GPIA_ASSOC);
    EXPECT_EQ(GpiSetBitmap(hps2, a), static_cast<HBITMAP>(HBM_ERROR));
    EXPECT_EQ(GpiSetBitmap(hps, b), a);
    EXPECT_TRUE(GpiDeleteBitmap(a));
    GpiDestroyPS(hps2);
    DevCloseDC(hdc2);
}

// The block moves of a pan step: target lower-left, target upper-right
// (exclusive), source lower-left, overlapping within one bitmap.
struct BlitCase {
    const char* name;
    POINTL aptl[3];
    LONG dx, dy;  // where the picture moves
};

class BlockCopy : public MemoryPS, public testing::WithParamInterface<BlitCase> {};

TEST_P(BlockCopy, MovesEveryPixelByOneAndKeepsTheUncoveredStrip)
{
    const LONG cx = 6, cy = 5;
    SelectPattern(cx, cy);
    const BlitCase& c = GetParam();
    ASSERT_EQ(GpiBitBlt(hps, hps, 3, c.aptl, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x) {
            LONG sx = x - c.dx, sy = y - c.dy;
            // The strip the copy does not reach keeps its old bytes.
            if (sx < 0 || sx >= cx || sy < 0 || sy >= cy) {
                sx = x;
                sy = y;
            }
            ASSERT_EQ(Pixel(x, y), (std::array<BYTE, 3>{static_cast<BYTE>(sx), static_cast<BYTE>(sy), 7}))
                << c.name << " at " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(PanSteps, BlockCopy,
                         testing::Values(BlitCase{"up", {{0, 0}, {6, 4}, {0, 1}}, 0, -1},
                                         BlitCase{"down", {{0, 1}, {6, 5}, {0, 0}}, 0, 1},
                                         BlitCase{"left", {{1, 0}, {6, 5}, {0, 0}}, 1, 0},
                                         BlitCase{"right", {{0, 0}, {5, 5}, {1, 0}}, -1, 0}),
                         [](const auto& tpi) { return std::string(tpi.param.name); });

TEST_F(MemoryPS, CopiesAreClippedToTheBitmapAndZeroFillsBlack)
{
    SelectPattern(4, 4);
    // Source from (-1,-1): only source (0,0) exists, and it lands on (3,3).
    POINTL outside[3] = {{2, 2}, {10, 10}, {-1, -1}};
    EXPECT_EQ(GpiBitBlt(hps, hps, 3, outside, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    EXPECT_EQ(Pixel(3, 3), (std::array<BYTE, 3>{0, 0, 7}));
    EXPECT_EQ(Pixel(2, 2), (std::array<BYTE, 3>{2, 2, 7})) << "its source lies outside: unchanged";
    EXPECT_EQ(Pixel(2, 3), (std::array<BYTE, 3>{2, 3, 7}));
    POINTL fill[2] = {{-5, 1}, {2, 2}};
    EXPECT_EQ(GpiBitBlt(hps, NULLHANDLE, 2, fill, ROP_ZERO, BBO_IGNORE), GPI_OK);
    EXPECT_EQ(Pixel(0, 1), (std::array<BYTE, 3>{0, 0, 0}));
    EXPECT_EQ(Pixel(1, 1), (std::array<BYTE, 3>{0, 0, 0}));
    EXPECT_EQ(Pixel(2, 1), (std::array<BYTE, 3>{2, 1, 7}));
}

// A copy from one presentation space to another that is many rows tall
// (it goes a band of rows at a time), clipped at the target's bottom and
// top: every pixel lands in its place and nothing else is written.
TEST_F(MemoryPS, ATallCopyToAnotherSpacePutsEveryRowInPlace)
{
    SelectPattern(300, 700);
    HDC hdcTarget = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL sizl{0, 0};
    HPS hpsTarget = GpiCreatePS(0, hdcTarget, &sizl, PU_PELS | GPIA_ASSOC);
    const LONG cx = 310, cy = 650;
    GpiSetBitmap(hpsTarget, MakeBitmap(hpsTarget, cx, cy));
    POINTL aptl[3] = {{5, -3}, {305, 697}, {0, 10}};
    ASSERT_EQ(GpiBitBlt(hpsTarget, hps, 3, aptl, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    BITMAPINFO2 bmi = RowInfo(cx);
    std::vector<BYTE> row(RowBytes24(cx));
    for (LONG y = 0; y < cy; ++y) {
        ASSERT_EQ(GpiQueryBitmapBits(hpsTarget, y, 1, row.data(), &bmi), 1);
        for (LONG x = 0; x < cx; ++x) {
            const bool fCopied = x >= 5 && x < 305;
            const std::array<BYTE, 3> expected =
                fCopied ? std::array<BYTE, 3>{static_cast<BYTE>(x - 5), static_cast<BYTE>(y + 13), 7}
                        : std::array<BYTE, 3>{0, 0, 0};
            ASSERT_EQ((std::array<BYTE, 3>{row[3 * x], row[3 * x + 1], row[3 * x + 2]}), expected)
                << "at " << x << "," << y;
        }
    }
    GpiDeleteBitmap(GpiSetBitmap(hpsTarget, NULLHANDLE));
    GpiDestroyPS(hpsTarget);
    DevCloseDC(hdcTarget);
}

TEST_F(MemoryPS, RowCountersSeeEveryTransfer)
{
    SelectPattern(3, 3);
    GpiRowCounters before = NullQueryRowCounters(hps);
    std::vector<BYTE> row(RowBytes24(3));
    BITMAPINFO2 bmi = RowInfo(3);
    GpiQueryBitmapBits(hps, 0, 1, row.data(), &bmi);
    GpiSetBitmapBits(hps, 1, 1, row.data(), &bmi);
    GpiSetBitmapBits(hps, 2, 1, row.data(), &bmi);
    GpiRowCounters after = NullQueryRowCounters(hps);
    EXPECT_EQ(after.cRowsQueried - before.cRowsQueried, 1);
    EXPECT_EQ(after.cRowsSet - before.cRowsSet, 2);
}

// One thread transfers rows and moves blocks while another keeps replacing
// the bitmap with one of another size: every operation is complete on its
// own and none reaches outside a bitmap (AddressSanitizer, ThreadSanitizer).
TEST_F(MemoryPS, TransfersAndReplacementsFromTwoThreadsStaySound)
{
    SelectPattern(64, 16);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        BITMAPINFO2 bmi = RowInfo(64);
        std::vector<BYTE> row(RowBytes24(64), 0x42);
        POINTL aptl[3] = {{0, 0}, {64, 15}, {0, 1}};
        while (!stop.load()) {
            for (LONG y = 0; y < 16; ++y) {
                GpiSetBitmapBits(hps, y, 1, row.data(), &bmi);
                GpiQueryBitmapBits(hps, y, 1, row.data(), &bmi);
            }
            GpiBitBlt(hps, hps, 3, aptl, ROP_SRCCOPY, BBO_IGNORE);
        }
    });
    for (int i = 0; i < 200; ++i) {
        HBITMAP old = GpiSetBitmap(hps, MakeBitmap(hps, 1 + i % 70, 1 + i % 20));
        GpiDeleteBitmap(old);
    }
    stop = true;
    worker.join();
}

}  // namespace
