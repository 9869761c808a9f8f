// Pan steps: the region, the pixel states and the bitmap move by one pixel
// a step; only the uncovered strip is computed afterwards.
#include <algorithm>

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
    EXPECT_DOUBLE_EQ(calc.imTop, 1.2 + height);
    EXPECT_DOUBLE_EQ(calc.imBottom, -1.2 + height);
    EXPECT_EQ(ws.imTop, calc.imTop) << "the worker's copy and the shared block agree";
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
    EXPECT_NEAR(calc.imBottom, -1.2 + K * 2.4 / 15, 1e-12);
    EXPECT_NEAR(calc.imTop, 1.2 + K * 2.4 / 15, 1e-12);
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

TEST_F(Pan, AStepWithoutAnImageLeavesEverythingAlone)
{
    calc.reLeft = -1;
    calc.reRight = 1;
    SetRegionRequest(&ws);
    WinPostQueueMsg(ws.hmq, UM_SCROLL_STOP, nullptr, nullptr);
    PanRequest(&ws, PAN_LEFT);
    EXPECT_EQ(calc.reLeft, -1);
    EXPECT_EQ(ws.pbPixelState, nullptr);
}

}  // namespace
