// The three deep locations of bench/deep at 1920x1080 with their limits:
// the reference orbit alone, the approximation table alone, the pixels
// alone (on the team, counts only), and the whole picture (reference,
// table and pixels; no file); and the reference's step at a few widths.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/deeplanes.h"
#include "engine/deeppicture.h"
#include "engine/mpfrvalue.h"
#include "engine/pixelstate.h"
#include "engine/referenceorbit.h"
#include "engine/rowteam.h"

namespace {

constexpr int32_t CX = 1920, CY = 1080;

struct DeepScene {
    std::string re, im;
    int64_t log2Spacing = 0;
    int32_t limit = 0;
};

// A location file: re=, im=, log2_spacing=, limit= lines; # comments.
DeepScene LoadScene(const std::string& name)
{
    DeepScene s;
    std::ifstream in(std::string(ZENTOLO_DEEP_DIR) + "/" + name + ".loc");
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "re")
            s.re = value;
        else if (key == "im")
            s.im = value;
        else if (key == "log2_spacing")
            s.log2Spacing = std::stoll(value);
        else if (key == "limit")
            s.limit = std::stoi(value);
    }
    return s;
}

DeepRegion RegionOf(const DeepScene& s)
{
    DeepRegion region;
    SetDeepRegion(&region, s.re.c_str(), s.im.c_str(), FloatExp{1.0, s.log2Spacing}, CX, CY);
    return region;
}

// Every pixel's count through the team, rows bottom first; their sum.
int64_t Pixels(const std::shared_ptr<const DeepPicture>& picture)
{
    static const std::vector<uint8_t> states(static_cast<size_t>(CX) * CY, PIX_NEW);
    RowPassInput in{};
    in.grid = PixelGrid::OfDeep(picture);
    in.limit = picture->limit;
    in.pbState = states.data();
    RowPass pass(std::move(in));
    for (int32_t row = 0; row < CY; ++row) {
        pass.WaitRow(row);
        pass.RowWritten(row);
    }
    return pass.Iterations();
}

// The picture of a scene, made once for the benchmarks that need it ready.
std::shared_ptr<const DeepPicture> Ready(const std::string& name)
{
    static std::map<std::string, std::shared_ptr<DeepPicture>> made;
    std::shared_ptr<DeepPicture>& p = made[name];
    if (!p) {
        const DeepScene s = LoadScene(name);
        p = std::make_shared<DeepPicture>();
        MakeDeepPicture(RegionOf(s), s.limit, true, nullptr, nullptr, nullptr, p.get());
    }
    return p;
}

