// The median of a run's iterations, beside the library's mean: one slow
// iteration on a shared machine moves the mean, not the median.
#pragma once

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

class IterationTimes {
public:
    using Clock = std::chrono::steady_clock;

    void Start() { m_start = Clock::now(); }
    void Stop() { Add(m_start, Clock::now()); }
    // One sample of the time from t0 to t1.
    void Add(Clock::time_point t0, Clock::time_point t1)
    {
        m_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    // As a counter: the median sample in milliseconds.
    void Report(benchmark::State& state, const char* pszCounter) const
    {
        if (m_ms.empty())
            return;
        std::vector<double> ms = m_ms;
        std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
        state.counters[pszCounter] = ms[ms.size() / 2];
    }

private:
    Clock::time_point m_start;
    std::vector<double> m_ms;
};
