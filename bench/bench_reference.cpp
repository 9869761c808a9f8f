// The reference renderer on the scenes of the speed work: the figures the
// fast path will be compared with. One core, IteratePoint exactly as the
// calculation loop calls it (x by repeated addition, y once per row).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "worker/iterate.h"

namespace {

struct Scene {
    double reCentre, imCentre, width;
    int32_t limit;
};

// Renders a cx by cy picture of the scene; returns the useful iterations
// (the reference's counts, a point inside by test costing none).
int64_t RenderScene(const Scene& s, int cx, int cy)
{
    const double height = s.width * cy / cx;
    const double reLeft = s.reCentre - s.width / 2, imBottom = s.imCentre - height / 2;
    const double dx = s.width / cx;
    int64_t iterations = 0;
    for (int row = 0; row < cy; ++row) {
        const double y = (height * row) / cy + imBottom;
        double x = reLeft;
        for (int col = 0; col < cx; ++col, x += dx) {
            const int32_t n = IteratePoint(x, y, s.limit);
            if (n != POINT_INSIDE)
                iterations += n;
        }
    }
    return iterations;
}

void BM_Reference(benchmark::State& state, Scene scene, int cx, int cy)
{
    int64_t iterations = 0;
    for (auto _ : state)
        iterations += RenderScene(scene, cx, cy);
    const double pictures = static_cast<double>(state.iterations());
    state.counters["pictures/s"] = benchmark::Counter(pictures, benchmark::Counter::kIsRate);
    state.counters["pixels/s"] = benchmark::Counter(pictures * cx * cy, benchmark::Counter::kIsRate);
    state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate);
}

const Scene FULL_1000{-0.5, 0, 3.5, 1000};
const Scene FULL_10000{-0.5, 0, 3.5, 10000};
const Scene SEAHORSE_1000{-0.743643887, 0.131825904, 1e-4, 1000};
const Scene SEAHORSE_10000{-0.743643887, 0.131825904, 1e-4, 10000};
const Scene INTERIOR_100000{-0.1225, 0.7449, 0.06, 100000};

}  // namespace

BENCHMARK_CAPTURE(BM_Reference, full_1000_1920x1080, FULL_1000, 1920, 1080)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reference, full_10000_1920x1080, FULL_10000, 1920, 1080)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reference, seahorse_1000_1920x1080, SEAHORSE_1000, 1920, 1080)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reference, seahorse_10000_1920x1080, SEAHORSE_10000, 1920, 1080)->Unit(benchmark::kMillisecond);
// At 1920x1080 the reference would need minutes for this scene: a tenth of each side.
BENCHMARK_CAPTURE(BM_Reference, interior_100000_192x108, INTERIOR_100000, 192, 108)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
