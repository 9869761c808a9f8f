// Finding one's way with the mouse on the null driver: the wheel zooms
// about the pointer and gathers quick notches into one recomputation, a
// drag moves the picture by whole pixels, and no zoom goes past what
// doubles can tell apart.
#include "view_fixture.h"

#include "support/idlequeue.h"

#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <thread>

#include "platform/core/inspect.h"
#include "view/menu_ids.h"
#include "view/wheel.h"
#include "view/zoomfloor.h"
#include "viewdata/deepplace.h"


namespace {

MPARAM At(LONG x, LONG y)
{
    return MPFROM2SHORT(static_cast<USHORT>(x), static_cast<USHORT>(y));
}

MPARAM Notches(SHORT n, USHORT fsflags = 0)
{
    return MPFROM2SHORT(static_cast<USHORT>(n), fsflags);
}

Region RegionOf(const ViewData* pvd)
{
    return LoadRegion(pvd->calc);
}

class Navigate : public ViewFixture {
protected:
    // A view of 312 by 212 pixels whose pixel is 1/128 wide and high, so that
    // every region a pan by whole pixels reaches is exact.
    void SetUp() override
    {
        ViewFixture::SetUp();
        ViewData* pvdNew = NewRecord();
        StoreRegion(pvdNew->calc, Region{-2.0, -2.0 + 312 / 128.0, -1.0 + 212 / 128.0, -1.0});
        hwnd = OpenView(pvdNew);
        PumpUntilIdle(hwnd);
        pvd = Record(hwnd);
        ASSERT_EQ(pvd->calc.cx, 312);
        ASSERT_EQ(pvd->calc.cy, 212);
    }
    void PumpPaints()
    {
        PumpUntil([&] {
            RECTL r;
            return !WinQueryUpdateRect(hwnd, &r);
        });
    }
    // The bytes of one pixel of the client's surface, and of the bitmap.
    std::array<BYTE, 3> Shown(LONG x, LONG y) const
    {
        std::array<BYTE, 3> px{};
        HostCopySurface(hwnd, RECTL{x, y, x + 1, y + 1}, px.data(), 3);
        return px;
    }
    static std::array<BYTE, 3> PixelOf(const std::vector<BYTE>& picture, LONG x, LONG y)
    {
        const size_t at = y * RowBytes24(312) + 3 * static_cast<size_t>(x);
        return {picture[at], picture[at + 1], picture[at + 2]};
    }
    HWND hwnd = NULLHANDLE;
    ViewData* pvd = nullptr;
};

// A notch at each corner and at the centre, in and out: the point under the
// pointer stays within half a (new) pixel, width and height halve or double.
TEST_F(Navigate, AWheelNotchZoomsByTwoAboutThePointer)
{
    const LONG cx = 312, cy = 212;
    const POINTL places[] = {{0, 0}, {cx - 1, 0}, {0, cy - 1}, {cx - 1, cy - 1}, {cx / 2, cy / 2}};
    for (const POINTL& p : places)
        for (SHORT notch : {SHORT{1}, SHORT{-1}}) {
            SCOPED_TRACE(testing::Message() << "pointer " << p.x << "," << p.y << ", notch " << notch);
            const Region before = RegionOf(pvd);
            const double w = before.reRight - before.reLeft, h = before.imTop - before.imBottom;
            const double re = before.reLeft + p.x * w / cx, im = before.imBottom + p.y * h / cy;
            WinSendMsg(hwnd, WM_MOUSEWHEEL, At(p.x, p.y), Notches(notch));
            const Region after = RegionOf(pvd);
            const double f = notch > 0 ? 0.5 : 2.0;
            const double w2 = after.reRight - after.reLeft, h2 = after.imTop - after.imBottom;
            EXPECT_NEAR(w2, f * w, 1e-12 * w);
            EXPECT_NEAR(h2, f * h, 1e-12 * h);
            EXPECT_LE(std::fabs(after.reLeft + p.x * w2 / cx - re), 0.5 * w2 / cx);
            EXPECT_LE(std::fabs(after.imBottom + p.y * h2 / cy - im), 0.5 * h2 / cy);
        }
    // The worker gets the last region once the notches have settled.
    PumpUntil([&] { return !pvd->fWheelPending; });
    PumpUntilIdle(hwnd);
    EXPECT_EQ(Picture(hwnd), ExpectedPicture(cx, cy, LoadRegion(pvd->calc), 100));
}

// Quick notches: the worker holds still once, the picture is rescaled at
// once, and one UM_SET_REGION follows when the timer has run out; nothing
// after it.
TEST_F(Navigate, QuickNotchesGiveOneRecomputation)
{
    IdleQueue idle;
    const HMQ hmqWorker = pvd->calc.hmqWorker;
    SharedStore(pvd->calc.hmqWorker, idle.hmq);
    const std::vector<BYTE> before = Picture(hwnd);
    WinSendMsg(hwnd, WM_MOUSEWHEEL, At(100, 50), Notches(1));
    // Zooming in about (100, 50): pixel (x, y) shows the old one at about
    // (50 + x / 2, 25 + y / 2).
    const std::vector<BYTE> preview = Picture(hwnd);
    for (const POINTL& p : {POINTL{0, 0}, POINTL{100, 50}, POINTL{311, 211}})
        EXPECT_EQ(PixelOf(preview, p.x, p.y), PixelOf(before, 50 + p.x / 2, 25 + p.y / 2)) << p.x << "," << p.y;
    WinSendMsg(hwnd, WM_MOUSEWHEEL, At(100, 50), Notches(1));
    WinSendMsg(hwnd, WM_MOUSEWHEEL, At(120, 60), Notches(-1));
    WinSendMsg(hwnd, WM_MOUSEWHEEL, At(120, 60), Notches(2));
    EXPECT_EQ(idle.Requests(), (std::vector<ULONG>{UM_HOLD})) << "nothing computed while the notches come";
    PumpUntil([&] { return idle.Requests().size() >= 2; });
    EXPECT_EQ(idle.Requests(), (std::vector<ULONG>{UM_HOLD, UM_SET_REGION}));
    const Region settled = RegionOf(pvd);
    EXPECT_NEAR(settled.reRight - settled.reLeft, (312 / 128.0) / 8, 1e-15) << "three notches in, one out";
    // The timer is gone with its one recomputation.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * WHEEL_SETTLE_MS));
    PumpUntil([&] {
        QMSG q;
        return !WinPeekMsg(habMain, &q, NULLHANDLE, 0, 0, PM_NOREMOVE);
    });
    EXPECT_EQ(idle.Requests().size(), 2u);
    SharedStore(pvd->calc.hmqWorker, hmqWorker);
}

// A drag by (dx, dy) in every quadrant, with button 3 and with Shift and
// button 1: the picture follows at once with black where it uncovers, and
// after the release the region has moved by whole pixels and the picture
// is the moved region's, the reused pixels exactly as computed before.
TEST_F(Navigate, ADragMovesThePictureByWholePixels)
{
    const struct {
        LONG dx, dy;
        bool fShiftButton1;
    } cases[] = {{40, 30, false}, {-25, 17, true}, {-60, -45, false}, {33, -8, true}, {0, 0, false}};
    const POINTL start{150, 100};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dx " << c.dx << ", dy " << c.dy << (c.fShiftButton1 ? ", Shift" : ""));
        const std::vector<BYTE> before = Picture(hwnd);
        const Region r0 = RegionOf(pvd);
        if (c.fShiftButton1)
            WinSendMsg(hwnd, WM_BEGINSELECT, At(start.x, start.y), MPFROM2SHORT(TRUE, KC_SHIFT));
        else
            WinSendMsg(hwnd, WM_BUTTON3DOWN, At(start.x, start.y), nullptr);
        EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), hwnd);
        WinSendMsg(hwnd, WM_MOUSEMOVE, At(start.x + c.dx / 2, start.y + c.dy / 2), nullptr);
        WinSendMsg(hwnd, WM_MOUSEMOVE, At(start.x + c.dx, start.y + c.dy), nullptr);
        PumpPaints();
        EXPECT_EQ(pvd->fSelection, SEL_NONE) << "no selection band";
        for (const POINTL& p : {POINTL{0, 0}, POINTL{311, 211}, POINTL{0, 211}, POINTL{311, 0}, POINTL{150, 100}}) {
            const LONG xFrom = p.x - c.dx, yFrom = p.y - c.dy;
            const bool fUncovered = xFrom < 0 || xFrom >= 312 || yFrom < 0 || yFrom >= 212;
            const std::array<BYTE, 3> black{};
            EXPECT_EQ(Shown(p.x, p.y), fUncovered ? black : PixelOf(before, xFrom, yFrom))
                << "shown at " << p.x << "," << p.y;
        }
        const ULONG msgEnd = c.fShiftButton1 ? WM_ENDSELECT : WM_BUTTON3UP;
        WinSendMsg(hwnd, msgEnd, At(start.x + c.dx, start.y + c.dy), nullptr);
        EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
        PumpUntil([&] { return pvd->fDragPan == DRAG_NONE; });
        PumpUntilIdle(hwnd);
        EXPECT_EQ(LoadRegion(pvd->calc).reLeft, r0.reLeft - c.dx / 128.0);
        EXPECT_EQ(LoadRegion(pvd->calc).reRight, r0.reRight - c.dx / 128.0);
        EXPECT_EQ(LoadRegion(pvd->calc).imBottom, r0.imBottom - c.dy / 128.0);
        EXPECT_EQ(LoadRegion(pvd->calc).imTop, r0.imTop - c.dy / 128.0);
        const std::vector<BYTE> after = Picture(hwnd);
        for (LONG y = 0; y < 212; y += 3)
            for (LONG x = 0; x < 312; x += 3) {
                const LONG xFrom = x - c.dx, yFrom = y - c.dy;
                if (xFrom >= 0 && xFrom < 312 && yFrom >= 0 && yFrom < 212) {
                    ASSERT_EQ(PixelOf(after, x, y), PixelOf(before, xFrom, yFrom)) << "reused at " << x << "," << y;
                }
            }
        EXPECT_EQ(after, ExpectedPicture(312, 212, LoadRegion(pvd->calc), 100));
        PumpPaints();
        EXPECT_EQ(Shown(150, 100), PixelOf(after, 150, 100)) << "shown unmoved again";
    }
}

