// A view as the program makes it, on the null driver: from a WM_SIZE of its
// frame to the finished picture painted in the window.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "benchview.h"

namespace {


// Dispatches until the predicate holds: waiting in WinGetMsg, as the
// program does, while a pass is still to end (a thread spinning here would
// take a processor from the team), else looking.
template <class Done>
void PumpUntil(Done fDone, int cDone)
{
    QMSG qmsg;
    while (!fDone()) {
        if (g_cDone < cDone) {
            WinGetMsg(habMain, &qmsg, NULLHANDLE, 0, 0);
        } else if (!WinPeekMsg(habMain, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) {
            std::this_thread::yield();
            continue;
        }
        WinDispatchMsg(habMain, &qmsg);
    }
}


// Each resize alternates between a client of cx by cy and one a row lower,
// so that every one is a new size and a whole new picture.
void BM_ResizeToPicture(benchmark::State& state, Scene s, int cx, int cy)
{
    HMQ hmq = NULLHANDLE;
    ViewData* const pvd = OpenSceneView(s, cx, cy, &hmq);
    if (!pvd) {
        state.SkipWithError("no view");
        return;
    }
    const HWND hwndClient = pvd->calc.hwndClient;
    const HWND hwndFrame = pvd->hwndFrame;
    PumpUntil([&] { return Finished(pvd, 1); }, 1);
    // The frame's size that gives the client cx by cy.
    SWP swpFrame, swpClient;
    WinQueryWindowPos(hwndFrame, &swpFrame);
    WinQueryWindowPos(hwndClient, &swpClient);
    const LONG cxFrame = cx + swpFrame.cx - swpClient.cx, cyFrame = cy + swpFrame.cy - swpClient.cy;
    bool fLower = false;
    IterationTimes times;
    IterationTimes passes;  // from the new size to the pass's end
    for (auto _ : state) {
        fLower = !fLower;
        const int cDone = g_cDone + 1;
        times.Start();
        WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, cxFrame, fLower ? cyFrame - 1 : cyFrame, SWP_SIZE);
        PumpUntil([&] { return Finished(pvd, cDone); }, cDone);
        times.Stop();
        passes.Add(g_tSize, g_tDone);
    }
    times.Report(state, "median_ms");
    passes.Report(state, "pass_ms");
    state.counters["cx"] = static_cast<double>(pvd->calc.cx);
    state.counters["cy"] = static_cast<double>(pvd->calc.cy);
    WinPostMsg(hwndClient, WM_CLOSE, nullptr, nullptr);
    PumpUntil([&] { return WinQueryWindowPtr(hwndClient, QWL_USER) == nullptr; }, 0);
    WinDestroyMsgQueue(hmq);
}

}  // namespace

BENCHMARK_CAPTURE(BM_ResizeToPicture, full_1000, FULL_1000, 1920, 1080)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ResizeToPicture, seahorse_1000, SEAHORSE_1000, 1920, 1080)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
