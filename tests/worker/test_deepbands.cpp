// The deep band renderer's own promises: a stop is heard during the
// reference, before any row; a place at another size keeps its centre and
// takes the pixels of its new width.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "worker/deepbands.h"

namespace {

DeepRegion Place(long bits, int64_t log2Spacing, int32_t cx, int32_t cy)
{
    DeepRegion r;
    EXPECT_TRUE(SetDeepRegion(&r, "-1.4798157761324732607229845259787785469224072577404536968987851013986492074100",
                              "-0.0006391119326136172715213963225567157295730391894398473604739493647122095196",
                              FloatExp{1.25, log2Spacing}, cx, cy));
    EXPECT_GE(r.re.Bits(), bits);
    return r;
}

TEST(DeepBands, AStopDuringTheReferenceEndsThePictureBeforeAnyRow)
{
    const DeepRegion place = Place(300, -330, 16, 12);
    // A million steps: the reference asks many times before its end.
    const DeepColours colours{1000000, 3, 9, 13};
    int cAsked = 0, cRows = 0;
    DeepTimes times;
    const DeepEnd end = RenderDeepRows(
        place, colours, 1, PixelRect{0, 0, 16, 12}, false,
        [&](const uint8_t*) {
            ++cRows;
            return true;
        },
        &times, [&] { return ++cAsked == 3; });
    EXPECT_EQ(end, DeepEnd::Stopped);
    EXPECT_EQ(cAsked, 3);
    EXPECT_EQ(cRows, 0);
}

TEST(DeepBands, APlaceAtAnotherSizeKeepsItsCentreAndTakesThePixelsOfItsWidth)
{
    const DeepRegion place = Place(300, -330, 40, 30);
    const struct {
        int32_t cx, cy;
        FloatExp spacing;  // exact for a power of two
    } cases[] = {
        {80, 60, FloatExp{1.25, -331}},
        {160, 90, FloatExp{1.25, -332}},
        {20, 15, FloatExp{1.25, -329}},
        {40, 30, FloatExp{1.25, -330}},
        {120, 90, FloatExp{1.25 / 3, -330}},  // rounded once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cx);
        const DeepRegion at = PlaceScaledToSize(place, c.cx, c.cy);
        EXPECT_EQ(at.cx, c.cx);
        EXPECT_EQ(at.cy, c.cy);
        const FloatExp want = FeNormalise(c.spacing.m, c.spacing.e);
        EXPECT_EQ(at.spacing.m, want.m);
        EXPECT_EQ(at.spacing.e, want.e);
        EXPECT_TRUE(mpfr_equal_p(at.re.get(), place.re.get()));
        EXPECT_TRUE(mpfr_equal_p(at.im.get(), place.im.get()));
        // The centre carries the bits its finer pixels need.
        EXPECT_GE(at.re.Bits(), DeepBits(at.spacing));
        EXPECT_GE(at.im.Bits(), DeepBits(at.spacing));
    }
}

}  // namespace
