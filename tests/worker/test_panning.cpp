// Pan steps: the region, the pixel states and the bitmap move by one pixel
// a step; only the uncovered strip is computed afterwards.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "worker_fixture.h"

namespace {

using Pan = WorkerFixture;

// One step: a message already waits, so the pan ends after its first step.
void OneStep(WorkerState* pws, PanDirectionId dir)
{
    WinPostQueueMsg(pws->hmq, UM_SCROLL_STOP, nullptr, nullptr);
    PanRequest(pws, dir);
    QMSG qmsg;
    WinGetMsg(pws->hab, &qmsg, NULLHANDLE, 0, 0);
}

TEST_F(Pan, AStopAlreadyQueuedMovesExactlyOnePixel)
{
    StartImage(16, 12, -2.0, 1.2, -1.2, 1.2, 100);
    CalculationLoop(&ws);
    const double height = 2.4 / 12;
    OneStep(&ws, PAN_UP);
    EXPECT_DOUBLE_EQ(LoadRegion(calc).imTop, 1.2 + height);
    EXPECT_DOUBLE_EQ(LoadRegion(calc).imBottom, -1.2 + height);
    EXPECT_EQ(ws.region.imTop, LoadRegion(calc).imTop) << "the worker's copy and the shared block agree";
    const std::vector<BYTE> states = States();
    EXPECT_EQ(std::count(states.begin(), states.end(), PIX_NEW), 16) << "only the top row";
    EXPECT_TRUE(std::all_of(states.begin() + 16 * 11, states.end(), [](BYTE s) { return s == PIX_NEW; }));
}

TEST_F(Pan, AfterKStepsUpTheNextPassComputesExactlyKRows)
{
    StartImage(20, 15, -2.2, 0.75, -1.2, 1.2, 100);
    CalculationLoop(&ws);
    constexpr int K = 4;
    const std::vector<BYTE> oldRow = Row(3 + K);
    for (int i = 0; i < K; ++i)
        OneStep(&ws, PAN_UP);
    EXPECT_EQ(Row(3), oldRow) << "the picture moved down by K rows";
    const std::vector<BYTE> states = States();
    EXPECT_EQ(std::count(states.begin(), states.end(), PIX_NEW), K * 20);
    const GpiRowCounters before = Counters();
    CalculationLoop(&ws);
    EXPECT_EQ(Counters().cRowsSet - before.cRowsSet, K) << "the top K rows, nothing else";
    EXPECT_NEAR(LoadRegion(calc).imBottom, -1.2 + K * 2.4 / 15, 1e-12);
    EXPECT_NEAR(LoadRegion(calc).imTop, 1.2 + K * 2.4 / 15, 1e-12);
}

// Every direction, against a picture computed from scratch for the moved region.
TEST_F(Pan, EachDirectionEndsInThePictureOfTheMovedRegion)
{
    for (PanDirectionId dir : {PAN_UP, PAN_DOWN, PAN_LEFT, PAN_RIGHT}) {
        StartImage(24, 18, -2.2, 0.8, -1.2, 1.2, 60);
        CalculationLoop(&ws);
        for (int i = 0; i < 3; ++i)
            OneStep(&ws, dir);
        CalculationLoop(&ws);
        // A fresh image of the moved region.
        std::vector<std::vector<BYTE>> panned;
        for (LONG y = 0; y < 18; ++y)
            panned.push_back(Row(y));
        SetRegionRequest(&ws);
        CalculationLoop(&ws);
        for (LONG y = 0; y < 18; ++y) {
            const std::vector<BYTE> fresh = Row(y);
            for (LONG x = 0; x < 24; ++x)
                // Reused pixels were computed at x positions reached by
                // repeated addition from another left edge: allow a count
                // that rounding moved across a band.
                EXPECT_NEAR(panned[y][3 * x], fresh[3 * x], 14) << "direction " << dir << " at " << x << "," << y;
        }
    }
}

// One step in each direction on a buffer and a bitmap whose every pixel
// differs: each pixel comes from its neighbour against the move, the
// uncovered strip's states are PIX_NEW and its colours stay as they were,
// and the region moves by exactly one pixel.
TEST_F(Pan, OneStepMovesEveryStateAndEveryPixelByOne)
{
    struct Case {
        PanDirectionId dir;
        LONG dxFrom, dyFrom;  // after the step, pixel (x, y) holds what (x + dxFrom, y + dyFrom) held
        double dRe, dIm;      // the region moves by these many pixel widths and heights
    } const cases[] = {
        {PAN_UP, 0, +1, 0, +1},
        {PAN_DOWN, 0, -1, 0, -1},
        {PAN_LEFT, -1, 0, -1, 0},
        {PAN_RIGHT, +1, 0, +1, 0},
    };
    // Widths that are no multiple of four leave pad bytes in a row; one row
    // or one column leaves only the uncovered strip.
    const struct {
        LONG cx, cy;
    } sizes[] = {{7, 5}, {1, 3}, {5, 1}};
    for (const auto& size : sizes) {
        const LONG cx = size.cx, cy = size.cy;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "direction " << c.dir << ", " << cx << "x" << cy);
            // Steps of a quarter and an eighth: every edge after the step is exact.
            StartImage(cx, cy, -1.5, -1.5 + 0.25 * cx, -0.25, -0.25 + 0.125 * cy, 100);
            ASSERT_EQ(ws.cx, cx);
            const auto stateAt = [&](LONG x, LONG y) { return static_cast<BYTE>(5 + y * cx + x); };
            const auto colourAt = [](LONG x, LONG y, int channel) {
                return static_cast<BYTE>(channel == 0 ? 16 * x + y : channel == 1 ? 255 - (16 * x + y) : 16 * y + x);
            };
            const BITMAPINFO2 bmi = Row24Info(cx);
            std::vector<BYTE> row(RowBytes24(cx));
            for (LONG y = 0; y < cy; ++y) {
                for (LONG x = 0; x < cx; ++x) {
                    ws.pbPixelState[y * cx + x] = stateAt(x, y);
                    for (int ch = 0; ch < 3; ++ch)
                        row[3 * x + ch] = colourAt(x, y, ch);
                }
                GpiSetBitmapBits(calc.hpsMem, y, 1, row.data(), &bmi);
            }
            OneStep(&ws, c.dir);
            const std::vector<BYTE> states = States();
            for (LONG y = 0; y < cy; ++y) {
                const std::vector<BYTE> shown = Row(y);
                for (LONG x = 0; x < cx; ++x) {
                    const LONG xFrom = x + c.dxFrom, yFrom = y + c.dyFrom;
                    const bool fUncovered = xFrom < 0 || xFrom >= cx || yFrom < 0 || yFrom >= cy;
                    EXPECT_EQ(states[y * cx + x], fUncovered ? PIX_NEW : stateAt(xFrom, yFrom))
                        << "state at " << x << "," << y;
                    for (int ch = 0; ch < 3; ++ch)
                        EXPECT_EQ(shown[3 * x + ch], fUncovered ? colourAt(x, y, ch) : colourAt(xFrom, yFrom, ch))
                            << "colour byte " << ch << " at " << x << "," << y;
                }
            }
            EXPECT_EQ(LoadRegion(calc).reLeft, -1.5 + 0.25 * c.dRe);
            EXPECT_EQ(LoadRegion(calc).reRight, -1.5 + 0.25 * (cx + c.dRe));
            EXPECT_EQ(LoadRegion(calc).imBottom, -0.25 + 0.125 * c.dIm);
            EXPECT_EQ(LoadRegion(calc).imTop, -0.25 + 0.125 * (cy + c.dIm));
            EXPECT_EQ(ws.region.reLeft, LoadRegion(calc).reLeft);
            EXPECT_EQ(ws.region.reRight, LoadRegion(calc).reRight);
            EXPECT_EQ(ws.region.imBottom, LoadRegion(calc).imBottom);
            EXPECT_EQ(ws.region.imTop, LoadRegion(calc).imTop);
        }
    }
}

