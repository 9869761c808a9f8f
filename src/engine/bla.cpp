// The table is built in FloatExp whatever the pixels' type, so that no
// product of many steps overflows while it is merged; a double table
// takes the values that fit (a run whose A or B does not is never valid).
#include "engine/bla.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "engine/referenceorbit.h"

namespace {

// Builds a table of merged linear steps from a reference orbit. The constructor merges single
// steps into runs of two, then merges neighbours level by level until one run is left, copying
// each level into m_entries and its end into m_starts. Runs keep the plain radius r, which merging
// needs, while entries store its square. Doubles get a last pass that lays the longer runs' radii
// side by side; a stop request returns before it.
struct Run {
    FloatExp ar, ai, br, bi, r;
};

// Halving needs an even exponent, so an odd one lends a factor of 2 to the mantissa: 1.5 * 2^5
// becomes 3 * 2^4, with root sqrt(3) * 2^2.
FloatExp Sqrt(FloatExp a)
{
    if (a.m <= 0)
        return FloatExp{0.0, FLOATEXP_ZERO_EXP};
    const bool fOdd = (a.e & 1) != 0;
    return FeNormalise(std::sqrt(fOdd ? 2 * a.m : a.m), (fOdd ? a.e - 1 : a.e) / 2);
}

FloatExp Abs(FloatExp re, FloatExp im)
{
    return Sqrt(re * re + im * im);
}

FloatExp Quotient(FloatExp a, FloatExp b)
{
    return FeNormalise(a.m / b.m, a.e - b.e);
}

// x is the earlier run, y the one after it. With y.r = 10, |B_x| maxC = 2 and |A_x| = 4, z may be
// at most (10 - 2) / 4 = 2 for y to hold after x.
Run Merge(const Run& x, const Run& y, FloatExp maxC)
{
    Run z;
    z.ar = y.ar * x.ar - y.ai * x.ai;
    z.ai = y.ar * x.ai + y.ai * x.ar;
    z.br = (y.ar * x.br - y.ai * x.bi) + y.br;
    z.bi = (y.ar * x.bi + y.ai * x.br) + y.bi;
    const FloatExp absAx = Abs(x.ar, x.ai);
    const FloatExp ry = y.r - Abs(x.br, x.bi) * maxC;
    if (!(FloatExp{0.0, FLOATEXP_ZERO_EXP} < ry) || absAx.m == 0) {
        z.r = FloatExp{0.0, FLOATEXP_ZERO_EXP};
    } else {
        const FloatExp r = Quotient(ry, absAx);
        z.r = r < x.r ? r : x.r;
    }
    return z;
}

template <typename T>
T As(FloatExp a);
template <>
double As<double>(FloatExp a)
{
    return FeToDouble(a);
}
template <>
FloatExp As<FloatExp>(FloatExp a)
{
    return a;
}

template <typename T>
BlaEntry<T> Entry(const Run& run)
{
    BlaEntry<T> e{As<T>(run.ar), As<T>(run.ai), As<T>(run.br), As<T>(run.bi), As<T>(run.r * run.r)};
    if constexpr (std::is_same_v<T, double>) {
        // A radius of 0 fails every |z|^2 < r2 test, so the overflowed coefficients are never
        // used.
        if (!std::isfinite(e.ar) || !std::isfinite(e.ai) || !std::isfinite(e.br) || !std::isfinite(e.bi))
            e.r2 = 0;
    }
    return e;
}

}  // namespace

template <typename T>
BlaTable<T>::BlaTable(const ReferenceOrbit& orbit, FloatExp maxC, int epsLog2, bool (*pfnStop)(void* pCtx),
                      void* pCtx)
{
    int64_t cRuns = 0;
    const auto stop = [&] {
        if (pfnStop && ++cRuns % BLA_POLL_RUNS == 0 && pfnStop(pCtx))
            m_fStopped = true;
        return m_fStopped;
    };
    const int64_t last = orbit.Size() - 1;
    const FloatExp eps{1.0, epsLog2};
    const bool fWide = !orbit.Wide().empty();
    const auto z = [&](int64_t m, int part) {
        if (fWide)
            return orbit.Wide()[static_cast<size_t>(2 * m + part)];
        return FeFromDouble(orbit.Points()[2 * m + part]);
    };
    // Single steps from Z_1 .. Z_{last - 1}, merged in pairs as they come.
    std::vector<Run> runs;
    runs.reserve(static_cast<size_t>(std::max<int64_t>(last / 2, 0)));
    const auto single = [&](int64_t m) {
        const FloatExp zr = z(m, 0), zi = z(m, 1);
        return Run{FeTimesPow2(zr, 1), FeTimesPow2(zi, 1), FloatExp{1.0, 0}, FloatExp{0.0, FLOATEXP_ZERO_EXP},
                   eps * Abs(zr, zi)};
    };
    // A run of two from m ends at m + 2, which the orbit must hold.
    for (int64_t m = 1; m + 2 <= last; m += 2) {
        // m stays odd, so entry i starts at 2 i + 1. With last = 10 the runs start at 1, 3, 5 and
        // 7.
        runs.push_back(Merge(single(m), single(m + 1), maxC));
        if (stop())
            return;
    }
    m_entries.reserve(2 * runs.size());
    while (!runs.empty()) {
        std::transform(runs.begin(), runs.end(), std::back_inserter(m_entries), Entry<T>);
        m_starts.push_back(m_entries.size());
        if (runs.size() < 2)
            break;
        // An odd run at the end has no partner and stays in its own level only: 5 runs give 2,
        // then 1.
        std::vector<Run> next(runs.size() / 2);
        for (size_t i = 0; i < next.size(); ++i) {
            next[i] = Merge(runs[2 * i], runs[2 * i + 1], maxC);
            if (stop())
                return;
        }
        runs.swap(next);
    }
    MakeLongerRows();
}

template <typename T>
void BlaTable<T>::MakeLongerRows()
{
    if constexpr (std::is_same_v<T, double>) {
        const int32_t levels = Levels();
        // Without levels m_starts holds just its 0, and Level(1) would read past it.
        const int64_t first = levels >= 1 ? static_cast<int64_t>(Level(1).size()) : 0;
        for (int64_t s = 0; s < first; s += 2) {
            for (int32_t k = 2; k < 2 + BlaLongerRuns(levels, s); ++k) {
                const auto ix = static_cast<size_t>(s >> (k - 1));
                const std::span<const BlaEntry<T>> level = Level(k);
                // A missing run still takes a slot, since BlaLongerRow computes where rows begin.
                // With levels of 7, 3 and 1 entries, s = 4 stores level 2's entry 2, then 0 for
                // level 3.
                m_longerR2.push_back(ix < level.size() ? level[ix].r2 : 0.0);
            }
        }
        // Room for a whole vector read from the last row on.
        m_longerR2.resize(m_longerR2.size() + LONGER_ROW_SLACK, 0.0);
    }
}

template class BlaTable<double>;
template class BlaTable<FloatExp>;
