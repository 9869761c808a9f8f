// A view's worker at work: panning with the pass that fills the uncovered
// band, and the time a request waits for a running pass to stop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <random>
#include <vector>

#include "rig.h"
#include "scenes.h"

namespace {

// 64 steps of one pixel, then the pass over the 64 rows or columns they
// uncovered; every other pixel is reused.
void BM_Pan(benchmark::State& state, PanDirectionId dir)
{
    WorkerRig rig(1920, 1080, FULL_1000);
    rig.FullPass();
    for (auto _ : state)
        rig.PanAndFill(dir, 64);
    state.counters["steps/s"] = benchmark::Counter(64.0 * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_Pan, up_64, PAN_UP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Pan, left_64, PAN_LEFT)->Unit(benchmark::kMillisecond)->UseRealTime();

double Micros(ThreadRig::Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// From posting a request while a pass runs to the UM_CALC_DONE that ends
// the pass, at random moments of the pass: median and 99th percentile,
// beside the time of one row (a whole pass over the number of rows).
void BM_RequestLatency(benchmark::State& state, bool fIdlePriority)
{
    constexpr int CX = 1920, CY = 1080, SAMPLES = 300;
    ThreadRig rig(CX, CY, SEAHORSE_100000, fIdlePriority);
    rig.WaitStarted();
    auto tStart = ThreadRig::Clock::now();
    const auto pass = rig.WaitDone() - tStart;
    std::mt19937 rng(1);
    const int64_t passMicros = std::chrono::duration_cast<std::chrono::microseconds>(pass).count();
    std::uniform_int_distribution<int64_t> moment(0, passMicros * 8 / 10);
    std::vector<double> latencies;
    int cFinished = 0;
    for (auto _ : state) {
        latencies.clear();
        WinPostQueueMsg(rig.WorkerQueue(), UM_SET_REGION, nullptr, nullptr);
        for (int i = 0; i < SAMPLES; ++i) {
            rig.WaitStarted();
            tStart = ThreadRig::Clock::now();
            std::this_thread::sleep_for(std::chrono::microseconds(moment(rng)));
            const auto tPost = ThreadRig::Clock::now();
            const auto tDone = rig.RestartAndWaitDone();
            if (tDone - tStart >= pass * 95 / 100) {
                ++cFinished;  // the pass ended on its own before the request
                continue;
            }
            latencies.push_back(Micros(tDone - tPost));
        }
    }
    rig.WaitStarted();
    rig.WaitDone();
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(q * static_cast<double>(latencies.size() - 1))];
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["row_us"] = Micros(pass) / CY;
    state.counters["pass_ms"] = Micros(pass) / 1000;
    state.counters["samples"] = static_cast<double>(latencies.size());
    state.counters["passes_ended_first"] = cFinished;
}
// The views' own setting (idle priority) and the regular class.
BENCHMARK_CAPTURE(BM_RequestLatency, idle_class, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RequestLatency, regular_class, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// From a view's close to its worker's end while the pass runs, with a
// spinning thread on every processor of the machine (the idle class gets
// almost no time then): median and worst of the closes.
void BM_CloseOnABusyMachine(benchmark::State& state, bool fIdlePriority, int32_t limit)
{
    constexpr int CX = 1920, CY = 1080, CLOSES = 5;
    std::atomic<bool> fSpin{true};
    std::vector<std::thread> busy;
    for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i)
        busy.emplace_back([&fSpin] {
            while (fSpin.load(std::memory_order_relaxed)) {
            }
        });
    std::vector<double> closes;
    const Scene scene{SEAHORSE_100000.reCentre, SEAHORSE_100000.imCentre, SEAHORSE_100000.width, limit};
    for (auto _ : state) {
        for (int i = 0; i < CLOSES; ++i) {
            std::optional<ThreadRig> rig;
            rig.emplace(CX, CY, scene, fIdlePriority);
            rig->WaitStarted();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const auto tClose = ThreadRig::Clock::now();
            rig->Close();
            closes.push_back(Micros(ThreadRig::Clock::now() - tClose));
        }
    }
    fSpin = false;
    for (std::thread& t : busy)
        t.join();
    std::sort(closes.begin(), closes.end());
    state.counters["median_ms"] = closes[closes.size() / 2] / 1000;
    state.counters["max_ms"] = closes.back() / 1000;
}
BENCHMARK_CAPTURE(BM_CloseOnABusyMachine, idle_class, true, 100000)
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CloseOnABusyMachine, regular_class, false, 100000)
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CloseOnABusyMachine, idle_class_limit_1e8, true, 100000000)
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CloseOnABusyMachine, regular_class_limit_1e8, false, 100000000)
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
