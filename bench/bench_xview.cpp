// A view as the program makes it, on the Qt driver and a real X server:
// from the program's resize of its frame to the finished picture on the
// screen. Its own program: the driver is installed for the whole process,
// so the null driver's measurements cannot share one with it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "benchview.h"
#include "xhost.h"

namespace {

IterationTimes::Clock::time_point g_tFlush;  // when the last flush to the X server began


// Dispatches as the program does, waiting in WinGetMsg (in the toolkit's
// event loop) while the pass is still to end, until the view has finished
// and the toolkit's repaint of it has reached the X server.
//
// Without a window manager that is enough: the toolkit's resize of its
// window and its later paint go to the server on one connection, which the
// server serves in order, so the image lands in the window at its new size.
// A window manager applies the resize itself, when it gets to it: a paint
// that came before lands in the old window and is clipped or cleared, and
// the server then sends an exposure, which the toolkit answers with its
// backing store. So under one the picture is there once the server has the
// new size and the toolkit has answered an exposure since the resize
// began (every resize brings one; a bounded wait, in case one does not),
// then flushed and made a round trip.
void PumpToScreen(const ViewData* pvd, int cDone, int cExposedBefore)
{
    const bool fWindowManager = XHostWindowManagerRuns();
    const auto tGiveUp = IterationTimes::Clock::now() + std::chrono::milliseconds(200);
    QMSG qmsg;
    for (;;) {
        while (!Finished(pvd, cDone)) {
            if (g_cDone < cDone)
                WinGetMsg(habMain, &qmsg, NULLHANDLE, 0, 0);
            else if (!WinPeekMsg(habMain, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) {
                std::this_thread::yield();
                continue;
            }
            WinDispatchMsg(habMain, &qmsg);
        }
        const auto t0 = IterationTimes::Clock::now();
        const bool fExposed = XHostExposeCount() > cExposedBefore;
        XHostFlushToServer();
        g_tFlush = t0;
        if (!Finished(pvd, cDone))
            continue;
        if (!fWindowManager || (fExposed && XHostWindowsAtSize()) || IterationTimes::Clock::now() > tGiveUp)
            return;
        XHostProcessEvents(5);
    }
}

// Each resize alternates between a client of cx by cy and one a row lower,
// so that every one is a new size and a whole new picture. After each one,
// untimed, the screen is read back and compared with the client's surface.
void BM_XResizeToPicture(benchmark::State& state, const char* pszName, Scene s, int cx, int cy)
{
    std::string error;
    if (!XHostStart(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    HMQ hmq = NULLHANDLE;
    ViewData* const pvd = OpenSceneView(s, cx, cy, &hmq);
    if (!pvd) {
        state.SkipWithError("no view");
        return;
    }
    const HWND hwndClient = pvd->calc.hwndClient;
    const HWND hwndFrame = pvd->hwndFrame;
    PumpToScreen(pvd, 1, -1);
    // The driver looks at the window manager's decorations again until
    // 600 ms after the window was shown, and may place the frame anew; a
    // new client size is a new pass.
    const auto tSettled = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (std::chrono::steady_clock::now() < tSettled) {
        QMSG qmsg;
        while (WinPeekMsg(habMain, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE))
            WinDispatchMsg(habMain, &qmsg);
        XHostProcessEvents(20);
    }
    PumpToScreen(pvd, g_cDone, -1);
    // The frame's size that gives the client cx by cy, with the frame
    // model the window manager's decorations made.
    SWP swpFrame, swpClient;
    WinQueryWindowPos(hwndFrame, &swpFrame);
    WinQueryWindowPos(hwndClient, &swpClient);
    const LONG cxFrame = cx + swpFrame.cx - swpClient.cx, cyFrame = cy + swpFrame.cy - swpClient.cy;
    bool fLower = false;
    IterationTimes times;
    IterationTimes passes;  // from the new size to the pass's end
    IterationTimes tails;   // from the pass's end to the picture on the screen
    IterationTimes flushes; // of which the toolkit's last repaint and the round trip
    for (auto _ : state) {
        fLower = !fLower;
        const int cDone = g_cDone + 1;
        const int cExposed = XHostExposeCount();
        times.Start();
        WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, cxFrame, fLower ? cyFrame - 1 : cyFrame, SWP_SIZE);
        PumpToScreen(pvd, cDone, cExposed);
        times.Stop();
        tails.Add(g_tDone, IterationTimes::Clock::now());
        flushes.Add(g_tFlush, IterationTimes::Clock::now());
        passes.Add(g_tSize, g_tDone);
        state.PauseTiming();
        WinQueryWindowPos(hwndClient, &swpClient);
        std::string why;
        const bool fSized = swpClient.cx == cx && swpClient.cy == (fLower ? cy - 1 : cy);
        const bool fShown = fSized && XHostScreenShowsClient(hwndClient, &why);
        state.ResumeTiming();
        if (!fShown) {
            state.SkipWithError((fSized ? "the picture is not on the screen: " + why
                                        : "the client is " + std::to_string(swpClient.cx) + " by " +
                                              std::to_string(swpClient.cy))
                                    .c_str());
            break;
        }
    }
    times.Report(state, "median_ms");
    passes.Report(state, "pass_ms");
    tails.Report(state, "tail_ms");
    flushes.Report(state, "flush_ms");
    state.counters["cx"] = static_cast<double>(pvd->calc.cx);
    state.counters["cy"] = static_cast<double>(pvd->calc.cy);
    // A look at the last picture, for whoever wants to see it.
    if (const char* pszShot = std::getenv("ZENTOLO_XBENCH_SHOT"); pszShot && *pszShot) {
        const std::string command = std::string("import -window root '") + pszShot + "-" + pszName + ".png'";
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("no screenshot");
    }
    WinPostMsg(hwndClient, WM_CLOSE, nullptr, nullptr);
    QMSG qmsg;
    while (WinQueryWindowPtr(hwndClient, QWL_USER) != nullptr && WinGetMsg(habMain, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(habMain, &qmsg);
    // The last view leaves its frame to the program's end; the next run
    // of the measurement makes a window of its own.
    WinDestroyWindow(hwndFrame);
    while (WinPeekMsg(habMain, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE))
        WinDispatchMsg(habMain, &qmsg);
    XHostProcessEvents(0);
    WinDestroyMsgQueue(hmq);
}

}  // namespace

BENCHMARK_CAPTURE(BM_XResizeToPicture, full_1000, "full_1000", FULL_1000, 1920, 1080)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_XResizeToPicture, seahorse_1000, "seahorse_1000", SEAHORSE_1000, 1920, 1080)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
