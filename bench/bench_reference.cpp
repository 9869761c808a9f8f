// The reference renderer and the fast path on the scenes of the speed work,
// one core, with x by repeated addition and y once per row as the
// calculation loop makes them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include <vector>

#include "worker/fastrow.h"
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

// The same picture through the fast path, one core; the useful iterations
// are the reference's counts, which the fast path gives exactly.
int64_t RenderSceneFast(const Scene& s, int cx, int cy)
{
    const double height = s.width * cy / cx;
    const double reLeft = s.reCentre - s.width / 2, imBottom = s.imCentre - height / 2;
    const double dx = s.width / cx;
    std::vector<double> xs(static_cast<size_t>(cx));
    std::vector<int32_t> counts(static_cast<size_t>(cx));
    double x = reLeft;
    for (double& v : xs) {
        v = x;
        x += dx;
    }
    int64_t iterations = 0;
    for (int row = 0; row < cy; ++row) {
        const double y = (height * row) / cy + imBottom;
        IterateRowFast(xs.data(), y, s.limit, cx, counts.data());
        for (int32_t n : counts)
            if (n != POINT_INSIDE)
                iterations += n;
    }
    return iterations;
}

template <int64_t (*Render)(const Scene&, int, int)>
void BM_Scene(benchmark::State& state, Scene scene, int cx, int cy)
{
    int64_t iterations = 0;
    for (auto _ : state)
        iterations += Render(scene, cx, cy);
    const double pictures = static_cast<double>(state.iterations());
    state.counters["pictures/s"] = benchmark::Counter(pictures, benchmark::Counter::kIsRate);
    state.counters["pixels/s"] = benchmark::Counter(pictures * cx * cy, benchmark::Counter::kIsRate);
    state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate);
}

void BM_Reference(benchmark::State& state, Scene scene, int cx, int cy)
{
    BM_Scene<RenderScene>(state, scene, cx, cy);
}

void BM_FastOneCore(benchmark::State& state, Scene scene, int cx, int cy)
{
    BM_Scene<RenderSceneFast>(state, scene, cx, cy);
}

const Scene FULL_1000{-0.5, 0, 3.5, 1000};
const Scene FULL_10000{-0.5, 0, 3.5, 10000};
const Scene SEAHORSE_1000{-0.743643887, 0.131825904, 1e-4, 1000};
const Scene SEAHORSE_10000{-0.743643887, 0.131825904, 1e-4, 10000};
const Scene INTERIOR_100000{-0.1225, 0.7449, 0.06, 100000};

}  // namespace

#define SCENES(RENDER)                                                                                  \
    BENCHMARK_CAPTURE(RENDER, full_1000_1920x1080, FULL_1000, 1920, 1080)                      \
        ->Unit(benchmark::kMillisecond);                                                                      \
    BENCHMARK_CAPTURE(RENDER, full_10000_1920x1080, FULL_10000, 1920, 1080)                    \
        ->Unit(benchmark::kMillisecond);                                                                      \
    BENCHMARK_CAPTURE(RENDER, seahorse_1000_1920x1080, SEAHORSE_1000, 1920, 1080)              \
        ->Unit(benchmark::kMillisecond);                                                                      \
    BENCHMARK_CAPTURE(RENDER, seahorse_10000_1920x1080, SEAHORSE_10000, 1920, 1080)            \
        ->Unit(benchmark::kMillisecond);                                                                      \
    /* At 1920x1080 the reference would need minutes for this scene: a tenth of each side. */                 \
    BENCHMARK_CAPTURE(RENDER, interior_100000_192x108, INTERIOR_100000, 192, 108)              \
        ->Unit(benchmark::kMillisecond);

SCENES(BM_Reference)
SCENES(BM_FastOneCore)

BENCHMARK_MAIN();
