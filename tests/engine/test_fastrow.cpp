// The fast path against the reference, pixel for pixel: every count, and
// every escape's |z|^2 and continuous count bit for bit.
#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include "engine/fastrow.h"
#include "engine/iterate.h"

namespace {

// The x of each column by repeated addition, as the calculation loop makes it.
std::vector<double> RowXs(double reLeft, double dx, int count)
{
    std::vector<double> xs(static_cast<size_t>(count));
    double x = reLeft;
    for (double& v : xs) {
        v = x;
        x += dx;
    }
    return xs;
}

// Runs the body once for each lane width this processor has (SSE2 up to
// AVX2 or AVX-512), then goes back to the best one.
template <class Body>
void ForEachLaneWidth(Body body)
{
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        hwy::GetChosenTarget().Update(hwy::SupportedTargets());
        SCOPED_TRACE(hwy::TargetName(target));
        body();
    }
    hwy::SetSupportedTargetsForTest(0);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
}

// The reference's count and |z|^2 at the escape of each point of a row.
struct Reference {
    std::vector<int32_t> counts;
    std::vector<double> r2s;
};
Reference ReferenceRow(const std::vector<double>& xs, double y, int32_t limit)
{
    Reference r;
    for (double x : xs) {
        double r2 = -1;
        r.counts.push_back(IteratePointSmooth(x, y, limit, &r2));
        r.r2s.push_back(r2);
    }
    return r;
}

// The fast path's row against the reference's: the count, IteratePoint's
// count, and for an escape |z|^2 and the continuous count, bit for bit.
// Returns how many escapes it compared.
int ExpectRowAsTheReference(const std::vector<double>& xs, double y, int32_t limit, const Reference& ref)
{
    const auto cx = static_cast<int32_t>(xs.size());
    std::vector<int32_t> fast(xs.size(), -7);
    std::vector<double> r2s(xs.size(), -1.0);
    IterateRowFast(xs.data(), y, limit, cx, fast.data(), r2s.data());
    int cEscapes = 0;
    for (int32_t i = 0; i < cx; ++i) {
        EXPECT_EQ(ref.counts[i], IteratePoint(xs[i], y, limit)) << "the plain reference, x " << xs[i];
        if (fast[i] != ref.counts[i] || std::bit_cast<uint64_t>(r2s[i]) != std::bit_cast<uint64_t>(ref.r2s[i])) {
            ADD_FAILURE() << "x " << xs[i] << " y " << y << " limit " << limit << ": count " << fast[i] << " |z|^2 "
                          << r2s[i] << ", reference " << ref.counts[i] << " " << ref.r2s[i];
            return cEscapes;
        }
        if (ref.counts[i] != POINT_INSIDE && ref.counts[i] < limit) {
            ++cEscapes;
            const double mu = ContinuousCount(fast[i], r2s[i]), muRef = ContinuousCount(ref.counts[i], ref.r2s[i]);
            EXPECT_EQ(std::bit_cast<uint64_t>(mu), std::bit_cast<uint64_t>(muRef));
        }
    }
    return cEscapes;
}

TEST(FastRow, EqualsTheReferenceOnRandomRegionsAndLimits)
{
    ForEachLaneWidth([] {
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> centre(-1.8, 0.5), size(1e-9, 3.0);
        for (int region = 0; region < 60; ++region) {
            const double reLeft = centre(rng), width = size(rng), imBottom = centre(rng) * 0.7;
            for (int32_t limit : {-3, 0, 1, 10, 13, 100, 1000}) {
                const int cx = 1 + static_cast<int>(rng() % 97);
                const std::vector<double> xs = RowXs(reLeft, width / cx, cx);
                for (int row = 0; row < 6; ++row) {
                    const double y = imBottom + row * width / 6;
                    std::vector<int32_t> fast(static_cast<size_t>(cx), -7);
                    IterateRowFast(xs.data(), y, limit, cx, fast.data());
                    for (int i = 0; i < cx; ++i)
                        ASSERT_EQ(fast[i], IteratePoint(xs[i], y, limit))
                            << "x " << xs[i] << " y " << y << " limit " << limit;
                    ExpectRowAsTheReference(xs, y, limit, ReferenceRow(xs, y, limit));
                    if (HasFailure())
                        return;
                }
            }
        }
    });
}

