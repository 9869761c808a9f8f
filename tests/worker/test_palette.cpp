// The palette of a seed and the colour of a count in the four modes, and
// with the smooth bit, of a continuous count.
#include <array>
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "support/extremes.h"
#include "worker/palette.h"
#include "worker/workerstate.h"

namespace {

WorkerState Colours(LONG mode, LONG change, LONG limit)
{
    WorkerState ws{};
    ws.colorMode = mode;
    ws.colorChange = change;
    ws.maxIter = limit;
    return ws;
}

// The colour of count n whose escape had |z|^2 = r2 (4: at the circle).
// Without the smooth bit ColourPoint is ColourPixel, so every test of the
// four modes runs through it.
std::array<BYTE, 3> Colour(const WorkerState& ws, int32_t n, double r2 = 4.0)
{
    std::array<BYTE, 3> px{0x5A, 0x5A, 0x5A};
    ColourPoint(ws, n, r2, px.data());
    if (!(ws.colorMode & COLOR_SMOOTH)) {
        std::array<BYTE, 3> plain{0x5A, 0x5A, 0x5A};
        ColourPixel(ws, n, plain.data());
        EXPECT_EQ(px, plain) << "mode " << ws.colorMode << " count " << n;
    }
    return px;
}

// The worked example: draws 245, 578 and 999; change 10, limit 100, count 37.
TEST(ColourPixel, WorkedExampleInAllFourModes)
{
    struct {
        LONG mode;
        std::array<BYTE, 3> bgr;
    } const cases[] = {
        {0, {166, 166, 166}},
        {1, {236, 236, 236}},
        {2, {64, 30, 99}},
        {3, {28, 108, 162}},
    };
    for (const auto& c : cases) {
        WorkerState ws = Colours(c.mode, 10, 100);
        PaletteFromDraws(245, 578, 999, ws.palette);
        EXPECT_EQ(ws.palette[PAL_RED].period, 52);
        EXPECT_EQ(ws.palette[PAL_GREEN].half, 42);
        EXPECT_EQ(ws.palette[PAL_BLUE].slope, 4);
        EXPECT_EQ(Colour(ws, 37), c.bgr) << "mode " << c.mode;
    }
}

TEST(ColourPixel, GreyWaveOfTheLinearScale)
{
    WorkerState ws = Colours(0, 10, 1000);
    struct {
        int32_t n;
        BYTE grey;
    } const cases[] = {{31, 250}, {62, 250}, {93, 250}, {15, 40}, {46, 40}, {77, 40}, {1, 236}, {30, 250}};
    for (const auto& c : cases)
        EXPECT_EQ(Colour(ws, c.n), (std::array<BYTE, 3>{c.grey, c.grey, c.grey})) << "count " << c.n;
}

TEST(ColourPixel, RateOneSharesAColourAmongTenCountsAndRootModeStartsAtTheRate)
{
    WorkerState linear = Colours(0, 1, 1000);
    for (int32_t n = 10; n < 20; ++n)
        EXPECT_EQ(Colour(linear, n), Colour(linear, 10)) << n;
    EXPECT_NE(Colour(linear, 20), Colour(linear, 19));
    WorkerState root = Colours(1, 7, 1000);
    // n = 1: k = 7, grey 40 + 14 * |15 - 7| = 152.
    EXPECT_EQ(Colour(root, 1), (std::array<BYTE, 3>{152, 152, 152}));
}

TEST(ColourPixel, CountsAtTheLimitAreBlackInEveryMode)
{
    for (LONG mode = 0; mode < 4; ++mode) {
        WorkerState ws = Colours(mode, 10, 100);
        PaletteFromDraws(245, 578, 999, ws.palette);
        EXPECT_EQ(Colour(ws, 100), (std::array<BYTE, 3>{0, 0, 0})) << mode;
        EXPECT_EQ(Colour(ws, 110), (std::array<BYTE, 3>{0, 0, 0})) << mode;
    }
}

// Bits of the mode that the program does not know (a profile or a file may
// carry them) are ignored: the colours are those of the three low bits.
TEST(ColourPixel, UnknownModeBitsColourAsTheThreeLowBits)
{
    for (LONG mode : {8, 9, 0x100 | 2, 0x100 | 6, -1, -4, INT_MAX, INT_MIN, INT_MIN | 1, INT_MIN | 5}) {
        WorkerState ws = Colours(mode, 13, 100);
        WorkerState known = Colours(mode & 7, 13, 100);
        PaletteFromDraws(245, 578, 999, ws.palette);
        PaletteFromDraws(245, 578, 999, known.palette);
        for (int32_t n : {1, 5, 37, 99, 100})
            for (double r2 : {4.0, 7.5, 16.0})
                EXPECT_EQ(Colour(ws, n, r2), Colour(known, n, r2)) << "mode " << mode << " count " << n;
    }
}

// Smooth colours: the continuous count runs from n + 1 at |z|^2 = 4 to n at
// 16, and a phase between two whole ones mixes their wave values. The
// palette is the worked example's (draws 245, 578, 999), limit 100.
TEST(ColourPoint, SmoothModesMixTheWavesAtTheContinuousPhase)
{
    const struct {
        const char* what;
        LONG mode, change;
        int32_t n;
        double r2;
        std::array<BYTE, 3> bgr;
    } cases[] = {
        {"grey, |z| = 4: the count itself", 4, 10, 15, 16.0, {40, 40, 40}},
        {"grey, |z| = 2: one more", 4, 10, 15, 4.0, {54, 54, 54}},
        {"grey, phase 14.5: halfway from 54 to 40", 4, 5, 29, 16.0, {47, 47, 47}},
        {"colour, phase 36.5: halfway in each channel", 6, 5, 73, 16.0, {66, 33, 95}},
        {"colour, continuous 37: the worked example's 37", 6, 10, 36, 4.0, {64, 30, 99}},
        {"grey root, continuous 36: phase 60", 5, 10, 35, 4.0, {236, 236, 236}},
        {"colour root, continuous 36: phase 60", 7, 10, 35, 4.0, {28, 108, 162}},
        {"at the limit: black", 6, 10, 100, 4.0, {0, 0, 0}},
        {"far beyond the circle: held at 0", 4, 10, 1, 1e300, {250, 250, 250}},
        {"an infinite escape: the count", 4, 10, 1, HUGE_VAL, {236, 236, 236}},
        {"not a number: the count", 4, 10, 1, std::nan(""), {236, 236, 236}},
    };
    for (const auto& c : cases) {
        WorkerState ws = Colours(c.mode, c.change, 100);
        PaletteFromDraws(245, 578, 999, ws.palette);
        EXPECT_EQ(Colour(ws, c.n, c.r2), c.bgr) << c.what;
    }
}

// slope * half is 256 for the periods 8, 16, 32 and 64: written as 255.
TEST(ColourPixel, PeakOfPowerOfTwoPeriodsIsWrittenAs255)
{
    WorkerState ws = Colours(2, 10, 1000);
    PaletteFromDraws(1, 9, 57, ws.palette);  // periods 8, 16, 64
    ASSERT_EQ(ws.palette[PAL_RED].period, 8);
    // k = 8: red at phase 0 (256), green at its half (0), blue 8 * |32 - 8|.
    EXPECT_EQ(Colour(ws, 8), (std::array<BYTE, 3>{192, 0, 255}));
}

// Settings that only an edited profile or a foreign file can hold must not
// overflow (UndefinedBehaviorSanitizer watches this) and stay bytes.
TEST(ColourPixel, ExtremeSettingsStayDefined)
{
    for (LONG mode = 0; mode < 8; ++mode)
        for (LONG change : {INT_MAX, INT_MIN, -1, 0}) {
            WorkerState ws = Colours(mode, change, INT_MAX);
            PaletteFromDraws(245, 578, 999, ws.palette);
            Colour(ws, 100000);
            Colour(ws, INT_MAX - 1, 5.0);
        }
    // Every row of the shared table: the palette of its seed and the colours
    // of counts up to the largest; a count at or above the limit is black.
    for (const ExtremeSettings& e : EXTREME_SETTINGS) {
        WorkerState ws = Colours(e.colorMode, e.colorChange, e.maxIter);
        MakePalette(e.seed, ws.palette);
        for (const ChannelWave& w : ws.palette) {
            EXPECT_GE(w.period, 7) << e.name;
            EXPECT_LE(w.period, 106) << e.name;
        }
        for (int32_t n : {0, 1, 37, 99999, INT_MAX - 1, INT_MAX}) {
            const std::array<BYTE, 3> px = Colour(ws, n);
            if (n >= e.maxIter) {
                EXPECT_EQ(px, (std::array<BYTE, 3>{0, 0, 0})) << e.name << " count " << n;
            }
        }
    }
}

// The palette is part of the file format: a saved seed must give back its
// periods for ever. These are std::mt19937's first outputs for two seeds.
TEST(MakePalette, PeriodsOfASeedNeverChange)
{
    ChannelWave p[3];
    MakePalette(5489, p);  // outputs 3499211612, 581869302, 3890346734
    EXPECT_EQ(p[PAL_RED].period, 19);
    EXPECT_EQ(p[PAL_GREEN].period, 9);
    EXPECT_EQ(p[PAL_BLUE].period, 41);
    ChannelWave again[3];
    MakePalette(5489, again);
    EXPECT_EQ(again[PAL_BLUE].period, 41) << "a fresh generator every time";
    MakePalette(-1, p);  // the seed is taken as unsigned 0xFFFFFFFF
    MakePalette(static_cast<int32_t>(0xFFFFFFFFu), again);
    EXPECT_EQ(p[PAL_RED].period, again[PAL_RED].period);
}

}  // namespace
