// A view's worker side on the test thread, its client window on a thread of
// its own that never pumps: every notification and invalidation the worker
// makes stays where the test can look at it.
#pragma once

#include <sched.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/inspect.h"
#include "worker/workerstate.h"

class WorkerFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets the size, region and limit in CalcParams and runs the start-up
    // requests (region, palette, size) without their passes.
    void StartImage(LONG cx, LONG cy, double reLeft, double reRight, double imBottom, double imTop, LONG limit);
    // Messages waiting in the client's queue, by number.
    std::vector<ULONG> Notifications() const;
    std::vector<BYTE> Row(LONG y) const;
    std::vector<BYTE> States() const;
    GpiRowCounters Counters() const { return NullQueryRowCounters(calc.hpsMem); }

    CalcParams calc{};
    WorkerState ws{};
    HAB hab = NULLHANDLE;
    HMQ hmqClient = NULLHANDLE;

private:
    std::thread m_windowThread;
    std::promise<void> m_release;
    HDC m_hdc = NULLHANDLE;
};

// Keeps the calling thread, and the threads it starts from now on, on the
// one processor it runs on, while it lives. The row teams take their size
// from the processors of the thread that first needs them: a test that
// runs on one before any pass has its teams on that one too, beside a
// BusyMachine's thread on the same run queue.
class OneProcessor {
public:
    OneProcessor();
    ~OneProcessor();
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    cpu_set_t m_before;
};

// A spinning thread on every processor the calling thread may use, for a
// limited time: the idle class then gets next to no time on them, while
// the regular class gets its share.
class BusyMachine {
public:
    explicit BusyMachine(std::chrono::steady_clock::duration maxBusy);
    ~BusyMachine() { Stop(); }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;
    // Whether the machine is still kept busy.
    bool Busy() const { return std::chrono::steady_clock::now() < m_end; }
    void Stop();

private:
    const std::chrono::steady_clock::time_point m_end;
    std::atomic<bool> m_fSpin{true};
    std::vector<std::thread> m_threads;
};

// How long the machine is kept busy for a test whose picture the regular
// class computes in about `regular` on the busy machine: many times that,
// far less than the idle class needs then. Measured, not assumed, so that
// slow builds and loaded machines keep the proportion.
std::chrono::steady_clock::duration BusyTimeFor(double reLeft, double reRight, double imBottom, double imTop, int32_t cx,
                                                int32_t cy, int32_t limit);
