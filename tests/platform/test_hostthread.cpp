// What another thread does to a window reaches the driver on the host
// thread only, when that thread next looks at its queue; the wake-up is
// the one entry another thread calls.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/core/inspect.h"
#include "platform/host/driver.h"
#include "platform/pm.h"
#include "support/msgseq.h"
#include "support/recording_driver.h"

namespace {

class HostThread : public testing::Test {
protected:
    void SetUp() override
    {
        HostInstallDriver(&recording::Driver);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "HostThreadClient", msgseq::RecordingWndProc, 0, 4);
        FRAMECDATA fcd{sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_SIZEBORDER, 0, 1};
        hwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Title", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, &fcd,
                                    nullptr);
        hwndClient = WinCreateWindow(hwndFrame, "HostThreadClient", nullptr, 0, 0, 0, 0, 0, hwndFrame, HWND_TOP,
                                     FID_CLIENT, nullptr, nullptr);
        WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 208, 128, SWP_SIZE | SWP_SHOW);
        QMSG qmsg;
        while (WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE))
            WinDispatchMsg(hab, &qmsg);  // the first paint
        recording::Clear();
    }
    void TearDown() override
    {
        WinDestroyWindow(hwndFrame);
        WinDestroyMsgQueue(hmq);
        HostInstallDriver(nullptr);
    }
    // The driver's entries called so far, the wake-up left out.
    static std::vector<recording::DriverCall> Entries()
    {
        std::vector<recording::DriverCall> out;
        for (const auto& c : recording::Calls())
            if (c.entry != "pfnWakeHostThread")
                out.push_back(c);
        return out;
    }
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND hwndFrame = NULLHANDLE, hwndClient = NULLHANDLE;
};

TEST_F(HostThread, ChangesFromAnotherThreadReachTheDriverOnTheHostThreadMerged)
{
    struct Case {
        const char* what;
        std::function<void(HWND hwndFrame, HWND hwndClient)> change;  // run on another thread, twice
        const char* entry;
        bool fFrame;   // the entry names the frame, else the client
        RECTL rcl;     // pfnSurfaceChanged: the area shown again
    };
    const RECTL whole{0, 0, 200, 100};
    const Case cases[] = {
        {"retitled", [](HWND f, HWND) { WinSetWindowText(f, "Another"); }, "pfnFrameChanged", true, {}},
        {"moved", [](HWND f, HWND) { WinSetWindowPos(f, HWND_TOP, 40, 30, 0, 0, SWP_MOVE); }, "pfnFrameChanged", true,
         {}},
        {"scrolled", [](HWND, HWND c) { WinScrollWindow(c, 0, -1, nullptr, nullptr, NULLHANDLE, nullptr, SW_INVALIDATERGN); },
         "pfnSurfaceChanged", false, whole},
        {"drawn on",
         [](HWND, HWND c) {
             HPS hps = WinGetPS(c);
             const POINTL a{10, 10}, b{20, 10};
             GpiMove(hps, &a);
             GpiPolyLine(hps, 1, &b);
             WinReleasePS(hps);
         },
         "pfnSurfaceChanged", false, whole},
        {"captured", [](HWND, HWND c) { WinSetCapture(HWND_DESKTOP, c); }, "pfnCaptureChanged", false, {}},
    };
    const std::thread::id host = std::this_thread::get_id();
    for (const Case& c : cases) {
        recording::Clear();
        std::thread other([&] {
            c.change(hwndFrame, hwndClient);
            c.change(hwndFrame, hwndClient);
        });
        other.join();
        EXPECT_TRUE(Entries().empty()) << c.what << ": a driver entry ran on the other thread";
        EXPECT_FALSE(recording::Calls().empty()) << c.what << ": the host thread was not woken";

        QMSG qmsg;
        WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE);
        const std::vector<recording::DriverCall> entries = Entries();
        // A frame or surface change is handed over once, however often it
        // was made; other calls keep their number and order.
        const size_t cExpected = c.entry == std::string("pfnCaptureChanged") ? 2 : 1;
        ASSERT_EQ(entries.size(), cExpected) << c.what;
        for (const auto& e : entries) {
            EXPECT_EQ(e.entry, c.entry) << c.what;
            EXPECT_EQ(e.thread, host) << c.what;
            EXPECT_EQ(e.hwnd, c.fFrame ? hwndFrame : hwndClient) << c.what;
            if (e.entry == "pfnSurfaceChanged") {
                EXPECT_TRUE(e.rcl.xLeft == c.rcl.xLeft && e.rcl.yBottom == c.rcl.yBottom &&
                            e.rcl.xRight == c.rcl.xRight && e.rcl.yTop == c.rcl.yTop)
                    << c.what << ": " << e.rcl.xLeft << "," << e.rcl.yBottom << "," << e.rcl.xRight << ","
                    << e.rcl.yTop;
            }
        }
    }
    WinSetCapture(HWND_DESKTOP, NULLHANDLE);

    // Asked from another thread, the screen is what the host thread saw.
    LONG cxScreen = 0;
    recording::Clear();
    std::thread other([&] { cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN); });
    other.join();
    EXPECT_EQ(cxScreen, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN));
    for (const auto& e : Entries())
        EXPECT_EQ(e.thread, host) << e.entry;
}

TEST_F(HostThread, AWaitingHostThreadWakesForADriverCall)
{
    // The host thread sleeps in WinGetMsg; a retitle from another thread
    // must reach the driver without any post to wake it.
    bool fShownBeforePost = false;
    std::thread other([&] {
        while (!NullQueueIsIdle(hmq))
            std::this_thread::yield();
        WinSetWindowText(hwndFrame, "Retitled");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Entries().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        fShownBeforePost = !Entries().empty();
        WinPostMsg(hwndClient, WM_USER, nullptr, nullptr);  // ends the get either way
    });
    QMSG qmsg;
    WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0);
    other.join();
    EXPECT_TRUE(fShownBeforePost) << "the host thread slept on";
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].entry, "pfnFrameChanged");
    EXPECT_EQ(entries[0].thread, std::this_thread::get_id());
}

}  // namespace
