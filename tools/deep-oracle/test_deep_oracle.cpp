// The oracle against the renderer's own definition where doubles are exact,
// its points at depth, its precision check, one pixel alone, and its two
// readers on broken text.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mpfr.h>

#include "crop.h"
#include "engine/iterate.h"
#include "exactorbit.h"
#include "fixture.h"
#include "location.h"

namespace {

// Points whose orbits doubles hold exactly (short dyadic ones): the oracle
// must give IteratePoint's own answer, limits and inside tests included.
struct ExactPoint {
    const char* what;
    double x, y;
    int32_t limit;
};

class ExactPoints : public testing::TestWithParam<ExactPoint> {};

// Both sides get the same point, the oracle as MPFR numbers and IteratePoint as doubles, and have
// to return the same count, including the special values for points that do not escape.
TEST_P(ExactPoints, CountAsIteratePointDoes)
{
    const ExactPoint& p = GetParam();
    mpfr_t x, y;
    // 64 bits hold a double's 53 exactly, so mpfr_set_d does not round. The null that ends the
    // variable argument list has to be cast to a pointer type.
    mpfr_inits2(64, x, y, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(x, p.x, MPFR_RNDN);
    mpfr_set_d(y, p.y, MPFR_RNDN);
    ExactOrbit orbit(128);
    EXPECT_EQ(orbit.Count(x, y, p.limit), IteratePoint(p.x, p.y, p.limit)) << p.what;
    mpfr_clears(x, y, static_cast<mpfr_ptr>(nullptr));
}

// The point -2 pins the comparison with 4: its orbit goes from -2 to 2 and stays there, so a test
// for more than 4 would never let it go. The point i runs through -1+i and -i in turn.
INSTANTIATE_TEST_SUITE_P(
    Table, ExactPoints,
    testing::Values(ExactPoint{"-2: |z1|^2 = 4 is an escape", -2, 0, 100}, ExactPoint{"1: leaves at step 2", 1, 0, 100},
                    ExactPoint{"3 with limit 10: the first block is the last", 3, 0, 10},
                    ExactPoint{"3 with limit 11", 3, 0, 11}, ExactPoint{"i: a cycle of 2, limit 15", 0, 1, 15},
                    ExactPoint{"0.25: never leaves, no test takes it", 0.25, 0, 100},
                    ExactPoint{"0: the cardioid", 0, 0, 100}, ExactPoint{"-1: the bulb", -1, 0, 100},
                    ExactPoint{"2i: leaves at step 2", 0, 2, 1}));

// Crops where every point is a double: the oracle's counts, point by point,
// against IteratePoint at the point worked out in doubles here. Small
// counts keep the doubles' orbits close enough to the exact ones that no
// test against 4 tips the other way.
struct ShallowCrop {
    const char* what;
    const char* re;
    const char* im;
    // Has to equal re and im exactly, as the oracle reads the strings and the expected counts
    // start from these.
    double x, y;  // the same centre as doubles
    long log2Spacing;
    int width, height;
    int32_t limit;
};

class ShallowCrops : public testing::TestWithParam<ShallowCrop> {};

TEST_P(ShallowCrops, EqualIteratePointOnEveryPixel)
{
    const ShallowCrop& c = GetParam();
    // 53 bits, a double's own precision, hold the table's short binary fractions without rounding.
    const CropPlan plan{c.re, c.im, 53, c.log2Spacing, c.width, c.height, c.limit};
    // 128-bit orbits with no second precision, since IteratePoint is the check here. Three threads
    // bring the sharing out of pixels into the test.
    const CropCounts result = CountCrop(plan, 128, 0, 3, false);
    ASSERT_TRUE(result.pointsExact);
    const double spacing = std::ldexp(1.0, static_cast<int>(c.log2Spacing));
    int differ = 0;
    for (int j = 0; j < c.height; ++j)
        for (int i = 0; i < c.width; ++i) {
            // The integer division puts the centre on pixel width / 2, so 33 columns run from -16
            // to 16 and 96 from -48 to 47. With 96 columns at 2^-5 about -0.5, x goes from -2 to
            // 0.96875.
            const double x = c.x + (i - c.width / 2) * spacing, y = c.y + (j - c.height / 2) * spacing;
            const int32_t want = IteratePoint(x, y, c.limit);
            const int32_t got = result.counts[static_cast<size_t>(j) * c.width + i];
            // The order of the two conditions matters: differ grows only on a mismatch. Five
            // pixels are reported one by one, while the total goes on counting for the test below.
            if (got != want && ++differ <= 5)
                ADD_FAILURE() << c.what << ": pixel (" << i << ", " << j << ") at " << x << ", " << y << ": oracle " << got
                              << ", IteratePoint " << want;
        }
    EXPECT_EQ(differ, 0) << c.what;
}

// The second crop stays above the real axis, its lowest row being 0.375 - 24/128 = 0.1875, so a
// flipped or mirrored row order cannot hide behind the set's symmetry. The odd sizes of the third
// test the rounding of the halves.
INSTANTIATE_TEST_SUITE_P(
    Table, ShallowCrops,
    testing::Values(ShallowCrop{"the whole set, inside tests and limit", "-0.5", "0", -0.5, 0, -5, 96, 64, 100},
                    ShallowCrop{"an upper half only, limit 37 (blocks end at 40)", "-0.75", "0.375", -0.75, 0.375, -7,
                                64, 48, 37},
                    ShallowCrop{"the seahorse valley, odd sizes", "-0.75", "0.125", -0.75, 0.125, -9, 33, 17, 200}));

// A point of a deep crop is the centre plus its offset exactly, however the
// centre's bits and the spacing lie.
struct DeepPoint {
    const char* what;
    std::string re, im;
    long bits, log2Spacing;
};

class DeepPoints : public testing::TestWithParam<DeepPoint> {};

// Subtracts the rounded centre from each point and compares the rest with the offset built
// directly as a small integer times a power of two. Equality is exact, with no tolerance.
TEST_P(DeepPoints, AreTheCentrePlusTheirOffsetExactly)
{
    const DeepPoint& p = GetParam();
    const CropPlan plan{p.re, p.im, p.bits, p.log2Spacing, 64, 48, 100};
    const CropPoints points(plan);
    mpfr_t cre, cim, centre, diff, want;
    // The points get the precision that CropPoints itself names as enough, and the differences are
    // taken with 64 bits more.
    mpfr_inits2(points.ExactBits(), cre, cim, static_cast<mpfr_ptr>(nullptr));
    mpfr_init2(centre, p.bits);
    mpfr_inits2(points.ExactBits() + 64, diff, want, static_cast<mpfr_ptr>(nullptr));
    // Two opposite corners, the centre pixel, whose offset is 0, a third corner and a pixel inside
    // the crop.
    for (const auto& [i, j] : {std::pair{0, 0}, {63, 47}, {32, 24}, {0, 47}, {17, 3}}) {
        ASSERT_TRUE(points.Point(i, j, cre, cim)) << p.what;
        // Reads the decimal string at the plan's own bits, rounding to nearest, because the points
        // are offsets from the rounded centre and not from the full decimal value.
        mpfr_set_str(centre, p.re.c_str(), 10, MPFR_RNDN);
        mpfr_sub(diff, cre, centre, MPFR_RNDN);
        // In a crop 64 wide pixel 0 lies 32 spacings left of the centre, so at 2^-3611 its offset
        // is -32 * 2^-3611 = -2^-3606.
        mpfr_set_si_2exp(want, i - 32, p.log2Spacing, MPFR_RNDN);
        EXPECT_TRUE(mpfr_equal_p(diff, want)) << p.what << ": re of pixel " << i << ", " << j;
        mpfr_set_str(centre, p.im.c_str(), 10, MPFR_RNDN);
        mpfr_sub(diff, cim, centre, MPFR_RNDN);
        mpfr_set_si_2exp(want, j - 24, p.log2Spacing, MPFR_RNDN);
        EXPECT_TRUE(mpfr_equal_p(diff, want)) << p.what << ": im of pixel " << i << ", " << j;
    }
    mpfr_clears(cre, cim, centre, diff, want, static_cast<mpfr_ptr>(nullptr));
}

// Appends n digits that repeat 3, 0, 7, 4, 1, 8, 5, 2, 9, 6, so Digits("-1.7", 4) is "-1.73074".
// As 7 and 10 share no factor, each digit occurs once in a run of ten.
std::string Digits(const char* lead, int n)
{
    std::string s = lead;
    for (int k = 0; k < n; ++k)
        s += static_cast<char>('0' + (k * 7 + 3) % 10);
    return s;
}

// In the first case the centre's last bit, about 2^-3699, lies only 88 bits below the spacing. In
// the second, re is the offset alone and 1e-900, about 2^-2990, is not much larger than the
// offsets. In the third the centre reaches far finer than the pixels.
INSTANTIATE_TEST_SUITE_P(
    Table, DeepPoints,
    testing::Values(DeepPoint{"1100 digits at 3700 bits, spacing 2^-3611", Digits("-1.7", 1100), Digits("0.00", 1100),
                              3700, -3611},
                    DeepPoint{"a centre of 0 and one of 2^-3000", "0", "1e-900", 3100, -3000},
                    DeepPoint{"centre bits far below the spacing", Digits("-1.9", 600), Digits("1.1", 600), 2000, -30}));

// Too few bits for a crop at 2^-66: the check finds the pixels that differ
// and counts them again until two precisions agree, with the counts of a
// run that had enough bits from the start.
TEST(PrecisionCheck, CountsAgainWhereTwoPrecisionsDiffer)
{
    // 146 bits are the tool's own default for this depth, 80 + 66.
    const CropPlan plan{"-0.1010963638456221610257854457386225654638054428262534838769", "0.956286510809141500771096057729977435809833336529170034314321",
                        146, -66, 16, 12, 400};
    // Orbits at 40 bits with a check at 56: for values near 1 both are much coarser than the
    // spacing of 2^-66, so wrong counts are to be expected.
    const CropCounts low = CountCrop(plan, 40, 16, 3, false);
    const CropCounts enough = CountCrop(plan, 400, 0, 3, false);
    // Without a disagreement the loop below would test nothing.
    EXPECT_FALSE(low.disagreements.empty());
    EXPECT_EQ(low.counts, enough.counts);
    for (const Disagreement& d : low.disagreements) {
        // The first two counts are the pair that differed, so at least one more has to follow. The
        // last two agree, which is what ends the counting, and the final one is the count the crop
        // keeps.
        ASSERT_GE(d.counts.size(), 3u);
        EXPECT_NE(d.counts[0], d.counts[1]);
        EXPECT_EQ(d.counts[d.counts.size() - 1], d.counts[d.counts.size() - 2]);
        EXPECT_EQ(d.counts.back(), enough.counts[static_cast<size_t>(d.j) * 16 + d.i]);
    }
    // The other direction: at 220 and 284 bits no pixel may be reported as differing.
    EXPECT_TRUE(CountCrop(plan, 220, 64, 3, false).disagreements.empty());
}

// A pixel counted by itself, as a look at one pixel of a fixture counts
// it: the count its crop gives it at the same precision, and at each
// precision asked for its own (too few bits get some pixels wrong).
TEST(OnePixel, CountsAsItsCropDoesAtEachPrecisionAskedFor)
{
    const CropPlan plan{"-0.1010963638456221610257854457386225654638054428262534838769",
                        "0.956286510809141500771096057729977435809833336529170034314321", 146, -66, 16, 12, 400};
    // Neither run has a check, so each crop shows the plain result of its one precision.
    const CropCounts enough = CountCrop(plan, 400, 0, 3, false);
    const CropCounts low = CountCrop(plan, 40, 0, 3, false);
    // If both precisions gave the same counts, the loop could not tell whether CountPixel had used
    // the one asked for.
    ASSERT_NE(low.counts, enough.counts);
    for (int j = 0; j < plan.height; ++j)
        for (int i = 0; i < plan.width; ++i) {
            std::vector<int32_t> counts;
            // The higher precision is asked for first, so the results have to follow the order of
            // the request. The 40-bit count has to come back as it is, wrong or not, with no
            // further counting.
            ASSERT_TRUE(CountPixel(plan, i, j, {400, 40}, &counts));
            ASSERT_EQ(counts.size(), 2u);
            const size_t k = static_cast<size_t>(j) * plan.width + i;
            EXPECT_EQ(counts[0], enough.counts[k]) << "pixel (" << i << ", " << j << ")";
            EXPECT_EQ(counts[1], low.counts[k]) << "pixel (" << i << ", " << j << ") at 40 bits";
        }
}

const char* const GOOD_FIXTURE =
    "# zentolo deep count fixture: a test\n"
    "name=t\n"
    "re=-1.25\n"
    "im=0.5e-3\n"
    "bits=80\n"
    "log2_spacing=-20\n"
    "width=3\n"
    "height=2\n"
    "limit=100\n"
    "counts\n"
    "1 2 -1\n"
    "100 7 0\n";

TEST(DeepFixtureText, ReadsBackWhatItWrites)
{
    CountFixture f;
    std::string error;
    ASSERT_TRUE(ParseFixture(GOOD_FIXTURE, &f, &error)) << error;
    EXPECT_EQ(f.origin, "a test");
    EXPECT_EQ(f.re, "-1.25");
    EXPECT_EQ(f.bits, 80);
    EXPECT_EQ(f.log2Spacing, -20);
    EXPECT_EQ(f.counts, (std::vector<int32_t>{1, 2, -1, 100, 7, 0}));
    EXPECT_EQ(FormatFixture(f), GOOD_FIXTURE);
}

// Each broken text is the good one with one line changed, and is refused
// with a message naming its line.
struct BrokenText {
    const char* what;
    const char* from;
    const char* to;
    // The line number the message has to give, as text.
    const char* line;
};

class BrokenDeepFixtures : public testing::TestWithParam<BrokenText> {};

// Replaces the first place where the table's text occurs, then checks the refusal, the line named
// and that the caller's fixture was left alone.
TEST_P(BrokenDeepFixtures, AreRefusedAtTheirLine)
{
    const BrokenText& b = GetParam();
    std::string text = GOOD_FIXTURE;
    const size_t at = text.find(b.from);
    // Stops a table entry that no longer matches GOOD_FIXTURE from testing the unbroken text.
    ASSERT_NE(at, std::string::npos) << b.what;
    text.replace(at, std::string(b.from).size(), b.to);
    CountFixture f;
    f.name = "kept";
    std::string error;
    EXPECT_FALSE(ParseFixture(text, &f, &error)) << b.what;
    EXPECT_EQ(error.rfind(std::string("line ") + b.line + ":", 0), 0u) << b.what << ": " << error;
    EXPECT_EQ(f.name, "kept") << b.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenDeepFixtures,
    testing::Values(BrokenText{"no header", "# zentolo deep count fixture: ", "# ", "1"},
                    BrokenText{"keys out of order", "name=t\nre=-1.25\n", "re=-1.25\nname=t\n", "2"},
                    BrokenText{"re not a number", "re=-1.25", "re=-1.2.5", "3"},
                    BrokenText{"im empty", "im=0.5e-3", "im=", "4"},
                    BrokenText{"bits not a number", "bits=80", "bits=80x", "5"},
                    BrokenText{"bits of 0", "bits=80", "bits=0", "5"},
                    BrokenText{"a positive spacing", "log2_spacing=-20", "log2_spacing=20", "6"},
                    BrokenText{"width 0", "width=3", "width=0", "7"},
                    BrokenText{"height beyond 32 bits", "height=2", "height=99999999999", "8"},
                    BrokenText{"a negative limit", "limit=100", "limit=-100", "9"},
                    BrokenText{"no counts line", "counts\n", "count\n", "10"},
                    BrokenText{"a row short", "1 2 -1\n", "1 2\n", "11"},
                    BrokenText{"a row long", "100 7 0\n", "100 7 0 5\n", "12"},
                    BrokenText{"two spaces", "1 2 -1\n", "1  2 -1\n", "11"},
                    BrokenText{"a count below -1", "100 7 0\n", "100 -7 0\n", "12"},
                    BrokenText{"a row missing", "100 7 0\n", "", "11"},
                    BrokenText{"text after the rows", "100 7 0\n", "100 7 0\n3 4 5\n", "13"}));

// The text mixes in a comment, a blank line and the unknown key zoom, none of which may stop the
// reading or change the four values.
TEST(DeepLocationText, ReadsTheFourKeysAndLeavesOthers)
{
    DeepLocation loc;
    std::string error;
    ASSERT_TRUE(ParseLocation("# a place\nre=-1.5\nim=2e-3\nzoom=7\n\nlog2_spacing=-386\nlimit=100000\n", &loc, &error))
        << error;
    EXPECT_EQ(loc.re, "-1.5");
    EXPECT_EQ(loc.im, "2e-3");
    EXPECT_EQ(loc.log2Spacing, -386);
    EXPECT_EQ(loc.limit, 100000);
}

// Only a non-empty message is asked for, not a line number, because a missing key is noticed after
// the last line and belongs to none. "re= -1.5" is refused by IsDecimalNumber's own test for a
// blank, as MPFR would accept it.
TEST(DeepLocationText, RefusesBrokenOnes)
{
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"no limit", "re=-1.5\nim=0\nlog2_spacing=-386\n"},
        {"a line without =", "re=-1.5\nim=0\nlog2_spacing -386\nlimit=10\n"},
        {"re with a space", "re= -1.5\nim=0\nlog2_spacing=-386\nlimit=10\n"},
        {"re not a number", "re=abc\nim=0\nlog2_spacing=-386\nlimit=10\n"},
        {"spacing of 0", "re=-1.5\nim=0\nlog2_spacing=0\nlimit=10\n"},
        {"spacing with a fraction", "re=-1.5\nim=0\nlog2_spacing=-3.5\nlimit=10\n"},
        {"limit of 0", "re=-1.5\nim=0\nlog2_spacing=-386\nlimit=0\n"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a message left by the one before cannot satisfy the check.
        DeepLocation loc;
        std::string error;
        EXPECT_FALSE(ParseLocation(c.text, &loc, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

}  // namespace