// Points inside the set beyond the cardioid and bulb tests: the periodic
// orbit shortcut gives the count the full loop reaches.
TEST(FastRow, ThePeriodicShortcutChangesNoCount)
{
    const std::vector<double> xs = RowXs(-0.1525, 0.06 / 40, 40);
    for (double y : {0.7149, 0.7449, 0.7749}) {
        std::vector<int32_t> fast(40);
        IterateRowFast(xs.data(), y, 100000, 40, fast.data());
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(fast[i], IteratePoint(xs[i], y, 100000)) << xs[i] << "," << y;
    }
}

// Limits whose last block ends beyond INT32_MAX, or just below it. The row
// crosses the period-3 component near -1.7548 (whose orbits the periodic
// shortcut catches) and the escaping points above it; the reference takes
// as many steps as the limit for a point that never escapes, so it is asked
// only about the points that escape well within 100000 steps, whose count
// no larger limit changes.
TEST(FastRow, EqualsTheReferenceAtLimitsNearTheTop)
{
    ForEachLaneWidth([] {
        const int cx = 24;
        const std::vector<double> xs = RowXs(-1.7552, 0.0008 / cx, cx);
        for (int32_t limit : {2147483630, 2147483639, 2147483640, 2147483641, 2147483646, INT32_MAX}) {
            int cEscaped = 0, cInside = 0;
            for (double y : {-0.0004, 0.0, 0.02, 0.04}) {
                std::vector<int32_t> fast(static_cast<size_t>(cx), -7);
                IterateRowFast(xs.data(), y, limit, cx, fast.data());
                for (int i = 0; i < cx; ++i) {
                    const int32_t early = IteratePoint(xs[i], y, 100000);
                    if (early < 99990) {
                        ++cEscaped;
                        ASSERT_EQ(fast[i], IteratePoint(xs[i], y, limit)) << xs[i] << "," << y << " limit " << limit;
                    } else {
                        ++cInside;
                        ASSERT_EQ(fast[i], NoEscapeCount(limit)) << xs[i] << "," << y << " limit " << limit;
                    }
                }
            }
            EXPECT_GT(cEscaped, 0);
            EXPECT_GT(cInside, 0);
        }
    });
}

// Deep zooms, where every rounding shows: whole pictures, every count,
// every escape's |z|^2 and continuous count equal, in every lane width.
TEST(FastRow, EqualsTheReferenceOnTheBenchmarkScenes)
{
    struct Scene {
        double reCentre, imCentre, width;
        int32_t limit;
    } const scenes[] = {{-0.5, 0, 3.5, 1000}, {-0.5, 0, 3.5, 10000}, {-0.743643887, 0.131825904, 1e-4, 10000}};
    for (const Scene& s : scenes) {
        const int cx = 192, cy = 108;
        const double height = s.width * cy / cx;
        const std::vector<double> xs = RowXs(s.reCentre - s.width / 2, s.width / cx, cx);
        std::vector<double> ys;
        std::vector<Reference> refs;
        for (int row = 0; row < cy; ++row) {
            ys.push_back((height * row) / cy + s.imCentre - height / 2);
            refs.push_back(ReferenceRow(xs, ys.back(), s.limit));
        }
        ForEachLaneWidth([&] {
            int cEscapes = 0;
            for (int row = 0; row < cy && !HasFailure(); ++row)
                cEscapes += ExpectRowAsTheReference(xs, ys[row], s.limit, refs[row]);
            EXPECT_GT(cEscapes, cx * cy / 4);
        });
    }
}