void BM_DeepReference(benchmark::State& state, std::string name)
{
    const DeepScene s = LoadScene(name);
    const DeepRegion region = RegionOf(s);
    int64_t size = 0;
    long bits = 0;
    for (auto _ : state) {
        std::shared_ptr<ReferenceOrbit> orbit = DeepReference(region);
        orbit->Extend(DeepOrbitLength(s.limit), nullptr, nullptr);
        size = orbit->Size();
        bits = orbit->Bits();
    }
    state.counters["orbit"] = static_cast<double>(size);
    state.counters["bits"] = static_cast<double>(bits);
    // Seconds per step of the orbit.
    state.counters["per step"] = benchmark::Counter(
        static_cast<double>(size), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DeepTable(benchmark::State& state, std::string name)
{
    const DeepPicture& picture = *Ready(name);
    const DeepScene s = LoadScene(name);
    const FloatExp maxC = FeFromDouble(std::hypot(CX / 2 + 1, CY / 2 + 1)) * FloatExp{1.0, s.log2Spacing};
    int32_t levels = 0;
    for (auto _ : state) {
        if (picture.fWide) {
            BlaTable<FloatExp> table(*picture.orbit, maxC);
            levels = table.Levels();
        } else {
            BlaTable<double> table(*picture.orbit, maxC);
            levels = table.Levels();
        }
    }
    state.counters["levels"] = levels;
}

void BM_DeepPixels(benchmark::State& state, std::string name)
{
    const std::shared_ptr<const DeepPicture> picture = Ready(name);
    int64_t iterations = 0;
    for (auto _ : state)
        iterations = Pixels(picture);
    state.counters["iterations/s"] =
        benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DeepWhole(benchmark::State& state, std::string name)
{
    const DeepScene s = LoadScene(name);
    const DeepRegion region = RegionOf(s);
    for (auto _ : state) {
        auto picture = std::make_shared<DeepPicture>();
        MakeDeepPicture(region, s.limit, true, nullptr, nullptr, nullptr, picture.get());
        benchmark::DoNotOptimize(Pixels(picture));
    }
}

// The orbit's step alone at a given number of bits: e1086's centre at
// those bits, the first STEPS steps (the orbit's bits are reported, in
// case its error bound asked for more).
void BM_DeepReferenceStep(benchmark::State& state)
{
    constexpr int64_t STEPS = 20000;
    const DeepScene s = LoadScene("e1086");
    const auto bits = static_cast<mpfr_prec_t>(state.range(0));
    MpfrValue re(bits), im(bits);
    mpfr_set_str(re.get(), s.re.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(im.get(), s.im.c_str(), 10, MPFR_RNDN);
    long held = 0;
    for (auto _ : state) {
        ReferenceOrbit orbit(re.get(), im.get());
        orbit.Extend(STEPS, nullptr, nullptr);
        held = orbit.Bits();
    }
    state.counters["bits"] = static_cast<double>(held);
    state.counters["per step"] = benchmark::Counter(
        static_cast<double>(STEPS), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DeepReferenceStep)->Arg(400)->Arg(1100)->Arg(2000)->Arg(3700)->Unit(benchmark::kMillisecond)->UseRealTime();

#define DEEP_SCENE(NAME)                                                                                        \
    BENCHMARK_CAPTURE(BM_DeepReference, NAME, #NAME)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1); \
    BENCHMARK_CAPTURE(BM_DeepTable, NAME, #NAME)->Unit(benchmark::kMillisecond)->UseRealTime();                   \
    BENCHMARK_CAPTURE(BM_DeepPixels, NAME, #NAME)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);    \
    BENCHMARK_CAPTURE(BM_DeepWhole, NAME, #NAME)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)

DEEP_SCENE(e113);
DEEP_SCENE(e1000);
DEEP_SCENE(e1086);

// A band of whole rows about the middle of the picture on one thread, one
// pixel at a time (the scalar deep reference) or in the lanes, in runs of
// columns as the team hands them out (whole rows took the lanes 15 % more
// time at 1e-1086: the longer a run, the farther apart its lanes' pixels
// drift, and the less their orbits and table entries share the caches):
// the same pixels, the same counts.
constexpr int32_t BAND_ROWS = 8;
constexpr int32_t BAND_RUN = 256;

void BM_DeepBandScalar(benchmark::State& state, std::string name)
{
    const std::shared_ptr<const DeepPicture> p = Ready(name);
    const DeepPicture& picture = *p;
    int64_t iterations = 0;
    for (auto _ : state) {
        iterations = 0;
        for (int32_t j = CY / 2; j < CY / 2 + BAND_ROWS; ++j)
            for (int32_t i = 0; i < CX; ++i)
                iterations += std::max(DeepPictureCount(picture, i, j, nullptr), 0);
    }
    state.counters["iterations/s"] =
        benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DeepBandLanes(benchmark::State& state, std::string name)
{
    const std::shared_ptr<const DeepPicture> p = Ready(name);
    const DeepPicture& picture = *p;
    std::vector<int32_t> cols(CX), counts(CX);
    for (int32_t i = 0; i < CX; ++i)
        cols[static_cast<size_t>(i)] = i;
    int64_t iterations = 0;
    for (auto _ : state) {
        iterations = 0;
        for (int32_t j = CY / 2; j < CY / 2 + BAND_ROWS; ++j) {
            for (int32_t c0 = 0; c0 < CX; c0 += BAND_RUN)
                DeepRowCounts(picture, j, cols.data() + c0, std::min(BAND_RUN, CX - c0), counts.data() + c0, nullptr);
            for (const int32_t c : counts)
                iterations += std::max(c, 0);
        }
    }
    state.counters["iterations/s"] =
        benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsIterationInvariantRate);
}

// The lanes on the vectors of 256 bits (AVX2), where the processor has
// wider ones: whether the lanes of doubles win there too.
void BM_DeepBandLanesAvx2(benchmark::State& state, std::string name)
{
    if ((hwy::SupportedTargets() & HWY_AVX2) == 0) {
        state.SkipWithError("no AVX2");
        return;
    }
    hwy::SetSupportedTargetsForTest(HWY_AVX2);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
    BM_DeepBandLanes(state, std::move(name));
    hwy::SetSupportedTargetsForTest(0);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
}

// Doubles only: a few pixels at once in turns, in runs of columns as the
// team hands them out.
void BM_DeepBandTurns(benchmark::State& state, std::string name)
{
    const std::shared_ptr<const DeepPicture> p = Ready(name);
    const DeepPicture& picture = *p;
    if (picture.fWide) {
        state.SkipWithError("FloatExp pixels");
        return;
    }
    std::vector<int32_t> cols(CX), counts(CX);
    for (int32_t i = 0; i < CX; ++i)
        cols[static_cast<size_t>(i)] = i;
    int64_t iterations = 0;
    for (auto _ : state) {
        iterations = 0;
        for (int32_t j = CY / 2; j < CY / 2 + BAND_ROWS; ++j) {
            for (int32_t c0 = 0; c0 < CX; c0 += BAND_RUN)
                DeepPictureRowCounts(picture, j, cols.data() + c0, std::min(BAND_RUN, CX - c0), counts.data() + c0,
                                     nullptr);
            for (const int32_t c : counts)
                iterations += std::max(c, 0);
        }
    }
    state.counters["iterations/s"] =
        benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsIterationInvariantRate);
}
#define DEEP_BAND(NAME)                                                                                      \
    BENCHMARK_CAPTURE(BM_DeepBandScalar, NAME, #NAME)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1); \
    BENCHMARK_CAPTURE(BM_DeepBandLanes, NAME, #NAME)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1); \
    BENCHMARK_CAPTURE(BM_DeepBandLanesAvx2, NAME, #NAME)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1); \
    BENCHMARK_CAPTURE(BM_DeepBandTurns, NAME, #NAME)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)

DEEP_BAND(e113);
DEEP_BAND(e1000);
DEEP_BAND(e1086);

}  // namespace
