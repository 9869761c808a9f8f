// A pan seen from the window's side: the worker scrolls the client while
// the window thread goes on with its own work. The driver is called on the
// host thread only, and the selection's band stays at the record's points.
#include "view_fixture.h"

#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "platform/core/inspect.h"
#include "support/recording_driver.h"
#include "view/commands.h"
#include "view/panpace.h"
#include "view/selection.h"

namespace {

class PanThreads : public ViewFixture {
protected:
    void SetUp() override
    {
        recording::Clear();
        HostInstallDriver(&recording::Driver);  // this thread becomes the host thread
        ViewFixture::SetUp();
    }
    void TearDown() override
    {
        ViewFixture::TearDown();
        HostInstallDriver(nullptr);
    }
    void Close(HWND hwnd)
    {
        WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
        PumpUntil([&] { return WinQueryWindowPtr(hwnd, QWL_USER) == nullptr; });
    }
    HMQ Worker(HWND hwnd)
    {
        HMQ hmqWorker = NULLHANDLE;
        PumpUntil([&] { return (hmqWorker = SharedLoad(Record(hwnd)->calc.hmqWorker)) != NULLHANDLE; });
        return hmqWorker;
    }
};

TEST_F(PanThreads, EveryDriverEntryButTheWakeUpRunsOnTheHostThread)
{
    const HWND hwnd = OpenView(NewRecord());
    PumpUntilIdle(hwnd);
    const double imTop = LoadRegion(Record(hwnd)->calc).imTop;
    // The worker scrolls and invalidates as fast as it can while other
    // views come and go, with their frames, titles and paints.
    WinPostQueueMsg(Worker(hwnd), UM_SCROLL_UP, nullptr, nullptr);
    int cOpened = 0;
    for (; cOpened < 6; ++cOpened) {
        // Every other one is closed while it still computes.
        const int cDone = log.cDone;
        const HWND hwndOther = OpenView(NewRecord(), 200 + 20 * cOpened, 160);
        Worker(hwndOther);
        if (cOpened % 2 == 0)
            PumpUntil([&] { return log.cDone > cDone; });
        Close(hwndOther);
    }
    WinPostQueueMsg(Worker(hwnd), UM_SCROLL_STOP, nullptr, nullptr);
    PumpUntil([&] { return NullQueueIsIdle(Worker(hwnd)) && !WinQueryUpdateRect(hwnd, nullptr); });
    EXPECT_GT(LoadRegion(Record(hwnd)->calc).imTop, imTop) << "the view panned";

    const std::thread::id host = std::this_thread::get_id();
    int cScrolledShown = 0, cFramesGone = 0;
    std::map<std::string, int> offThread;  // entry: how often
    for (const recording::DriverCall& c : recording::Calls()) {
        const std::string& entry = c.entry;
        if (entry == "pfnWakeHostThread")
            continue;
        if (c.thread != host)
            ++offThread[entry];
        cScrolledShown += entry == "pfnSurfaceChanged" && c.hwnd == hwnd;
        cFramesGone += entry == "pfnFrameDestroyed";
    }
    for (const auto& [entry, n] : offThread)
        ADD_FAILURE() << entry << " ran " << n << " times on another thread than the host thread";
    EXPECT_GT(cScrolledShown, 0) << "the panned view's surface reached the driver";
    EXPECT_EQ(cFramesGone, cOpened);
}

// The client's surface, top row first, 3 bytes a pixel.
std::vector<BYTE> Surface(HWND hwnd, LONG cx, LONG cy)
{
    std::vector<BYTE> shown(3 * static_cast<size_t>(cx) * static_cast<size_t>(cy));
    HostCopySurface(hwnd, RECTL{0, 0, cx, cy}, shown.data(), 3 * cx);
    return shown;
}

// The view's picture as the surface holds it: top row first, no padding.
std::vector<BYTE> TopRowFirst(const std::vector<BYTE>& picture, LONG cx, LONG cy)
{
    std::vector<BYTE> out(3 * static_cast<size_t>(cx) * static_cast<size_t>(cy));
    for (LONG y = 0; y < cy; ++y)
        std::memcpy(&out[3 * static_cast<size_t>(cx) * (cy - 1 - y)], &picture[RowBytes24(cx) * y], 3 * cx);
    return out;
}

// The band as the record places it, drawn over the picture: what a user
// must see.
std::vector<BYTE> PictureWithBand(const std::vector<BYTE>& picture, LONG cx, LONG cy, POINTL c, POINTL k)
{
    std::vector<BYTE> out = TopRowFirst(picture, cx, cy);
    const POINTL m{2 * c.x - k.x, 2 * c.y - k.y};
    for (LONG y = m.y; y <= k.y; ++y)
        for (LONG x = m.x; x <= k.x; ++x)
            if ((x == m.x || x == k.x || y == m.y || y == k.y) && x >= 0 && x < cx && y >= 0 && y < cy)
                for (int b = 0; b < 3; ++b) {
                    BYTE& px = out[3 * (static_cast<size_t>(cx) * (cy - 1 - y) + x) + b];
                    px = static_cast<BYTE>(~px);
                }
    return out;
}

MPARAM At(POINTL p)
{
    return MPFROM2SHORT(static_cast<USHORT>(p.x), static_cast<USHORT>(p.y));
}

using PanBand = ViewFixture;

TEST_F(PanBand, AfterEachStepTheBandOnTheSurfaceIsTheRecordsRectangle)
{
    const HWND hwnd = OpenView(NewRecord());
    PumpUntilIdle(hwnd);
    PumpUntil([&] { return !WinQueryUpdateRect(hwnd, nullptr); });
    ViewData* pvd = Record(hwnd);
    pvd->fProportional = FALSE;
    // A finished selection, one with its top edge on the window's top row.
    const LONG cx = pvd->calc.cx, cy = pvd->calc.cy;
    const POINTL centre{100, cy - 21}, pointer{130, cy - 1};
    WinSendMsg(hwnd, WM_BEGINSELECT, At(centre), nullptr);
    WinSendMsg(hwnd, WM_MOUSEMOVE, At(pointer), nullptr);
    WinSendMsg(hwnd, WM_ENDSELECT, At(pointer), nullptr);
    ASSERT_EQ(pvd->fSelection, SEL_COMPLETE);
    const HMQ hmqWorker = SharedLoad(pvd->calc.hmqWorker);
    const ULONG steps[] = {UM_SCROLL_UP, UM_SCROLL_DOWN, UM_SCROLL_DOWN, UM_SCROLL_LEFT, UM_SCROLL_RIGHT, UM_SCROLL_UP};
    for (const ULONG& step : steps) {
        // With the stop already queued the request makes exactly one step.
        const int cDone = log.cDone;
        WinPostQueueMsg(hmqWorker, step, nullptr, nullptr);
        WinPostQueueMsg(hmqWorker, UM_SCROLL_STOP, nullptr, nullptr);
        PumpUntil([&] {
            return log.cDone >= cDone + 2 && NullQueueIsIdle(hmqWorker) && !WinQueryUpdateRect(hwnd, nullptr);
        });
        ASSERT_EQ(pvd->fSelection, SEL_COMPLETE);
        const std::vector<BYTE> shown = Surface(hwnd, cx, cy);
        const std::vector<BYTE> expected = PictureWithBand(Picture(hwnd), cx, cy, pvd->ptlCentre, pvd->ptlCorner);
        size_t cWrong = 0;
        for (size_t i = 0; i < shown.size(); i += 3)
            cWrong += shown[i] != expected[i] || shown[i + 1] != expected[i + 1] || shown[i + 2] != expected[i + 2];
        EXPECT_EQ(cWrong, 0u) << "pixels other than the picture under the band after step " << (&step - steps);
    }
    // Erased at its points, the band leaves the bare picture.
    DrawRubberBand(hwnd, NULLHANDLE);
    EXPECT_TRUE(Surface(hwnd, cx, cy) == TopRowFirst(Picture(hwnd), cx, cy)) << "stray inverted pixels";
}


// The pace of a held key: a tap is one pixel, a hold moves on at a speed a
// user can follow (a few hundred pixels a second), steady or rising while
// the key is held, never back.
TEST(PanPace, ATapIsOnePixelAndAHoldAFollowableRisingSpeed)
{
    for (ULONG ms : {0u, 10u, 80u})
        EXPECT_EQ(PanPixelsDue(ms), 1) << "a tap of " << ms << " ms";
    LONG previous = 0;
    double previousSpeed = 0;
    for (ULONG ms = 0; ms <= 10000; ms += 10) {
        const LONG due = PanPixelsDue(ms);
        EXPECT_GE(due, previous) << ms << " ms";
        previous = due;
        if (ms >= 200 && ms % 500 == 0) {
            const double speed = PanPixelsDue(ms + 1000) - PanPixelsDue(ms);  // pixels in the next second
            EXPECT_GE(speed, 100) << "from " << ms << " ms";
            EXPECT_LE(speed, 1000) << "from " << ms << " ms";
            EXPECT_GE(speed, previousSpeed - 1) << "from " << ms << " ms";
            previousSpeed = speed;
        }
    }
    EXPECT_LE(PanPixelsDue(2000), 2000) << "a two-second hold";
}

// A held arrow key on the null driver, with its worker: the view moves by
// whole pixels, no faster than the pace allows for the time the key was
// seen down, nothing is computed while it is held, and the pass after the
// release computes exactly the rows that came into view.
class PanPaced : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        hwnd = OpenView(NewRecord());
        PumpUntilIdle(hwnd);
        pvd = Record(hwnd);
    }
    void Key(USHORT fl, USHORT vk)
    {
        WinSendMsg(hwnd, WM_CHAR, MPFROM2SHORT(fl, 1), MPFROM2SHORT(0, vk));
    }
    // Pixel heights the view has moved up since the region r0.
    double RowsMoved(const Region& r0) const
    {
        return (LoadRegion(pvd->calc).imTop - r0.imTop) / ((r0.imTop - r0.imBottom) / pvd->calc.cy);
    }
    HWND hwnd = NULLHANDLE;
    ViewData* pvd = nullptr;
};

