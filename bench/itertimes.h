// The median of a run's iterations, beside the library's mean: one slow
// iteration on a shared machine moves the mean, not the median.
#pragma once

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

class IterationTimes {
public:
    void Start() { m_start = std::chrono::steady_clock::now(); }
    void Stop()
    {
        m_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count());
    }
    // As counters: the median iteration in milliseconds, and how many.
    void Report(benchmark::State& state)
    {
        if (m_ms.empty())
            return;
        std::vector<double> ms = m_ms;
        std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["n"] = static_cast<double>(ms.size());
    }

private:
    std::chrono::steady_clock::time_point m_start;
    std::vector<double> m_ms;
};