// A run of wheel notches and a drag pan are each one step of the view's
// history: Back returns to the region before them.
TEST_F(Navigate, BackUndoesAWheelRunAndADrag)
{
    const Region r0 = RegionOf(pvd);
    WinSendMsg(hwnd, WM_MOUSEWHEEL, At(40, 30), Notches(1));
    WinSendMsg(hwnd, WM_MOUSEWHEEL, At(40, 30), Notches(1));
    FlushWheel(hwnd, pvd);
    PumpUntilIdle(hwnd);
    const Region r1 = RegionOf(pvd);
    ASSERT_NE(r1.reLeft, r0.reLeft);
    WinSendMsg(hwnd, WM_BUTTON3DOWN, At(100, 100), nullptr);
    WinSendMsg(hwnd, WM_MOUSEMOVE, At(120, 90), nullptr);
    WinSendMsg(hwnd, WM_BUTTON3UP, At(120, 90), nullptr);
    PumpUntilIdle(hwnd);
    ASSERT_NE(RegionOf(pvd).reLeft, r1.reLeft) << "the drag moved the region";
    const auto back = [&] {
        WinSendMsg(hwnd, WM_CHAR, MPFROM2SHORT(KC_VIRTUALKEY, 1), MPFROM2SHORT(0, VK_BACKSPACE));
        PumpUntilIdle(hwnd);
    };
    back();
    EXPECT_EQ(RegionOf(pvd).reLeft, r1.reLeft) << "Back undoes the drag";
    EXPECT_EQ(RegionOf(pvd).imTop, r1.imTop);
    back();
    EXPECT_EQ(RegionOf(pvd).reLeft, r0.reLeft) << "Back undoes both notches at once";
    EXPECT_EQ(RegionOf(pvd).imTop, r0.imTop);
}

