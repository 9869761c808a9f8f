// A view's worker side on the test thread, its client window on a thread of
// its own that never pumps: every notification and invalidation the worker
// makes stays where the test can look at it.
#pragma once

#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/null/null_inspect.h"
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
