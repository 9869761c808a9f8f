// The scalar deep reference against a brute force in MPFR, pixel by pixel,
// at locations deep enough for the deep path and shallow enough for the
// brute force to be quick; with doubles and FloatExp for the differences,
// and with the approximation table.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/deeppicture.h"
#include "engine/deepstep.h"
#include "engine/iterate.h"
#include "engine/pixelstate.h"
#include "engine/rowteam.h"

namespace {

// The count of c straight from its definition, in MPFR at bits bits: the
// first step k with |z_k|^2 >= 4 when its block of ten ends below the
// limit, else the count of no escape; POINT_INSIDE by the cardioid and
// bulb tests on c rounded to doubles.
int32_t BruteCount(mpfr_srcptr cr, mpfr_srcptr ci, long bits, int32_t limit)
{
    if (InsideByTest(mpfr_get_d(cr, MPFR_RNDN), mpfr_get_d(ci, MPFR_RNDN)))
        return POINT_INSIDE;
    MpfrValue x(bits), y(bits), x2(bits), y2(bits), xy(bits), r2(bits);
    const int32_t nLast = LastCountedStep(limit);
    for (int32_t n = 1; n <= nLast; ++n) {
        mpfr_sqr(x2.get(), x.get(), MPFR_RNDN);
        mpfr_sqr(y2.get(), y.get(), MPFR_RNDN);
        mpfr_mul(xy.get(), x.get(), y.get(), MPFR_RNDN);
        mpfr_sub(x.get(), x2.get(), y2.get(), MPFR_RNDN);
        mpfr_add(x.get(), x.get(), cr, MPFR_RNDN);
        mpfr_mul_2ui(xy.get(), xy.get(), 1, MPFR_RNDN);
        mpfr_add(y.get(), xy.get(), ci, MPFR_RNDN);
        mpfr_sqr(x2.get(), x.get(), MPFR_RNDN);
        mpfr_sqr(y2.get(), y.get(), MPFR_RNDN);
        mpfr_add(r2.get(), x2.get(), y2.get(), MPFR_RNDN);
        if (mpfr_cmp_ui(r2.get(), 4) >= 0)
            return n;
    }
    return NoEscapeCount(limit);
}

struct Location {
    const char* what;
    const char *re, *im;
    int64_t log2Spacing;
    int32_t cx, cy, limit;
};

// The brute force's counts of the picture: pixel (i, j) at the centre
// rounded to the region's bits plus (i - cx/2, j - cy/2) 2^log2Spacing,
// exactly, iterated at twice the region's bits.
std::vector<int32_t> BruteCounts(const Location& l)
{
    DeepRegion region;
    EXPECT_TRUE(SetDeepRegion(&region, l.re, l.im, FloatExp{1.0, l.log2Spacing}, l.cx, l.cy));
    const long bits = 2 * DeepBits(region.spacing);
    std::vector<int32_t> counts;
    MpfrValue cr(bits), ci(bits), d(bits);
    for (int32_t j = 0; j < l.cy; ++j)
        for (int32_t i = 0; i < l.cx; ++i) {
            mpfr_set_si_2exp(d.get(), i - l.cx / 2, static_cast<mpfr_exp_t>(l.log2Spacing), MPFR_RNDN);
            mpfr_add(cr.get(), region.re.get(), d.get(), MPFR_RNDN);
            mpfr_set_si_2exp(d.get(), j - l.cy / 2, static_cast<mpfr_exp_t>(l.log2Spacing), MPFR_RNDN);
            mpfr_add(ci.get(), region.im.get(), d.get(), MPFR_RNDN);
            counts.push_back(BruteCount(cr.get(), ci.get(), bits, l.limit));
        }
    return counts;
}

// The deep path's counts; fWide forces FloatExp differences where doubles
// would do.
std::vector<int32_t> DeepCounts(const Location& l, bool fBla, bool fWide)
{
    DeepRegion region;
    EXPECT_TRUE(SetDeepRegion(&region, l.re, l.im, FloatExp{1.0, l.log2Spacing}, l.cx, l.cy));
    DeepPicture picture;
    EXPECT_TRUE(MakeDeepPicture(region, l.limit, fBla, nullptr, nullptr, nullptr, &picture));
    if (fWide && !picture.fWide) {
        picture.fWide = true;
        picture.orbit->MakeWide();
        if (fBla) {
            const FloatExp maxC = FeFromDouble(std::hypot(l.cx / 2 + 1, l.cy / 2 + 1)) * region.spacing;
            picture.blaWide = std::make_unique<BlaTable<FloatExp>>(*picture.orbit, maxC);
        }
    }
    std::vector<int32_t> counts;
    for (int32_t j = 0; j < l.cy; ++j)
        for (int32_t i = 0; i < l.cx; ++i) {
            double r2 = 0;
            const int32_t count = DeepPictureCount(picture, i, j, &r2);
            // |z|^2 of the escape step: at least 4, below (|z|^2 + |c|)^2 <
            // (4 + 2)^2 of the step before; 0 for every other count.
            if (count >= 0 && count < l.limit) {
                EXPECT_TRUE(r2 >= 4 && r2 < 36) << l.what << " pixel " << i << "," << j << " r2 " << r2;
            } else {
                EXPECT_EQ(r2, 0) << l.what << " pixel " << i << "," << j;
            }
            counts.push_back(count);
        }
    return counts;
}

// Locations deeper than doubles resolve (a pixel some 1e-20 to 1e-24),
// about the centres of the three deep locations in shared/deep cut short:
// a spiral whose reference escapes before many of its pixels (its centre
// far closer to the set than its bits: it needs more); the same with a
// limit that cuts the counts off; a filament; and a spiral with pixels at
// a limit that is not a block end.
const Location LOCATIONS[] = {
    {"spiral at 2^-66, reference escapes first",
     "-1.479815776132473260722984525978778546922407257740453696898785101398649207410022938202505173",
     "-0.000639111932613617271521396322556715729573039189439847360473949364712209519618133219285730", -66, 32, 24,
     5000},
    {"spiral at 2^-66, limit 2000", "-1.479815776132473260722984525978778546922407257740453696898785101398649",
     "-0.000639111932613617271521396322556715729573039189439847360473949364712", -66, 32, 24, 2000},
    {"a filament at 2^-72", "-1.941576032416438467025801020715296345583631070333763697155",
     "0.0076169857177728112621246687606229814376622366239407338589", -72, 24, 16, 4000},
    {"a spiral at 2^-80, cut off by a limit that is not a block end", "-1.768610493014677074503175653270226520239677907588665494837",
     "0.0012666135038687177020664111922426015761939405604714098171", -80, 24, 16, 1003},
};

class DeepPointVsBruteForce : public testing::TestWithParam<Location> {};

TEST_P(DeepPointVsBruteForce, EveryPixelWithoutTheTableAndMostWithIt)
{
    const Location& l = GetParam();
    const std::vector<int32_t> want = BruteCounts(l);
    const int32_t lowest = *std::min_element(want.begin(), want.end());
    const int32_t highest = *std::max_element(want.begin(), want.end());
    EXPECT_LT(lowest, highest) << l.what << ": a picture of one count shows nothing";
    for (const bool fWide : {false, true}) {
        const std::vector<int32_t> plain = DeepCounts(l, false, fWide);
        ASSERT_EQ(plain.size(), want.size());
        for (size_t k = 0; k < want.size(); ++k)
            ASSERT_EQ(plain[k], want[k]) << l.what << (fWide ? " (FloatExp)" : " (double)") << " pixel " << k % l.cx
                                         << "," << k / l.cx;
        const std::vector<int32_t> bla = DeepCounts(l, true, fWide);
        size_t equal = 0;
        for (size_t k = 0; k < want.size(); ++k)
            equal += bla[k] == want[k];
        EXPECT_GE(static_cast<double>(equal), 0.999 * static_cast<double>(want.size()))
            << l.what << (fWide ? " (FloatExp)" : " (double)") << ": with the table " << equal << " of "
            << want.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Locations, DeepPointVsBruteForce, testing::ValuesIn(LOCATIONS),
                         [](const auto& tpi) { return "location" + std::to_string(tpi.index); });

}  // namespace

namespace {

// The team computes a deep picture's rows through the deep kernel: every
// PIX_NEW pixel gets its own count at its column and row, the others are
// left alone, in the rows of the pass.
TEST(DeepPictureInTheTeam, EachNewPixelGetsItsCountAtItsPlace)
{
    const Location& l = LOCATIONS[2];
    DeepRegion region;
    ASSERT_TRUE(SetDeepRegion(&region, l.re, l.im, FloatExp{1.0, l.log2Spacing}, l.cx, l.cy));
    auto shared = std::make_shared<DeepPicture>();
    ASSERT_TRUE(MakeDeepPicture(region, l.limit, true, nullptr, nullptr, nullptr, shared.get()));
    const DeepPicture& picture = *shared;
    std::vector<uint8_t> states(static_cast<size_t>(l.cx) * l.cy, PIX_NEW);
    for (size_t k = 0; k < states.size(); k += 3)
        states[k] = PIX_ESCAPED;  // computed before
    RowPassInput in{};
    in.grid = PixelGrid::OfDeep(shared);
    in.limit = l.limit;
    in.pbState = states.data();
    in.rowFirst = 2;
    in.fCounts = true;
    RowPass pass(std::move(in));
    int64_t iterations = 0;
    for (int32_t row = 2; row < l.cy; ++row) {
        ASSERT_TRUE(pass.WaitRow(row));
        for (int32_t c = 0; c < l.cx; ++c) {
            const size_t k = static_cast<size_t>(row) * l.cx + c;
            if (states[k] != PIX_NEW)
                continue;
            const int32_t want = DeepPictureCount(picture, c, row, nullptr);
            EXPECT_EQ(pass.RowCounts(row)[c], want) << c << "," << row;
            EXPECT_EQ(pass.RowStates(row)[c], StateOfCount(want, l.limit)) << c << "," << row;
            iterations += std::max(want, 0);
        }
        pass.RowWritten(row);
    }
    EXPECT_EQ(pass.Iterations(), iterations);
}

}  // namespace

namespace {

// A stop asked for during the reference leaves no picture; the orbit kept
// then makes the picture that one go would have.
TEST(MakeDeepPicture, AStopLeavesNoPictureAndTheKeptOrbitGoesOn)
{
    const Location& l = LOCATIONS[0];
    DeepRegion region;
    ASSERT_TRUE(SetDeepRegion(&region, l.re, l.im, FloatExp{1.0, l.log2Spacing}, l.cx, l.cy));
    std::shared_ptr<ReferenceOrbit> orbit = DeepReference(region);
    DeepPicture stopped;
    EXPECT_FALSE(MakeDeepPicture(region, l.limit, true, orbit, [](void*) { return true; }, nullptr, &stopped));
    EXPECT_FALSE(stopped.orbit);
    EXPECT_EQ(orbit->Size() - 1, ReferenceOrbit::CHUNK);
    DeepPicture resumed, once;
    ASSERT_TRUE(MakeDeepPicture(region, l.limit, true, orbit, nullptr, nullptr, &resumed));
    ASSERT_TRUE(MakeDeepPicture(region, l.limit, true, nullptr, nullptr, nullptr, &once));
    for (int32_t j = 0; j < l.cy; ++j)
        for (int32_t i = 0; i < l.cx; ++i)
            ASSERT_EQ(DeepPictureCount(resumed, i, j, nullptr), DeepPictureCount(once, i, j, nullptr)) << i << "," << j;
}

}  // namespace
