// A view's worker without a display, for measurements: the worker's state
// on the calling thread (passes and pan steps called directly), or the
// worker thread itself driven by a window on the calling thread.
#pragma once

#include <chrono>
#include <thread>

#include "scenes.h"
#include "worker/workerstate.h"

// The worker's state and memory bitmap on the calling thread; the client
// window lives on a thread of its own that discards what it gets.
class WorkerRig {
public:
    WorkerRig(int cx, int cy, const Scene& scene);
    ~WorkerRig();
    // A pass over every pixel (the region set again), as after a new region.
    void FullPass();
    // Steps of one pixel each, then the pass that fills what they uncovered.
    void PanAndFill(PanDirectionId dir, int steps);

private:
    CalcParams m_calc{};
    WorkerState m_ws{};
    HAB m_hab = NULLHANDLE;
    HDC m_hdc = NULLHANDLE;
    HWND m_hwndClient = NULLHANDLE;
    std::thread m_windowThread;
};

// The worker thread of a view, its client window's procedure on the
// calling thread.
class ThreadRig {
public:
    using Clock = std::chrono::steady_clock;
    ThreadRig(int cx, int cy, const Scene& scene, bool fIdlePriority);
    ~ThreadRig();
    // Posts UM_SET_REGION (the same region, so the next pass starts over)
    // and returns when the pass it interrupts or follows has ended; its
    // time is when that pass's UM_CALC_DONE arrived.
    Clock::time_point RestartAndWaitDone();
    // Returns when a pass has begun.
    void WaitStarted();
    // Returns when the current pass has ended.
    Clock::time_point WaitDone();
    HMQ WorkerQueue() const;
    // What a view that goes to a deep place does: the limit and the
    // place's edges in the shared record, then UM_SET_DEEP with the place.
    void GoToPlace(const DeepPlaceRef& place, LONG limit);
    // What a view's close does: the worker back in the regular class, then
    // UM_QUIT; returns when the worker thread has ended.
    void Close();

    struct Events {
        int cStarted = 0, cDone = 0;
        Clock::time_point tDone;
    };

private:
    void PumpUntil(int cStarted, int cDone);
    ViewData m_view{};
    Events m_events;
    HMQ m_hmq = NULLHANDLE;
    int m_tid = -1;
    bool m_fClosed = false;
};
