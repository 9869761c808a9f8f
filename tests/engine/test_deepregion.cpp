// The deep region: which path a region of doubles takes, the bits its
// centre carries, its points as doubles, and broken centre strings.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/deepregion.h"

namespace {

struct RuleCase {
    const char* what;
    double largest;  // the largest coordinate in size
    double threshold;  // 2^10 ulp of it
};

// Regions [largest - 0.25, largest] x [0, spacing * 1024] of 1024 x 1024
// pixels, whose spacing is the rows' (the columns' is far wider), at the
// threshold and one double below it; also with the largest coordinate
// negative, and as the imaginary part.
TEST(RegionIsShallow, SpacingOfTenBitsAboveTheLargestCoordinatesUlp)
{
    const RuleCase table[] = {
        {"0.5, ulp 2^-53", 0.5, 0x1p-43},
        {"just below 0.5, ulp 2^-54", 0.5 - 0x1p-30, 0x1p-44},
        {"1, ulp 2^-52", 1.0, 0x1p-42},
        {"just below 1, ulp 2^-53", 1.0 - 0x1p-30, 0x1p-43},
        {"just above 1, ulp 2^-52", 1.0 + 0x1p-30, 0x1p-42},
        {"2, ulp 2^-51", 2.0, 0x1p-41},
        {"just below 2, ulp 2^-52", 2.0 - 0x1p-30, 0x1p-42},
        {"1.75, ulp 2^-52", 1.75, 0x1p-42},
    };
    const int32_t n = 1024;
    for (const RuleCase& c : table) {
        const double below = std::nextafter(c.threshold, 0.0);
        for (const double sign : {1.0, -1.0}) {
            const double outer = sign * c.largest, inner = sign * (c.largest - 0.25);
            const double lo = std::min(outer, inner), hi = std::max(outer, inner);
            EXPECT_TRUE(RegionIsShallow(lo, hi, 0, c.threshold * n, n, n)) << c.what << " sign " << sign;
            EXPECT_FALSE(RegionIsShallow(lo, hi, 0, below * n, n, n)) << c.what << " sign " << sign;
            // The same with the coordinates' roles swapped.
            EXPECT_TRUE(RegionIsShallow(0, c.threshold * n, lo, hi, n, n)) << c.what << " sign " << sign << " (im)";
            EXPECT_FALSE(RegionIsShallow(0, below * n, lo, hi, n, n)) << c.what << " sign " << sign << " (im)";
        }
    }
}

TEST(RegionIsShallow, TodaysRegionsStayShallow)
{
    EXPECT_TRUE(RegionIsShallow(-2.0, 0.5, -1.25, 1.25, 1920, 1080)) << "the default view";
    EXPECT_TRUE(RegionIsShallow(-0.7500005, -0.7499995, 0.0010, 0.00100028125, 1920, 1080));
    EXPECT_TRUE(RegionIsShallow(1e300, 1.1e300, 0, 1e299, 100, 100)) << "a wide region far out";
    EXPECT_TRUE(RegionIsShallow(-INFINITY, 0, 0, 1, 10, 10)) << "not finite: today's path";
    EXPECT_FALSE(RegionIsShallow(-1.5, -1.5 + 1e-12, 0, 1e-12, 1920, 1920)) << "1e-15 a pixel at 1.5";
}

TEST(DeepBits, EightyBitsBelowThePixelSpacing)
{
    struct {
        FloatExp spacing;
        long bits;
    } const table[] = {
        {{1.0, -386}, 466},   {{1.5, -387}, 467},   {{1.999, -387}, 467},
        {{1.0, -3616}, 3696}, {{1.0, 0}, 80}, {{1.25, 10}, 70}, {{1.25, 20}, 64},
    };
    for (const auto& t : table)
        EXPECT_EQ(DeepBits(t.spacing), t.bits) << t.spacing.m << " 2^" << t.spacing.e;
}

TEST(SetDeepRegion, BrokenCentresAndSizesAreRefusedAndLeaveTheRegion)
{
    DeepRegion region;
    ASSERT_TRUE(SetDeepRegion(&region, "-1.25", "0.5", FloatExp{1.0, -200}, 64, 48));
    EXPECT_EQ(mpfr_get_prec(region.re.get()), 280);
    struct {
        const char *re, *im;
        FloatExp spacing;
        int32_t cx, cy;
    } const broken[] = {
        {"", "0", {1.0, -200}, 64, 48},       {"abc", "0", {1.0, -200}, 64, 48},
        {"1.5x", "0", {1.0, -200}, 64, 48},   {"0", "1e", {1.0, -200}, 64, 48},
        {"nan", "0", {1.0, -200}, 64, 48},    {"0", "inf", {1.0, -200}, 64, 48},
        {"1", "0", {0.0, FLOATEXP_ZERO_EXP}, 64, 48}, {"1", "0", {-1.0, -200}, 64, 48},
        {"1", "0", {1.0, -200}, 0, 48},       {"1", "0", {1.0, -200}, 64, -1},
    };
    for (const auto& b : broken) {
        EXPECT_FALSE(SetDeepRegion(&region, b.re, b.im, b.spacing, b.cx, b.cy)) << b.re << ", " << b.im;
        EXPECT_EQ(mpfr_get_d(region.re.get(), MPFR_RNDN), -1.25);
        EXPECT_EQ(region.cx, 64);
    }
}

// A point's double is its exact value's one rounding: a centre exactly
// between two doubles goes to the side its offset points to, however far
// below the centre's last double the offset lies.
TEST(DeepPointDouble, RoundsTheExactSumOnce)
{
    MpfrValue mid(300);
    mpfr_set_str(mid.get(), "0x1.00000000000008p0", 0, MPFR_RNDN);  // 1 + 2^-53
    EXPECT_EQ(DeepPointDouble(mid.get(), FloatExp{1.0, -250}), 1.0 + 0x1p-52);
    EXPECT_EQ(DeepPointDouble(mid.get(), FloatExp{-1.0, -250}), 1.0);
    EXPECT_EQ(DeepPointDouble(mid.get(), FloatExp{0.0, FLOATEXP_ZERO_EXP}), 1.0) << "ties to even";
    EXPECT_EQ(DeepPointDouble(mid.get(), FloatExp{1.0, -5000}), 1.0 + 0x1p-52) << "far below the centre's bits";

    DeepRegion region;
    ASSERT_TRUE(SetDeepRegion(&region, "0", "-0.5", FloatExp{1.0, -1070}, 4, 2));
    std::vector<FloatExp> offsets;
    std::vector<double> xs, ys;
    DeepColumns(region, &offsets, &xs);
    ASSERT_EQ(xs.size(), 4u);
    EXPECT_EQ(offsets[0].m, -1.0);
    EXPECT_EQ(offsets[0].e, -1069) << "column 0 lies 2 pixels left of the centre";
    EXPECT_EQ(offsets[2].m, 0.0);
    EXPECT_EQ(xs[3], 0x1p-1070) << "a subnormal double";
    DeepRows(region, &offsets, &ys);
    EXPECT_EQ(ys[0], -0.5);
}

}  // namespace
