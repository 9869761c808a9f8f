// The reference of a deep picture's cell: every place that a pan by whole
// pixels reaches within the cell has the same reference, with the place's
// pixels moved by the pan in its frame; the reference changes at most
// once a picture's size of panning, and the place always lies within the
// frame.
#include <cstdlib>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "engine/deepcell.h"

namespace {

// The place moved by dRe columns and dIm rows, exactly.
DeepRegion Moved(const DeepRegion& place, long dRe, long dIm)
{
    DeepRegion moved = place;
    const mpfr_prec_t bits = place.re.Bits() + 64;
    for (auto [pOut, pIn, k] : {std::tuple{&moved.re, &place.re, dRe}, std::tuple{&moved.im, &place.im, dIm}}) {
        MpfrValue step(64), sum(bits);
        FeToMpfr(step.get(), place.spacing);
        mpfr_mul_si(step.get(), step.get(), k, MPFR_RNDN);
        mpfr_add(sum.get(), pIn->get(), step.get(), MPFR_RNDN);
        EXPECT_EQ(mpfr_set(pOut->get(), sum.get(), MPFR_RNDN), 0) << "the pan is exact";
    }
    return moved;
}

bool SameReference(const DeepCell& a, const DeepCell& b)
{
    return mpfr_equal_p(a.frame.re.get(), b.frame.re.get()) && mpfr_equal_p(a.frame.im.get(), b.frame.im.get());
}

}  // namespace

TEST(DeepCell, PansWithinACellKeepTheReferenceAndMoveThePixelsInTheFrame)
{
    const struct {
        const char *re, *im;
        FloatExp spacing;
        int32_t cx, cy;
    } places[] = {
        {"-0.74364388703715", "0.13182590420532", FloatExp{1.5, -70}, 64, 48},
        {"0", "0", FloatExp{1.0, -1000}, 37, 21},  // on both axes, where signs change
        {"-1.99", "1e-400", FloatExp{1.25, -3330}, 40, 30},
        {"0.25", "-0.5", FloatExp{1.75, -200}, 1, 1},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(std::string(p.re) + "," + p.im);
        DeepRegion place;
        ASSERT_TRUE(SetDeepRegion(&place, p.re, p.im, p.spacing, p.cx, p.cy));
        const DeepCell first = DeepCellOf(place);
        // Where the reference last changed on each axis, in the pan's
        // pixels on that axis.
        DeepCell last = DeepCellOf(Moved(place, -6L * p.cx, 3L * p.cx));
        long lastRe = -1000000, lastIm = -1000000;
        int cChanges = 0;
        for (long m = -6L * p.cx; m <= 6L * p.cx; ++m) {
            const DeepCell cell = DeepCellOf(Moved(place, m, -m / 2));
            ASSERT_GE(cell.col0, 0);
            ASSERT_GE(cell.row0, 0);
            ASSERT_LE(cell.col0 + p.cx, cell.frame.cx) << m;
            ASSERT_LE(cell.row0 + p.cy, cell.frame.cy) << m;
            EXPECT_EQ(cell.frame.cx, first.frame.cx) << "one frame size for the lattice";
            EXPECT_EQ(cell.frame.cy, first.frame.cy);
            if (SameReference(cell, first)) {
                EXPECT_EQ(cell.col0, first.col0 + m) << m;
                EXPECT_EQ(cell.row0, first.row0 - m / 2) << m;
            }
            if (!mpfr_equal_p(cell.frame.re.get(), last.frame.re.get())) {
                EXPECT_GE(m - lastRe, p.cx) << "a new reference only after a cell's side";
                lastRe = m;
                ++cChanges;
            }
            if (!mpfr_equal_p(cell.frame.im.get(), last.frame.im.get())) {
                EXPECT_GE(std::labs(m / 2 - lastIm), p.cy) << "a new reference only after a cell's side";
                lastIm = m / 2;
                ++cChanges;
            }
            last = cell;
        }
        EXPECT_GT(cChanges, 0) << "twelve picture sizes cross a cell";
    }
}
