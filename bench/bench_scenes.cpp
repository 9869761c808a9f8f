// The scenes at 1920x1080 (interior at a tenth of each side for the
// reference): the exact scalar reference on one core and on plain threads,
// a plain SIMD kernel with the reference's arithmetic on one core and on
// plain threads, the fast path on one core and on all cores, and a view's whole pass (counts, colours,
// the bitmap rows) on all cores.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "plainlanes.h"
#include "rig.h"
#include "scenes.h"
#include "engine/iterate.h"
#include "engine/rowteam.h"

namespace {

// The figures of a picture: pictures, pixels and useful iterations (the
// reference's counts, a point inside by test costing none) per second.
void Report(benchmark::State& state, int cx, int cy, int64_t iterations)
{
    const double pictures = static_cast<double>(state.iterations());
    state.counters["pictures/s"] = benchmark::Counter(pictures, benchmark::Counter::kIsRate);
    state.counters["pixels/s"] = benchmark::Counter(pictures * cx * cy, benchmark::Counter::kIsRate);
    state.counters["iterations/s"] =
        benchmark::Counter(pictures * static_cast<double>(iterations), benchmark::Counter::kIsRate);
}

void BM_Reference(benchmark::State& state, Scene s, int cx, int cy)
{
    const SceneRegion r = RegionOf(s, cx, cy);
    const double dx = (r.reRight - r.reLeft) / cx;
    int64_t iterations = 0;
    for (auto _ : state) {
        iterations = 0;
        for (int row = 0; row < cy; ++row) {
            const double y = ((r.imTop - r.imBottom) * row) / cy + r.imBottom;
            double x = r.reLeft;
            for (int col = 0; col < cx; ++col, x += dx) {
                const int32_t n = IteratePoint(x, y, s.limit);
                iterations += n > 0 ? n : 0;
            }
        }
    }
    Report(state, cx, cy, iterations);
}

// A row of counts by the reference's arithmetic: IteratePoint for each
// pixel, or the plain SIMD kernel.
int64_t ReferenceRow(const double* xs, double y, int32_t limit, int32_t cx, int32_t* out)
{
    int64_t iterations = 0;
    for (int32_t col = 0; col < cx; ++col) {
        out[col] = IteratePoint(xs[col], y, limit);
        iterations += std::max(out[col], 0);
    }
    return iterations;
}

using RowFn = int64_t (*)(const double*, double, int32_t, int32_t, int32_t*);

// The reference's arithmetic without the fast path's lanes or team: as
// many plain threads as the team has (or one), each taking the next row.
// The fast path's figures are read against these. The plain kernel's
// counts are checked against IteratePoint on a few rows first.
void Plain(benchmark::State& state, Scene s, int cx, int cy, RowFn fnRow, int threads)
{
    const SceneRegion r = RegionOf(s, cx, cy);
    const std::vector<double> xs = ColumnXs(r.reLeft, r.reRight, cx);
    auto rowY = [&](int row) { return ((r.imTop - r.imBottom) * row) / cy + r.imBottom; };
    std::vector<int32_t> got(static_cast<size_t>(cx)), want(static_cast<size_t>(cx));
    for (int row = 0; row < cy; row += std::max(1, cy / 7)) {
        fnRow(xs.data(), rowY(row), s.limit, cx, got.data());
        ReferenceRow(xs.data(), rowY(row), s.limit, cx, want.data());
        if (got != want) {
            state.SkipWithError("the plain kernel's counts differ from the reference's");
            return;
        }
    }
    int64_t iterations = 0;
    for (auto _ : state) {
        std::atomic<int> nextRow{0};
        std::atomic<int64_t> total{0};
        auto work = [&] {
            std::vector<int32_t> counts(static_cast<size_t>(cx));
            int64_t mine = 0;
            for (int row; (row = nextRow.fetch_add(1, std::memory_order_relaxed)) < cy;)
                mine += fnRow(xs.data(), rowY(row), s.limit, cx, counts.data());
            total.fetch_add(mine, std::memory_order_relaxed);
        };
        std::vector<std::thread> team;
        for (int t = 1; t < threads; ++t)
            team.emplace_back(work);
        work();
        for (std::thread& th : team)
            th.join();
        iterations = total.load();
    }
    Report(state, cx, cy, iterations);
    state.counters["threads"] = threads;
}

void BM_PlainAllCores(benchmark::State& state, Scene s, int cx, int cy)
{
    Plain(state, s, cx, cy, ReferenceRow, RowTeamThreads());
}

void BM_PlainLanesOneCore(benchmark::State& state, Scene s, int cx, int cy)
{
    Plain(state, s, cx, cy, PlainRow, 1);
}

void BM_PlainLanesAllCores(benchmark::State& state, Scene s, int cx, int cy)
{
    Plain(state, s, cx, cy, PlainRow, RowTeamThreads());
}

void BM_PlainLanesAttractedOneCore(benchmark::State& state, Scene s, int cx, int cy)
{
    Plain(state, s, cx, cy, PlainRowAttracted, 1);
}

void BM_PlainLanesAttractedAllCores(benchmark::State& state, Scene s, int cx, int cy)
{
    Plain(state, s, cx, cy, PlainRowAttracted, RowTeamThreads());
}

// The fast path through the team, with the team as large as asked.
void FastPath(benchmark::State& state, Scene s, int cx, int cy, int threads)
{
    SetRowTeamThreads(threads);
    const SceneRegion r = RegionOf(s, cx, cy);
    int64_t iterations = 0;
    for (auto _ : state)
        iterations = PictureIterations(r.reLeft, r.reRight, r.imBottom, r.imTop, cx, cy, s.limit);
    Report(state, cx, cy, iterations);
    state.counters["threads"] = RowTeamThreads();
    SetRowTeamThreads(0);
}

void BM_FastOneCore(benchmark::State& state, Scene s, int cx, int cy)
{
    FastPath(state, s, cx, cy, 1);
}

void BM_FastAllCores(benchmark::State& state, Scene s, int cx, int cy)
{
    FastPath(state, s, cx, cy, 0);
}

// What a view does for a new region: every pixel computed, coloured and
// written row by row into its bitmap.
void BM_ViewPassAllCores(benchmark::State& state, Scene s, int cx, int cy)
{
    WorkerRig rig(cx, cy, s);
    for (auto _ : state)
        rig.FullPass();
    const SceneRegion r = RegionOf(s, cx, cy);
    Report(state, cx, cy, PictureIterations(r.reLeft, r.reRight, r.imBottom, r.imTop, cx, cy, s.limit));
}

}  // namespace

