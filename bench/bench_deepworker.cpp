// A view's worker at depth: how soon a request, and a close, are noticed
// while a reference orbit of ten million steps is computed at 1e-1000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "rig.h"
#include "viewdata/deepplace.h"

namespace {

constexpr LONG LIMIT = 10000000;

// A point of the main cardioid at a spacing of 2^-3330 (about 1e-1000 for
// the picture's width): its orbit never escapes, so the reference runs
// its ten million steps at about 3400 bits.
DeepPlaceRef DeepPlace(int cx, int cy)
{
    auto place = std::make_shared<DeepRegion>();
    SetDeepRegion(place.get(), "-0.1", "0.1", FloatExp{1.0, -3330}, cx, cy);
    return place;
}

double Millis(ThreadRig::Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void Report(benchmark::State& state, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
    state.counters["max_ms"] = ms.back();
}

// From a request (UM_HOLD: nothing follows it) posted at a random moment
// of the reference to the UM_CALC_DONE of the pass it stops. The orbit is
// kept between samples: each goes on from where the last one stopped.
void BM_DeepRequestNoticed(benchmark::State& state)
{
    constexpr int SAMPLES = 100;
    ThreadRig rig(64, 48, SEAHORSE_100000, false);
    rig.WaitStarted();
    rig.WaitDone();
    const DeepPlaceRef place = DeepPlace(64, 48);
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> moment(1000, 20000);
    std::vector<double> ms;
    for (auto _ : state) {
        ms.clear();
        for (int i = 0; i < SAMPLES; ++i) {
            rig.GoToPlace(place, LIMIT);
            rig.WaitStarted();
            std::this_thread::sleep_for(std::chrono::microseconds(moment(rng)));
            const auto tPost = ThreadRig::Clock::now();
            WinPostQueueMsg(rig.WorkerQueue(), UM_HOLD, nullptr, nullptr);
            ms.push_back(Millis(rig.WaitDone() - tPost));
        }
    }
    Report(state, ms);
}
BENCHMARK(BM_DeepRequestNoticed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A view's close during the reference: from UM_QUIT to the worker
// thread's end.
void BM_DeepClose(benchmark::State& state)
{
    constexpr int SAMPLES = 30;
    std::mt19937 rng(2);
    std::uniform_int_distribution<int> moment(1000, 20000);
    std::vector<double> ms;
    for (auto _ : state) {
        ms.clear();
        for (int i = 0; i < SAMPLES; ++i) {
            ThreadRig rig(64, 48, SEAHORSE_100000, false);
            rig.WaitStarted();
            rig.WaitDone();
            rig.GoToPlace(DeepPlace(64, 48), LIMIT);
            rig.WaitStarted();
            std::this_thread::sleep_for(std::chrono::microseconds(moment(rng)));
            const auto tPost = ThreadRig::Clock::now();
            rig.Close();
            ms.push_back(Millis(ThreadRig::Clock::now() - tPost));
        }
    }
    Report(state, ms);
}
BENCHMARK(BM_DeepClose)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