// A pan by (dx, dy) in one move, in every quadrant, by nothing and by more
// than the picture: pixel (x, y) holds what (x - dx, y - dy) held, the rest
// is PIX_NEW and black, the region moves by whole pixels, and the window
// hears that the bitmap moved.
TEST_F(Pan, APanByAnyOffsetMovesStatesAndPictureAndOnlyTheStripsAreNew)
{
    constexpr LONG cx = 9, cy = 7;
    const struct {
        LONG dx, dy;
    } cases[] = {{3, 2}, {-3, 2}, {-4, -1}, {2, -5}, {0, 3}, {-1, 0}, {0, 0}, {cx + 1, 0}, {0, -cy}};
    const auto stateAt = [](LONG x, LONG y) { return static_cast<BYTE>(5 + y * cx + x); };
    const auto colourAt = [](LONG x, LONG y, int ch) {
        return static_cast<BYTE>(1 + (ch == 0 ? 16 * x + y : ch == 1 ? 200 - (16 * x + y) : 16 * y + x));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dx " << c.dx << ", dy " << c.dy);
        StartImage(cx, cy, -1.5, -1.5 + 0.25 * cx, -0.25, -0.25 + 0.125 * cy, 100);
        const BITMAPINFO2 bmi = Row24Info(cx);
        std::vector<BYTE> row(RowBytes24(cx));
        for (LONG y = 0; y < cy; ++y) {
            for (LONG x = 0; x < cx; ++x) {
                ws.pbPixelState[y * cx + x] = stateAt(x, y);
                for (int ch = 0; ch < 3; ++ch)
                    row[3 * x + ch] = colourAt(x, y, ch);
            }
            GpiSetBitmapBits(calc.hpsMem, y, 1, row.data(), &bmi);
        }
        const size_t cNotesBefore = Notifications().size();
        PanByRequest(&ws, c.dx, c.dy);
        const std::vector<BYTE> states = States();
        for (LONG y = 0; y < cy; ++y) {
            const std::vector<BYTE> shown = Row(y);
            for (LONG x = 0; x < cx; ++x) {
                const LONG xFrom = x - c.dx, yFrom = y - c.dy;
                const bool fUncovered = xFrom < 0 || xFrom >= cx || yFrom < 0 || yFrom >= cy;
                EXPECT_EQ(states[y * cx + x], fUncovered ? PIX_NEW : stateAt(xFrom, yFrom)) << "state at " << x << ","
                                                                                             << y;
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_EQ(shown[3 * x + ch], fUncovered ? 0 : colourAt(xFrom, yFrom, ch))
                        << "colour byte " << ch << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(LoadRegion(calc).reLeft, -1.5 - 0.25 * c.dx);
        EXPECT_EQ(LoadRegion(calc).reRight, -1.5 + 0.25 * (cx - c.dx));
        EXPECT_EQ(LoadRegion(calc).imBottom, -0.25 - 0.125 * c.dy);
        EXPECT_EQ(LoadRegion(calc).imTop, -0.25 + 0.125 * (cy - c.dy));
        EXPECT_EQ(ws.region.reLeft, LoadRegion(calc).reLeft);
        EXPECT_EQ(ws.region.imTop, LoadRegion(calc).imTop);
        const std::vector<ULONG> notes = Notifications();
        ASSERT_EQ(notes.size(), cNotesBefore + 1);
        EXPECT_EQ(notes.back(), UM_PAN_DONE);
    }
}

// The reused pixels are exact: after a pan by (dx, dy) and the pass that
// fills the strips, the picture is the one computed afresh for the moved
// region, and the pass computed only the uncovered rows' pixels.
TEST_F(Pan, APanByOffsetThenItsPassGivesThePictureOfTheMovedRegion)
{
    constexpr LONG cx = 32, cy = 24;
    for (const auto& [dx, dy] : {std::pair{5, 3}, {-7, 4}, {-2, -6}, {6, -1}}) {
        SCOPED_TRACE(testing::Message() << "dx " << dx << ", dy " << dy);
        StartImage(cx, cy, -2.0, -2.0 + 0.09375 * cx, -1.125, -1.125 + 0.09375 * cy, 60);
        CalculationLoop(&ws);
        PanByRequest(&ws, dx, dy);
        const std::vector<BYTE> states = States();
        EXPECT_EQ(std::count(states.begin(), states.end(), PIX_NEW), cx * cy - (cx - std::abs(dx)) * (cy - std::abs(dy)));
        CalculationLoop(&ws);
        std::vector<std::vector<BYTE>> panned;
        for (LONG y = 0; y < cy; ++y)
            panned.push_back(Row(y));
        SetRegionRequest(&ws);
        CalculationLoop(&ws);
        for (LONG y = 0; y < cy; ++y)
            EXPECT_EQ(panned[y], Row(y)) << "row " << y;
    }
}

TEST_F(Pan, AStepWithoutAnImageLeavesEverythingAlone)
{
    StoreRegion(calc, Region{-1, 1, LoadRegion(calc).imTop, LoadRegion(calc).imBottom});
    SetRegionRequest(&ws);
    WinPostQueueMsg(ws.hmq, UM_SCROLL_STOP, nullptr, nullptr);
    PanRequest(&ws, PAN_LEFT);
    EXPECT_EQ(LoadRegion(calc).reLeft, -1);
    EXPECT_EQ(ws.pbPixelState, nullptr);
}

}  // namespace