#define SCENE(RENDER, NAME, SCENE_, CX, CY) \
    BENCHMARK_CAPTURE(RENDER, NAME, SCENE_, CX, CY)->Unit(benchmark::kMillisecond)->UseRealTime()
#define SCENES(RENDER)                                                        \
    SCENE(RENDER, full_1000, FULL_1000, 1920, 1080);                          \
    SCENE(RENDER, full_10000, FULL_10000, 1920, 1080);                        \
    SCENE(RENDER, seahorse_1000, SEAHORSE_1000, 1920, 1080);                  \
    SCENE(RENDER, seahorse_10000, SEAHORSE_10000, 1920, 1080)

SCENES(BM_Reference);
// The reference needs minutes for this scene at 1920x1080: a tenth of each side.
SCENE(BM_Reference, interior_100000_192x108, INTERIOR_100000, 192, 108);
// The picture zentolo-render's whole process is measured on (5 to 6 s a run).
SCENE(BM_Reference, seahorse_1000_3840x2160, SEAHORSE_1000, 3840, 2160);
SCENES(BM_FastOneCore);
SCENE(BM_FastOneCore, interior_100000_192x108, INTERIOR_100000, 192, 108);
SCENE(BM_FastOneCore, interior_100000, INTERIOR_100000, 1920, 1080);
SCENES(BM_PlainAllCores);
SCENES(BM_PlainLanesOneCore);
SCENES(BM_PlainLanesAllCores);
SCENES(BM_PlainLanesAttractedOneCore);
SCENES(BM_PlainLanesAttractedAllCores);
SCENE(BM_PlainLanesAttractedAllCores, seahorse_1000_3840x2160, SEAHORSE_1000, 3840, 2160);
SCENES(BM_FastAllCores);
SCENE(BM_FastAllCores, interior_100000, INTERIOR_100000, 1920, 1080);
SCENE(BM_FastAllCores, seahorse_1000_3840x2160, SEAHORSE_1000, 3840, 2160);
SCENE(BM_ViewPassAllCores, full_1000, FULL_1000, 1920, 1080);
SCENE(BM_ViewPassAllCores, seahorse_1000, SEAHORSE_1000, 1920, 1080);
SCENE(BM_ViewPassAllCores, seahorse_10000, SEAHORSE_10000, 1920, 1080);