// A load brings its own picture and region: notches not yet computed get
// no recomputation after it, and a drag in progress ends without a pan.
TEST_F(Navigate, ALoadDropsPendingNotchesAndADrag)
{
    IdleQueue idle;
    const HMQ hmqWorker = pvd->calc.hmqWorker;
    SharedStore(pvd->calc.hmqWorker, idle.hmq);
    const auto load = [&] {
        WinSendMsg(hwnd, UM_LOAD_STARTED, nullptr, nullptr);
        WinSendMsg(hwnd, UM_LOAD_DONE, MPFROMLONG(0), strdup("loaded.bmp"));
    };
    WinSendMsg(hwnd, WM_MOUSEWHEEL, At(100, 100), Notches(1));
    load();
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * WHEEL_SETTLE_MS));
    PumpUntil([&] {
        QMSG q;
        return !WinPeekMsg(habMain, &q, NULLHANDLE, 0, 0, PM_NOREMOVE);
    });
    EXPECT_EQ(idle.Requests(), (std::vector<ULONG>{UM_HOLD})) << "no UM_SET_REGION after the load";

    WinSendMsg(hwnd, WM_BUTTON3DOWN, At(100, 100), nullptr);
    WinSendMsg(hwnd, WM_MOUSEMOVE, At(130, 90), nullptr);
    load();
    EXPECT_EQ(pvd->fDragPan, DRAG_NONE);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    WinSendMsg(hwnd, WM_BUTTON3UP, At(130, 90), nullptr);
    EXPECT_EQ(idle.Requests(), (std::vector<ULONG>{UM_HOLD, UM_HOLD})) << "the release pans nothing";
    // A drag released while a load runs: the load may discard its pan, so
    // the load's end leaves nothing waiting for the answer.
    WinSendMsg(hwnd, UM_LOAD_STARTED, nullptr, nullptr);
    WinSendMsg(hwnd, WM_BUTTON3DOWN, At(100, 100), nullptr);
    WinSendMsg(hwnd, WM_BUTTON3UP, At(110, 100), nullptr);
    EXPECT_EQ(pvd->fDragPan, DRAG_MOVING);
    WinSendMsg(hwnd, UM_LOAD_DONE, MPFROMLONG(0), strdup("loaded.bmp"));
    EXPECT_EQ(pvd->fDragPan, DRAG_NONE);
    SharedStore(pvd->calc.hmqWorker, hmqWorker);
}

