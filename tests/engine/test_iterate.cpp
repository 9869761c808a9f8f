// The classification of points: the named points, the limit rules, and the
// count against a plain step-by-step orbit.
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "engine/iterate.h"

namespace {

struct PointCase {
    const char* what;
    double x, y;
    int32_t limit;
    int32_t expected;  // POINT_INSIDE or the count
};

class NamedPoints : public testing::TestWithParam<PointCase> {};

TEST_P(NamedPoints, GiveTheirCountOrInside)
{
    const PointCase& c = GetParam();
    EXPECT_EQ(IteratePoint(c.x, c.y, c.limit), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NamedPoints,
    testing::Values(PointCase{"0.3 leaves at step 12", 0.3, 0, 100, 12},
                    PointCase{"0.3 with limit 20: not seen", 0.3, 0, 20, 20},
                    PointCase{"3 leaves at once, limit 11", 3, 0, 11, 1},
                    PointCase{"3 leaves at once, limit 100000", 3, 0, 100000, 1},
                    PointCase{"-2: |z1|^2 = 4 counts as escaped", -2, 0, 100, 1},
                    PointCase{"0: cardioid", 0, 0, 100, POINT_INSIDE},
                    PointCase{"-1: bulb", -1, 0, 100, POINT_INSIDE},
                    PointCase{"-0.75 passes neither test", -0.75, 0, 100, 100},
                    PointCase{"0.25 passes neither test", 0.25, 0, 100, 100},
                    PointCase{"limit 10: first block is the last", 3, 0, 10, 10},
                    PointCase{"limit 13: blocks end at 20", 0.3, 0, 13, 20},
                    PointCase{"limit 15: count 1 still seen", 3, 0, 15, 1},
                    PointCase{"negative limit: no step", 3, 0, -5, 0},
                    PointCase{"limit 0: no step", 3, 0, 0, 0},
                    PointCase{"NaN x takes the 0.4 threshold and escapes", std::nan(""), 0, 100, 1},
                    PointCase{"overflow to infinity escapes", 1e200, 1e200, 100, 1},
                    PointCase{"0.3 leaves at step 12 under the largest limit", 0.3, 0, INT32_MAX, 12},
                    PointCase{"3 leaves at once past the last whole block", 3, 0, 2147483641, 1},
                    PointCase{"the smallest limit: no step", 3, 0, INT32_MIN, 0}),
    [](const auto& tpi) { return "case" + std::to_string(tpi.index); });

// The count of a point that is not seen to escape, also where the block end
// after the limit passes INT32_MAX (a file or --limit can carry any limit).
TEST(IteratePoint, NoEscapeCountIsTheBlockEndAtOrAboveTheLimit)
{
    struct {
        int32_t limit, count;
    } const table[] = {{1, 10},
                       {10, 10},
                       {11, 20},
                       {100, 100},
                       {2147483630, 2147483630},
                       {2147483631, 2147483640},
                       {2147483640, 2147483640},
                       {2147483641, INT32_MAX},
                       {INT32_MAX, INT32_MAX},
                       {0, 0},
                       {-5, 0},
                       {INT32_MIN, 0}};
    for (const auto& t : table) {
        EXPECT_EQ(NoEscapeCount(t.limit), t.count) << t.limit;
        if (t.limit > 0) {
            EXPECT_GE(NoEscapeCount(t.limit), t.limit) << "at or above the limit: not escaped";
        }
    }
}

// The escape count straight from the definition: the smallest m >= 1 with
// |z_m|^2 >= 4, or 0 when there is none within maxSteps.
int32_t PlainEscape(double x, double y, int32_t maxSteps)
{
    double a = 0, b = 0;
    for (int32_t m = 1; m <= maxSteps; ++m) {
        const double a2 = a * a, b2 = b * b;
        b = 2 * a * b + y;
        a = a2 - b2 + x;
        if (!(a * a + b * b < 4.0))
            return m;
    }
    return 0;
}

// For random points: an escape at step m is seen exactly when m is at most
// the last block start below the limit; later or no escape gives a multiple
// of ten at or above the limit.
TEST(IteratePoint, AgreesWithThePlainOrbitForEveryLimitRule)
{
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> re(-2.3, 0.8), im(-1.3, 1.3);
    for (int32_t limit : {10, 13, 20, 95, 100, 1000}) {
        const int32_t lastSeen = 10 * ((limit + 9) / 10) - 10;
        for (int i = 0; i < 4000; ++i) {
            const double x = re(rng), y = im(rng);
            const int32_t r = IteratePoint(x, y, limit);
            if (r == POINT_INSIDE)
                continue;
            const int32_t m = PlainEscape(x, y, 10 * ((limit + 9) / 10));
            if (m != 0 && m <= lastSeen) {
                ASSERT_EQ(r, m) << "c = " << x << " + " << y << "i, limit " << limit;
            } else {
                ASSERT_GE(r, limit) << "c = " << x << " + " << y << "i, limit " << limit;
                ASSERT_EQ(r % 10, 0);
            }
        }
    }
}

TEST(IteratePoint, InsideTestsOnlyCoverPointsThatNeverEscape)
{
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> re(-1.3, 0.5), im(-0.8, 0.8);
    for (int i = 0; i < 3000; ++i) {
        const double x = re(rng), y = im(rng);
        if (IteratePoint(x, y, 100) == POINT_INSIDE) {
            ASSERT_EQ(PlainEscape(x, y, 2000), 0) << "c = " << x << " + " << y << "i";
        }
    }
}

// |z|^2 at the escape is the plain orbit's at its escape step, for every
// escape that IteratePointSmooth counts; every other answer carries 0.
TEST(IteratePointSmooth, GivesTheCountAndTheEscapeStepsSquaredModulus)
{
    std::mt19937_64 rng(4242);
    std::uniform_real_distribution<double> re(-2.3, 0.8), im(-1.3, 1.3);
    int cEscapes = 0;
    for (int i = 0; i < 3000; ++i) {
        const double x = re(rng), y = im(rng);
        double r2 = -1;
        const int32_t n = IteratePointSmooth(x, y, 200, &r2);
        ASSERT_EQ(n, IteratePoint(x, y, 200));
        if (n == POINT_INSIDE || n >= 200) {
            ASSERT_EQ(r2, 0.0);
            continue;
        }
        double a = 0, b = 0;
        for (int32_t m = 1; m <= n; ++m) {
            const double a2 = a * a, b2 = b * b;
            b = 2 * a * b + y;
            a = a2 - b2 + x;
        }
        ASSERT_EQ(r2, a * a + b * b) << "c = " << x << " + " << y << "i, count " << n;
        ASSERT_GE(r2, 4.0);
        ++cEscapes;
    }
    EXPECT_GT(cEscapes, 1000);
}

// The continuous count: n + 1 at the circle, n at |z| = 4, and across the
// edge between two bands it moves by far less than the count's one. On the
// real axis beyond 1/4 the bands lie close together towards the cusp.
TEST(ContinuousCount, JoinsTheBands)
{
    EXPECT_EQ(ContinuousCount(7, 4.0), 8.0);
    EXPECT_EQ(ContinuousCount(7, 16.0), 7.0);
    EXPECT_EQ(ContinuousCount(1, 1e300), 0.0) << "far beyond the circle: held at 0";
    EXPECT_EQ(ContinuousCount(3, std::numeric_limits<double>::infinity()), 3.0);
    EXPECT_EQ(ContinuousCount(3, std::nan("")), 3.0);
    int cEdges = 0;
    double muBefore = 0;
    int32_t nBefore = 0;
    for (int i = 0; i <= 20000; ++i) {
        const double x = 0.26 + 0.24 * i / 20000;
        double r2 = 0;
        const int32_t n = IteratePointSmooth(x, 0, 1000, &r2);
        ASSERT_LT(n, 1000);
        const double mu = ContinuousCount(n, r2);
        EXPECT_LE(mu, n + 1.0);
        EXPECT_GE(mu, n - 1.0);
        if (i > 0 && n != nBefore) {
            ++cEdges;
            EXPECT_LT(std::fabs(mu - muBefore), 0.15) << "x " << x << ": count " << nBefore << " to " << n;
        }
        muBefore = mu;
        nBefore = n;
    }
    EXPECT_GT(cEdges, 20);
}

}  // namespace