TEST_F(PanPaced, APressAndAReleaseAtOnceMoveOnePixel)
{
    for (int i = 0; i < 5; ++i) {
        const Region r0 = LoadRegion(pvd->calc);
        const int cDone = log.cDone;
        Key(KC_VIRTUALKEY, VK_UP);
        Key(KC_VIRTUALKEY | KC_KEYUP | KC_PREVDOWN, VK_UP);
        PumpUntil([&] { return log.cDone > cDone; });
        PumpUntilIdle(hwnd);
        EXPECT_NEAR(RowsMoved(r0), 1.0, 1e-6) << "press " << i;
    }
}

TEST_F(PanPaced, AHeldKeyMovesWholePixelsAtItsPaceAndComputesOnRelease)
{
    const Region r0 = LoadRegion(pvd->calc);
    const int cStarted = static_cast<int>(log.titles.size());
    const auto down = std::chrono::steady_clock::now();
    Key(KC_VIRTUALKEY, VK_UP);
    PumpUntil([&] { return RowsMoved(r0) >= 12; });
    EXPECT_EQ(static_cast<int>(log.titles.size()), cStarted) << "no pass while the key is held";
    const GpiRowCounters before = NullQueryRowCounters(pvd->calc.hpsMem);
    const int cDone = log.cDone;
    Key(KC_VIRTUALKEY | KC_KEYUP | KC_PREVDOWN, VK_UP);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - down);
    PumpUntil([&] { return log.cDone > cDone; });
    PumpUntilIdle(hwnd);
    const double moved = RowsMoved(r0);
    const LONG k = static_cast<LONG>(std::lround(moved));
    EXPECT_NEAR(moved, k, 1e-6) << "whole pixels";
    // The view counts whole milliseconds from a tick read at the press: its
    // count of the hold may exceed this one, truncated too, by one.
    EXPECT_LE(k, PanPixelsDue(static_cast<ULONG>(ms.count()) + 1)) << "faster than the pace, in " << ms.count() << " ms";
    EXPECT_EQ(NullQueryRowCounters(pvd->calc.hpsMem).cRowsSet - before.cRowsSet, k)
        << "the pass after the release computes the rows that came into view";
}

}  // namespace