// Points on both sides of the cardioid's and the bulb's edges, by their
// cycle's multiplier: those the interior test takes get exactly the
// loop's count at every limit, it takes every point well inside and none
// on the edge or outside, its form on vectors takes the same points, and
// the fast path agrees with the reference.
TEST(FastRow, APointAttractedByACycleGetsTheLoopsCount)
{
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> size(0.99, 1.01), angle(-3.14159265358979, 3.14159265358979);
    int cAttracted = 0;
    for (int i = 0; i < 600; ++i) {
        const std::complex<double> mult = std::polar(size(rng), angle(rng));
        // The cardioid's fixed point, or the bulb's cycle of two.
        const std::complex<double> c = i % 2 == 0 ? mult / 2.0 - mult * mult / 4.0 : -1.0 + mult / 4.0;
        const double x = c.real(), y = c.imag();
        const bool fAttracted = AttractedByTest(x, y);
        // Near -0.75 a point outside one lies in the other.
        const double smallest = std::min(std::abs(1.0 - std::sqrt(1.0 - 4.0 * c)), std::abs(4.0 * (c + 1.0)));
        if (smallest >= 1) {
            ASSERT_FALSE(fAttracted) << x << "," << y << " multiplier " << smallest;
        } else if (smallest <= 0.998) {
            ASSERT_TRUE(fAttracted) << x << "," << y << " multiplier " << smallest;
        }
        cAttracted += fAttracted ? 1 : 0;
        // Near the edges no orbit leaves within the first blocks.
        int32_t trivial = -7, first = -7, goesOn = -1, blockEnd = 0;
        double a = 0, b = 0;
        const bool fTrivial = TrivialCount(x, y, 1000, &trivial);
        ASSERT_EQ(FirstBlocks(&x, y, 1000, 1, &first, nullptr, &goesOn, &a, &b, &blockEnd), fTrivial ? 0 : 1)
            << x << "," << y;
        if (fTrivial) {
            ASSERT_EQ(first, trivial) << x << "," << y;
        }
        for (int32_t limit : {1, 10, 1000, 20000}) {
            const int32_t reference = IteratePoint(x, y, limit);
            if (fAttracted && reference != POINT_INSIDE) {
                ASSERT_EQ(reference, NoEscapeCount(limit)) << x << "," << y << " limit " << limit;
            }
            int32_t fast = -7;
            IterateRowFast(&x, y, limit, 1, &fast);
            ASSERT_EQ(fast, reference) << x << "," << y << " limit " << limit;
        }
    }
    EXPECT_GT(cAttracted, 200);
}

// Rows through the narrow passages at the cardioid's cusp and between the
// cardioid and the period-2 bulb, where an orbit crawls for thousands of
// steps, each block moving it very little, before it escapes or settles:
// whole rows, so that their points go through the lanes in groups and none
// is taken for periodic before it is bit for bit.
TEST(FastRow, SlowOrbitsNearTheEdgesAreCountedAsTheReferenceCounts)
{
    const struct {
        double reLeft, dx, y;
    } rows[] = {
        {0.25 - 32e-6, 1e-6, 0.0},      // across the cusp, on the axis
        {0.25 - 32e-6, 1e-6, 1e-6},     // and just above it
        {-0.75 - 32e-7, 1e-7, 2e-5},    // above the neck
        {-0.75 - 32e-7, 1e-7, -3e-4},   // below it
    };
    ForEachLaneWidth([&] {
        for (const auto& row : rows) {
            const std::vector<double> xs = RowXs(row.reLeft, row.dx, 64);
            for (int32_t limit : {1000, 20000}) {
                const Reference ref = ReferenceRow(xs, row.y, limit);
                std::vector<int32_t> fast(xs.size(), -7);
                IterateRowFast(xs.data(), row.y, limit, static_cast<int32_t>(xs.size()), fast.data());
                ASSERT_EQ(fast, ref.counts) << "row at y " << row.y << ", limit " << limit;
            }
        }
    });
}

}  // namespace
