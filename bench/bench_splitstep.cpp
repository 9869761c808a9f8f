// The reference orbit's step (engine/referenceorbit.cpp's MPFR operations,
// in its order) on e1086's centre at a few widths, on one thread and with
// its three products (two squares and one product, independent of each
// other) at once on a spin team of three threads. Each product is the same
// correctly rounded MPFR operation on the same operands wherever it runs,
// so both give the same orbit, which the benchmark checks.
#include <benchmark/benchmark.h>

#include <mpfr.h>

#include <fstream>
#include <string>

#include "engine/mpfrvalue.h"
#include "spinteam.h"

namespace {

struct StepValues {
    MpfrValue cr, ci, x, y, x2, y2, xy;
    explicit StepValues(mpfr_prec_t bits) : cr(bits), ci(bits), x(bits), y(bits), x2(bits), y2(bits), xy(bits) {}

    void Product(int part)
    {
        if (part == 0)
            mpfr_sqr(x2.get(), x.get(), MPFR_RNDN);
        else if (part == 1)
            mpfr_sqr(y2.get(), y.get(), MPFR_RNDN);
        else
            mpfr_mul(xy.get(), x.get(), y.get(), MPFR_RNDN);
    }
    void Sums()
    {
        mpfr_sub(x.get(), x2.get(), y2.get(), MPFR_RNDN);
        mpfr_add(x.get(), x.get(), cr.get(), MPFR_RNDN);
        mpfr_mul_2ui(xy.get(), xy.get(), 1, MPFR_RNDN);
        mpfr_add(y.get(), xy.get(), ci.get(), MPFR_RNDN);
    }
};

// e1086's centre (re=, im= of its location file).
void LoadCentre(StepValues* pValues)
{
    std::ifstream in(std::string(ZENTOLO_DEEP_DIR) + "/e1086.loc");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("re=", 0) == 0)
            mpfr_set_str(pValues->cr.get(), line.c_str() + 3, 10, MPFR_RNDN);
        else if (line.rfind("im=", 0) == 0)
            mpfr_set_str(pValues->ci.get(), line.c_str() + 3, 10, MPFR_RNDN);
    }
}

constexpr int64_t STEPS = 20000;

// state.range(0): the bits; state.range(1): 0 one thread, 1 the team.
void BM_DeepStepSplit(benchmark::State& state)
{
    const auto bits = static_cast<mpfr_prec_t>(state.range(0));
    const bool fSplit = state.range(1) != 0;
    StepValues v(bits), serial(bits);
    LoadCentre(&v);
    LoadCentre(&serial);
    for (int64_t n = 0; n < STEPS; ++n) {
        for (int part = 0; part < 3; ++part)
            serial.Product(part);
        serial.Sums();
    }
    const auto product = [](void* pValues, int part) { static_cast<StepValues*>(pValues)->Product(part); };
    for (auto _ : state) {
        mpfr_set_zero(v.x.get(), 1);
        mpfr_set_zero(v.y.get(), 1);
        if (fSplit) {
            SpinTeam team(2, product, &v);
            for (int64_t n = 0; n < STEPS; ++n) {
                team.Round();
                v.Sums();
            }
        } else {
            for (int64_t n = 0; n < STEPS; ++n) {
                for (int part = 0; part < 3; ++part)
                    v.Product(part);
                v.Sums();
            }
        }
    }
    if (!mpfr_equal_p(v.x.get(), serial.x.get()) || !mpfr_equal_p(v.y.get(), serial.y.get()))
        state.SkipWithError("the orbits differ");
    state.counters["per step"] = benchmark::Counter(
        static_cast<double>(STEPS), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DeepStepSplit)
    ->ArgsProduct({{1100, 2000, 3700, 7400}, {0, 1}})
    ->ArgNames({"bits", "team"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
