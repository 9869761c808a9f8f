// A view's life on the null driver: what its client receives from start to
// the first picture, on resizing, on closing, and what it shows.
#include "view_fixture.h"

#include "view/commands.h"

namespace {

using View = ViewFixture;
using msgseq::posted;
using msgseq::sent;
using msgseq::optional;

// The null driver's frame model: borders of 4 and a title bar of 20.
constexpr LONG CX_CLIENT = 320 - 8, CY_CLIENT = 240 - 28;

TEST_F(View, FromStartToTheFirstPicture)
{
    HWND hwnd = OpenView(NewRecord());
    PumpUntilIdle(hwnd);
    // When the worker's queue exists before the first WM_SIZE, that size
    // is posted too and gives one more pass (optional entries).
    static const msgseq::Entry expected[] = {
        {WM_CREATE, sent},
        {WM_SIZE, sent},
        {UM_WORKER_READY, posted},
        {UM_CALC_STARTED, posted},
        {UM_CALC_DONE, posted},
        {UM_CALC_STARTED, posted | optional},
        {UM_CALC_DONE, posted | optional},
    };
    ok_sequence(Received(hwnd), expected, "start of the first view");
    ASSERT_GE(log.titles.size(), 2u);
    EXPECT_EQ(log.titles[0], TITLE_CALCULATING) << "the title first changes when a pass starts";
    EXPECT_EQ(log.titles.back(), TITLE_IDLE);
    ViewData* pvd = Record(hwnd);
    EXPECT_EQ(pvd->calc.cx, CX_CLIENT);
    EXPECT_EQ(pvd->calc.cy, CY_CLIENT);
    EXPECT_EQ(pvd->aptlBlit[1].x, CX_CLIENT);
    EXPECT_EQ(pvd->aptlBlit[1].y, CY_CLIENT);
    EXPECT_EQ(LoadRegion(pvd->calc).reLeft, -2.2) << "the first size never adjusts the region";
    EXPECT_EQ(Picture(hwnd), ExpectedPicture(CX_CLIENT, CY_CLIENT, -2.2, 0.75, -1.2, 1.2, 100));
    EXPECT_EQ(cOpenViews, 1);
}

TEST_F(View, PaintingShowsTheMemoryBitmap)
{
    HWND hwnd = OpenView(NewRecord());
    PumpUntilIdle(hwnd);
    PumpUntil([&] {
        RECTL r;
        return !WinQueryUpdateRect(hwnd, &r);
    });
    std::vector<BYTE> shown(3u * CX_CLIENT * CY_CLIENT);
    ASSERT_TRUE(HostCopySurface(hwnd, RECTL{0, 0, CX_CLIENT, CY_CLIENT}, shown.data(), 3 * CX_CLIENT));
    const std::vector<BYTE> picture = Picture(hwnd);
    const size_t stride = RowBytes24(CX_CLIENT);
    for (LONG y = 0; y < CY_CLIENT; ++y)  // the surface copy comes top row first
        ASSERT_EQ(0, std::memcmp(&shown[3u * CX_CLIENT * (CY_CLIENT - 1 - y)], &picture[stride * y], 3u * CX_CLIENT))
            << "row " << y;
}

TEST_F(View, AResizeRecomputesWithTheProportionsKept)
{
    HWND hwnd = OpenView(NewRecord(), 320 + 8, 240 + 28);  // a 320 by 240 client
    PumpUntilIdle(hwnd);
    ViewData* pvd = Record(hwnd);
    WinSetWindowPos(pvd->hwndFrame, HWND_TOP, 0, 0, 640 + 8, 240 + 28, SWP_SIZE);
    PumpUntilIdle(hwnd);
    EXPECT_DOUBLE_EQ(LoadRegion(pvd->calc).reLeft, -3.675);
    EXPECT_DOUBLE_EQ(LoadRegion(pvd->calc).reRight, 2.225);
    EXPECT_EQ(LoadRegion(pvd->calc).imBottom, -1.2);
    EXPECT_EQ(Picture(hwnd), ExpectedPicture(640, 240, LoadRegion(pvd->calc).reLeft,
                                             LoadRegion(pvd->calc).reRight, -1.2, 1.2, 100));
}

// Resizing by the numbers: proportional or not, and sizes without area.
struct ResizeCase {
    const char* name;
    BOOL fProportional;
    LONG cx, cy;
    double reLeft, reRight, imBottom, imTop;
    LONG cxImage, cyImage;
};

class Resizes : public ViewFixture, public testing::WithParamInterface<ResizeCase> {};

TEST_P(Resizes, AdjustTheRegionAsAsked)
{
    const ResizeCase& c = GetParam();
    ViewData* pvd = NewRecord();
    pvd->fProportional = c.fProportional;
    HWND hwnd = OpenView(pvd, 320 + 8, 240 + 28);
    PumpUntilIdle(hwnd);
    WinSetWindowPos(pvd->hwndFrame, HWND_TOP, 0, 0, c.cx + 8, c.cy + 28, SWP_SIZE);
    PumpUntil([&] {
        QMSG q;
        return !WinPeekMsg(habMain, &q, NULLHANDLE, 0, 0, PM_NOREMOVE);
    });
    EXPECT_NEAR(LoadRegion(pvd->calc).reLeft, c.reLeft, 1e-12);
    EXPECT_NEAR(LoadRegion(pvd->calc).reRight, c.reRight, 1e-12);
    EXPECT_NEAR(LoadRegion(pvd->calc).imBottom, c.imBottom, 1e-12);
    EXPECT_NEAR(LoadRegion(pvd->calc).imTop, c.imTop, 1e-12);
    EXPECT_EQ(pvd->calc.cx, c.cxImage);
    EXPECT_EQ(pvd->calc.cy, c.cyImage);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Resizes,
    testing::Values(ResizeCase{"wider", TRUE, 640, 240, -3.675, 2.225, -1.2, 1.2, 640, 240},
                    ResizeCase{"taller", TRUE, 320, 480, -2.2, 0.75, -2.4, 2.4, 320, 480},
                    ResizeCase{"sameAspect", TRUE, 640, 480, -2.2, 0.75, -1.2, 1.2, 640, 480},
                    ResizeCase{"stretched", FALSE, 640, 100, -2.2, 0.75, -1.2, 1.2, 640, 100},
                    ResizeCase{"noHeightKeepsAll", TRUE, 500, 0, -2.2, 0.75, -1.2, 1.2, 320, 240},
                    ResizeCase{"noWidthKeepsAll", TRUE, 0, 300, -2.2, 0.75, -1.2, 1.2, 320, 240}),
    [](const auto& tpi) { return std::string(tpi.param.name); });

// Sequences of resizes, with the proportions kept, from a 320 by 240 client
// of the start's region: every resize derives its region from the one the
// user last chose, never from the previous resize's, so going back to a
// size gives back exactly the region chosen at it. A step of 0 by 0 is the
// + key, a zoom of the user's.
struct ResizeSequence {
    const char* name;
    std::vector<SIZEL> steps;
    double reLeft, reRight, imBottom, imTop;
};

void PrintTo(const ResizeSequence& c, std::ostream* os)
{
    *os << c.name;
}

class ResizeSequences : public ViewFixture, public testing::WithParamInterface<ResizeSequence> {};

TEST_P(ResizeSequences, DeriveEachRegionFromTheChosenOne)
{
    const ResizeSequence& c = GetParam();
    HWND hwnd = OpenView(NewRecord(), 320 + 8, 240 + 28);
    PumpUntilIdle(hwnd);
    ViewData* pvd = Record(hwnd);
    for (const SIZEL& step : c.steps) {
        if (step.cx == 0 && step.cy == 0)
            WinSendMsg(hwnd, WM_CHAR, MPFROM2SHORT(KC_CHAR, 1), MPFROM2SHORT('+', 0));
        else
            WinSetWindowPos(pvd->hwndFrame, HWND_TOP, 0, 0, step.cx + 8, step.cy + 28, SWP_SIZE);
        EXPECT_TRUE(RegionIsSound(LoadRegion(pvd->calc))) << "after " << step.cx << "x" << step.cy;
    }
    PumpUntilIdle(hwnd);
    // Sequences that come back to the chosen shape give its region exactly.
    EXPECT_NEAR(LoadRegion(pvd->calc).reLeft, c.reLeft, 1e-12);
    EXPECT_NEAR(LoadRegion(pvd->calc).reRight, c.reRight, 1e-12);
    EXPECT_NEAR(LoadRegion(pvd->calc).imBottom, c.imBottom, 1e-12);
    EXPECT_NEAR(LoadRegion(pvd->calc).imTop, c.imTop, 1e-12);
    EXPECT_EQ(Picture(hwnd), ExpectedPicture(pvd->calc.cx, pvd->calc.cy, LoadRegion(pvd->calc), 100));
}

// The null driver's work area is 1280 by 1024: a maximised client is 1272 by 996.
const SIZEL MAXIMISED{1272, 996}, RESTORED{320, 240};

INSTANTIATE_TEST_SUITE_P(
    Table, ResizeSequences,
    testing::Values(
        ResizeSequence{"widerAndBack", {{640, 240}, RESTORED}, -2.2, 0.75, -1.2, 1.2},
        ResizeSequence{"widerThenTaller", {{640, 240}, {320, 480}}, -2.2, 0.75, -2.4, 2.4},
        ResizeSequence{"tallerThenWider", {{320, 480}, {640, 240}}, -3.675, 2.225, -1.2, 1.2},
        ResizeSequence{"threeMaximisesAndRestores",
                       {MAXIMISED, RESTORED, MAXIMISED, RESTORED, MAXIMISED, RESTORED}, -2.2, 0.75, -1.2, 1.2},
        ResizeSequence{"throughNoHeight", {{640, 240}, {640, 0}, {320, 480}}, -2.2, 0.75, -2.4, 2.4},
        ResizeSequence{"aZoomBetweenIsTheNewChoice", {{640, 240}, {0, 0}, {320, 480}, {640, 240}}, -2.2, 0.75, -0.6,
                       0.6}),
    [](const auto& tpi) { return std::string(tpi.param.name); });

TEST_F(View, CloseDuringACalculationEndsTheViewAndTheLoop)
{
    ViewData* pvd = NewRecord();
    pvd->calc.maxIter = 200000;  // a long first pass
    HWND hwnd = OpenView(pvd, 640, 480);
    PumpUntil([&] { return !log.titles.empty(); });
    WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
    PumpUntil([&] { return fQuit; });
    // Passes may start and end around the close (a request queued before
    // the quit still gets its pass); the lifecycle itself is fixed, and the
    // worker's end is the last thing the window hears of it.
    std::vector<msgseq::Recorded> lifecycle;
    for (const auto& r : Received(hwnd))
        if (r.msg != UM_CALC_STARTED && r.msg != UM_CALC_DONE)
            lifecycle.push_back(r);
    static const msgseq::Entry expected[] = {
        {WM_CREATE, sent}, {WM_SIZE, sent}, {UM_WORKER_READY, posted}, {WM_CLOSE, posted}, {UM_WORKER_GONE, posted},
    };
    ok_sequence(lifecycle, expected, "close while the first pass runs");
    EXPECT_EQ(Received(hwnd).back().msg, UM_WORKER_GONE);
    EXPECT_EQ(cOpenViews, 0);
    EXPECT_EQ(WinQueryWindowPtr(hwnd, QWL_USER), nullptr) << "the record is released";
    EXPECT_TRUE(WinIsWindow(habMain, hwnd)) << "the last frame stays until the program ends";
}

TEST_F(View, ClosingOneOfTwoViewsLeavesTheOther)
{
    HWND first = OpenView(NewRecord());
    HWND second = OpenView(NewRecord());
    PumpUntil([&] { return log.cDone >= 2; });
    const HWND secondFrame = Record(second)->hwndFrame;
    WinPostMsg(second, WM_CLOSE, nullptr, nullptr);
    PumpUntil([&] { return log.cGone == 1; });
    EXPECT_FALSE(WinIsWindow(habMain, secondFrame)) << "its frame is destroyed";
    EXPECT_FALSE(fQuit);
    EXPECT_EQ(cOpenViews, 1);
    EXPECT_NE(Record(first), nullptr);
}

// Where UM_IMAGE_SIZE puts the frame of 320 by 240: its top-left corner
// stays, and it lies on the null driver's 1280 x 1024 work area, whole,
// title bar included.
struct Placement {
    const char* what;
    LONG x, y;          // the frame before
    USHORT cx, cy;      // the image
    LONG xAfter, yAfter, cxAfter, cyAfter;
};

class ImagePlacements : public ViewFixture, public ::testing::WithParamInterface<Placement> {};

TEST_P(ImagePlacements, KeepTheWholeFrameOnTheWorkArea)
{
    const Placement& c = GetParam();
    HWND hwnd = OpenView(NewRecord());
    PumpUntilIdle(hwnd);
    ViewData* pvd = Record(hwnd);
    WinSetWindowPos(pvd->hwndFrame, HWND_TOP, c.x, c.y, 0, 0, SWP_MOVE);
    WinSendMsg(hwnd, UM_IMAGE_SIZE, MPFROM2SHORT(c.cx, c.cy), nullptr);
    SWP after;
    WinQueryWindowPos(pvd->hwndFrame, &after);
    EXPECT_EQ(after.x, c.xAfter) << c.what;
    EXPECT_EQ(after.y, c.yAfter) << c.what;
    EXPECT_EQ(after.cx, c.cxAfter) << c.what;
    EXPECT_EQ(after.cy, c.cyAfter) << c.what;
    EXPECT_EQ(pvd->calc.cx, c.cx) << c.what << ": the picture stays whole";
    EXPECT_EQ(pvd->calc.cy, c.cy) << c.what;
    EXPECT_EQ(pvd->aptlBlit[1].y, c.cy) << c.what;
    EXPECT_EQ(LoadRegion(pvd->calc).reLeft, -2.2) << c.what << ": the WM_SIZE that follows changes nothing";
    // The same size again: no change, only the answer.
    WinSendMsg(hwnd, UM_IMAGE_SIZE, MPFROM2SHORT(c.cx, c.cy), nullptr);
    SWP again;
    WinQueryWindowPos(pvd->hwndFrame, &again);
    EXPECT_EQ(again.y, after.y) << c.what;
    EXPECT_EQ(again.cy, after.cy) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    View, ImagePlacements,
    ::testing::Values(Placement{"keeps its top-left corner", 100, 500, 400, 300, 100, 500 + 240 - 328, 408, 328},
                      Placement{"would reach above the top", 100, 900, 400, 300, 100, 1024 - 328, 408, 328},
                      Placement{"would fall below the bottom", 100, 50, 400, 300, 100, 0, 408, 328},
                      Placement{"would hang off the right", 1100, 500, 400, 300, 1280 - 408, 500 + 240 - 328, 408, 328},
                      Placement{"taller than the work area", 100, 50, 400, 1000, 100, 0, 408, 1024},
                      Placement{"larger than the work area", 500, 500, 3840, 2400, 0, 0, 1280, 1024}));

}  // namespace