// The floor at its edge: a pixel of 4 units in the last place of the
// largest coordinate on its axis is allowed, a smaller one is refused, but
// only for a zoom that makes the pixels smaller.
TEST(ZoomFloor, RefusesPixelsBelowAFewUnitsInTheLastPlace)
{
    const double u1 = std::ldexp(1.0, -52);  // the spacing of doubles in [1, 2)
    const LONG c = 100;
    const auto across = [&](double lo, double ulpsPerPixel, double spacing) {
        return std::pair{lo, lo + c * ulpsPerPixel * spacing};
    };
    const auto region = [](std::pair<double, double> re, std::pair<double, double> im) {
        return Region{re.first, re.second, im.second, im.first};
    };
    const auto wide = std::pair{-1.5, 1.5};
    const struct {
        const char* what;
        Region rOld, rNew;
        bool fRefused;
    } cases[] = {
        {"4 units at magnitude 1", region(across(1.0, 8, u1), wide), region(across(1.0, 4, u1), wide), false},
        {"3.5 units at magnitude 1", region(across(1.0, 8, u1), wide), region(across(1.0, 3.5, u1), wide), true},
        {"the same pixel is 4 units below 1", region(across(0.75, 8, u1), wide),
         region(across(0.75, 2, u1), wide), false},
        {"and 2 units above 1", region(across(1.25, 8, u1), wide), region(across(1.25, 2, u1), wide), true},
        {"negative edges count by magnitude", region(across(-1.75, 8, u1), wide),
         region(across(-1.75, 3.5, u1), wide), true},
        {"the imaginary axis alone", region(wide, across(1.0, 8, u1)), region(wide, across(1.0, 3, u1)), true},
        {"zooming out of a region past the floor", region(across(1.0, 1, u1), wide),
         region(across(1.0, 2, u1), wide), false},
        {"an axis past the floor that does not shrink", region(across(1.0, 2, u1), wide),
         region(across(1.0, 2, u1), std::pair{-0.5, 0.5}), false},
        {"ordinary depths", Region{-2.2, 0.75, 1.2, -1.2}, Region{-1.1, -0.35, 0.3, -0.3}, false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(ZoomWouldPassFloor(k.rOld, k.rNew, c, c), k.fRefused) << k.what;
    EXPECT_FALSE(ZoomWouldPassFloor(cases[1].rOld, cases[1].rNew, 0, 0)) << "no image";
}

// Every path of zooming in is refused at the deep path's floor with its
// notice, and nothing changes: not the place, the selection, the worker or
// the views.
TEST_F(Navigate, EveryZoomInStopsAtTheDeepFloorWithANotice)
{
    IdleQueue idle;
    const HMQ hmqWorker = pvd->calc.hmqWorker;
    SharedStore(pvd->calc.hmqWorker, idle.hmq);
    // A place whose pixel is 2^DEEP_FLOOR_EXP: one zoom by 2 is too far.
    DeepRegion atFloor;
    ASSERT_TRUE(SetDeepRegion(&atFloor, "-1.5", "0.25", FloatExp{1.0, DEEP_FLOOR_EXP}, 312, 212));
    const DeepPlaceRef start = PlaceOfDeepRegion(atFloor);
    pvd->deep = start;
    StoreRegion(pvd->calc, RegionOfPlace(*start));
    const Region r0 = RegionOf(pvd);
    const struct {
        const char* what;
        std::function<void()> zoom;
    } paths[] = {
        {"the wheel", [&] { WinSendMsg(hwnd, WM_MOUSEWHEEL, At(10, 10), Notches(1)); }},
        {"Zoom in, Same Window", [&] { WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_ZOOMIN_SAME), nullptr); }},
        {"Zoom in, New Window", [&] { WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_ZOOMIN_NEW), nullptr); }},
        {"the + key", [&] { WinSendMsg(hwnd, WM_CHAR, MPFROM2SHORT(KC_CHAR, 1), MPFROM2SHORT('+', 0)); }},
    };
    // A selection of half the picture.
    WinSendMsg(hwnd, WM_BEGINSELECT, At(156, 106), nullptr);
    WinSendMsg(hwnd, WM_MOUSEMOVE, At(156 + 78, 106 + 53), nullptr);
    WinSendMsg(hwnd, WM_ENDSELECT, At(156 + 78, 106 + 53), nullptr);
    ASSERT_EQ(pvd->fSelection, SEL_COMPLETE);
    const LONG cViews = cOpenViews;
    for (const auto& path : paths) {
        const size_t cBoxes = NullQueryMessageBoxes().size();
        path.zoom();
        const std::vector<MessageBoxRecord> boxes = NullQueryMessageBoxes();
        ASSERT_EQ(boxes.size(), cBoxes + 1) << path.what;
        EXPECT_EQ(boxes.back().text, DEEP_ZOOM_FLOOR_TEXT) << path.what;
        EXPECT_TRUE(SameRegion(RegionOf(pvd), r0)) << path.what;
        EXPECT_EQ(pvd->deep, start) << path.what;
        EXPECT_EQ(pvd->fSelection, SEL_COMPLETE) << path.what;
        EXPECT_EQ(cOpenViews, cViews) << path.what;
    }
    EXPECT_FALSE(pvd->fWheelPending);
    EXPECT_TRUE(idle.Requests().empty()) << "the worker was not asked for anything";
    // Out is always allowed.
    WinSendMsg(hwnd, WM_MOUSEWHEEL, At(10, 10), Notches(-1));
    ASSERT_TRUE(pvd->deep);
    EXPECT_EQ(pvd->deep->spacing.e, DEEP_FLOOR_EXP + 1);
    CancelWheel(hwnd, pvd);
    pvd->deep = nullptr;
    StoreRegion(pvd->calc, Region{-2.0, -2.0 + 312 / 128.0, -1.0 + 212 / 128.0, -1.0});
    SharedStore(pvd->calc.hmqWorker, hmqWorker);
    WinPostQueueMsg(hmqWorker, UM_SET_REGION, nullptr, nullptr);
}

// Out stops where twice the region is no number: every path leaves a
// region of nearly the largest doubles as it is.
TEST_F(Navigate, ZoomOutStopsWhereTwiceTheRegionIsNoNumber)
{
    const Region huge{-8e307, 8e307, 8e307, -8e307};
    const struct {
        const char* what;
        std::function<void()> zoom;
    } paths[] = {
        {"the wheel", [&] { WinSendMsg(hwnd, WM_MOUSEWHEEL, At(10, 10), Notches(-1)); }},
        {"Zoom out", [&] { WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_ZOOMOUT), nullptr); }},
        {"the - key", [&] { WinSendMsg(hwnd, WM_CHAR, MPFROM2SHORT(KC_CHAR, 1), MPFROM2SHORT('-', 0)); }},
    };
    for (const auto& path : paths) {
        StoreRegion(pvd->calc, huge);
        path.zoom();
        PumpUntilIdle(hwnd);
        const Region r = RegionOf(pvd);
        EXPECT_TRUE(SameRegion(r, huge)) << path.what << ": " << r.reLeft << " " << r.reRight;
    }
}

}  // namespace
