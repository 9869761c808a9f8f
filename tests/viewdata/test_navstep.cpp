// The navigation arithmetic below the doubles: each command at 1e-20,
// 1e-300 and 1e-1000 gives the place its arithmetic says, to the last bit;
// a zoom crosses into the deep path where the doubles give out and back
// when they resolve the place again; the deep path has a floor of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "viewdata/navstep.h"

namespace {

constexpr LONG CX = 640, CY = 480;

// A place whose centre is a whole number of pixels from zero, so that every
// command's result is exact and the expected value is plain arithmetic.
struct Exact {
    long bits;
    MpfrValue re, im;
    FloatExp s;
    Exact(double reNear, double imNear, FloatExp spacing) : bits(DeepBits(spacing) + 64), re(bits), im(bits), s(spacing)
    {
        MpfrValue sp(64);
        FeToMpfr(sp.get(), s);
        for (auto [v, near] : {std::pair{&re, reNear}, std::pair{&im, imNear}}) {
            mpfr_set_d(v->get(), near, MPFR_RNDN);
            mpfr_div(v->get(), v->get(), sp.get(), MPFR_RNDN);
            mpfr_rint(v->get(), v->get(), MPFR_RNDN);
            mpfr_mul(v->get(), v->get(), sp.get(), MPFR_RNDN);
        }
    }
    // The place di, dj pixels from this centre, with the spacing times 2^k.
    DeepPlaceRef At(double di, double dj, int k, LONG cx = CX, LONG cy = CY) const
    {
        auto p = std::make_shared<DeepRegion>();
        p->re = MpfrValue(bits);
        p->im = MpfrValue(bits);
        MpfrValue off(128);
        FeToMpfr(off.get(), s);
        mpfr_mul_d(off.get(), off.get(), di, MPFR_RNDN);
        mpfr_add(p->re.get(), re.get(), off.get(), MPFR_RNDN);
        FeToMpfr(off.get(), s);
        mpfr_mul_d(off.get(), off.get(), dj, MPFR_RNDN);
        mpfr_add(p->im.get(), im.get(), off.get(), MPFR_RNDN);
        p->spacing = FeTimesPow2(s, k);
        p->cx = cx;
        p->cy = cy;
        return p;
    }
};

Location LocationAt(const DeepPlaceRef& place)
{
    return Location{RegionOfPlace(*place), 20000, 7, 5, 3, place};
}

NavStep Selection(POINTL c, POINTL k)
{
    NavStep st;
    st.kind = NavStep::Kind::Selection;
    st.ptlCentre = c;
    st.ptlCorner = k;
    st.fProportional = false;  // square pixels at depth whatever it says
    return st;
}

NavStep Wheel(LONG x, LONG y, double f)
{
    NavStep st;
    st.kind = NavStep::Kind::Wheel;
    st.x = x;
    st.y = y;
    st.f = f;
    return st;
}

NavStep AboutCentre(double f)
{
    NavStep st;
    st.kind = NavStep::Kind::ZoomAboutCentre;
    st.f = f;
    return st;
}

NavStep Out()
{
    return NavStep{};
}

TEST(DeepNavigation, EveryCommandGivesThePlaceItsArithmeticSays)
{
    const struct {
        const char* depth;
        FloatExp s;
    } depths[] = {{"1e-20", {1.5, -74}}, {"1e-300", {1.25, -1006}}, {"1e-1000", {1.75, -3332}}};
    for (const auto& d : depths) {
        const Exact x(-0.7436438870371587, 0.1318259042053120, d.s);
        const Location start = LocationAt(x.At(0, 0, 0));
        const struct {
            const char* what;
            NavStep step;
            DeepPlaceRef expected;
        } cases[] = {
            {"a selection of a quarter's width", Selection({330, 233}, {410, 293}), x.At(10, -7, -2)},
            {"one with its corner to the left", Selection({300, 250}, {260, 280}), x.At(-20, 10, -3)},
            {"zoom out", Out(), x.At(0, 0, 1)},
            {"the + key", AboutCentre(2), x.At(0, 0, -1)},
            {"a wheel notch in", Wheel(17, 401, 0.5), x.At(-303 / 2.0, 161 / 2.0, -1)},
            {"a wheel notch out", Wheel(17, 401, 2), x.At(303, -161, 1)},
        };
        for (const auto& k : cases) {
            Location next{};
            ASSERT_EQ(StepLocation(start, CX, CY, k.step, &next), NavResult::Moved) << d.depth << ", " << k.what;
            ASSERT_TRUE(next.deep) << d.depth << ", " << k.what;
            const Location want = LocationAt(k.expected);
            EXPECT_EQ(FormatLocation(next), FormatLocation(want)) << d.depth << ", " << k.what;
            EXPECT_TRUE(SameLocation(next, want)) << d.depth << ", " << k.what;
        }
        // The pan by whole pixels and the resizes, proportions kept.
        EXPECT_EQ(FormatLocation(LocationAt(PannedPlace(*start.deep, 5, -3))), FormatLocation(LocationAt(x.At(5, -3, 0))))
            << d.depth;
        const struct {
            LONG cx, cy;
            DeepPlaceRef expected;
        } sizes[] = {{800, 480, x.At(0, 0, 0, 800, 480)}, {320, 480, x.At(0, 0, 1, 320, 480)},
                     {640, 240, x.At(0, 0, 1, 640, 240)}, {CX, CY, x.At(0, 0, 0)}};
        for (const auto& z : sizes) {
            Location next{};
            ASSERT_TRUE(ResizedLocation(start, CX, CY, z.cx, z.cy, &next)) << d.depth;
            EXPECT_TRUE(SameLocation(next, LocationAt(z.expected))) << d.depth << " at " << z.cx << "x" << z.cy;
        }
    }
}

// A pan is exact also for a centre with bits below the quantum (a file's
// place, a centre typed as a decimal): there and back is the place again.
TEST(DeepNavigation, APanKeepsEveryBitOfTheCentre)
{
    DeepRegion typed;
    ASSERT_TRUE(SetDeepRegion(&typed, "0.1000000000000000000000000000000000000000001", "-0.0123", FloatExp{1.25, -500}, CX, CY));
    const DeepPlaceRef there = PannedPlace(typed, 7, -4);
    ASSERT_TRUE(there);
    MpfrValue want(4000), step(64);
    FeToMpfr(step.get(), typed.spacing);
    mpfr_mul_si(step.get(), step.get(), 7, MPFR_RNDN);
    mpfr_add(want.get(), typed.re.get(), step.get(), MPFR_RNDN);
    EXPECT_TRUE(mpfr_equal_p(there->re.get(), want.get()));
    EXPECT_TRUE(SameDeepRegion(*PannedPlace(*there, -7, 4), typed));
    EXPECT_FALSE(SameDeepRegion(*PlaceOfDeepRegion(typed), typed)) << "the typed centre lies off the quantum";
}

// From the default view the + key goes on past where doubles give out, on
// the deep path from the last region of doubles taken exactly; zoom out
// comes back to the doubles.
TEST(DeepNavigation, CrossesIntoTheDeepPathAndBack)
{
    Location loc{Region{-0.75, -0.75 + 0x1p-20, 0.1 + 0x1p-20 * 0.75, 0.1}, 1000, 7, 5, 3};
    int steps = 0;
    Location last{};
    while (!loc.deep) {
        ASSERT_LT(++steps, 60);
        last = loc;
        ASSERT_EQ(StepLocation(loc, CX, CY, AboutCentre(2), &loc), NavResult::Moved);
    }
    // The first deep one: the previous region's place, zoomed by two.
    const DeepPlaceRef from = DeepPlaceOfRegion(last.region, CX, CY);
    ASSERT_TRUE(from);
    EXPECT_TRUE(SameDeepRegion(*loc.deep, *ZoomAboutCentrePlace(*from, 2)));
    EXPECT_TRUE(RegionIsShallow(last.region.reLeft, last.region.reRight, last.region.imBottom, last.region.imTop, CX, CY));
    EXPECT_FALSE(PlaceIsShallow(*loc.deep));
    EXPECT_EQ(loc.maxIter, 1000);
    // Deeper, and out again to the doubles.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(StepLocation(loc, CX, CY, Wheel(100, 100, 0.5), &loc), NavResult::Moved);
    int out = 0;
    while (loc.deep) {
        ASSERT_LT(++out, 60);
        ASSERT_EQ(StepLocation(loc, CX, CY, Out(), &loc), NavResult::Moved);
    }
    EXPECT_TRUE(RegionIsShallow(loc.region.reLeft, loc.region.reRight, loc.region.imBottom, loc.region.imTop, CX, CY));
    EXPECT_TRUE(SameRegion(loc.region, SettledLocation(loc, CX, CY).region));
}

// The start's region at a window of other proportions has rows higher than
// its columns are wide; a zoom that crosses below the doubles from there
// makes the pixels square and still keeps the point under the pointer (the
// wheel) and the selection's centre where they were, on both axes.
TEST(DeepNavigation, ACrossingFromStretchedPixelsKeepsTheStepsPoint)
{
    const double d = 0x1.8p-43, e = 1.25 * d;  // a halving of d is below what doubles resolve at 0.75
    const double left = -0.75 - d * CX / 2, bottom = 0.1 - e * CY / 2;
    const Location now{Region{left, left + d * CX, bottom + e * CY, bottom}, 1000, 7, 5, 3};
    ASSERT_TRUE(RegionIsShallow(now.region.reLeft, now.region.reRight, now.region.imBottom, now.region.imTop, CX, CY));
    const struct {
        const char* what;
        NavStep step;
        POINTL from, to;  // the step's pixel before, and where its point is after
    } cases[] = {
        {"wheel near the top", Wheel(100, 440, 0.5), {100, 440}, {100, 440}},
        {"wheel near the bottom", Wheel(600, 30, 0.5), {600, 30}, {600, 30}},
        {"selection above the middle", Selection({500, 400}, {530, 420}), {500, 400}, {CX / 2, CY / 2}},
        {"selection below the middle", Selection({150, 60}, {180, 80}), {150, 60}, {CX / 2, CY / 2}},
        {"+ about the centre", AboutCentre(2), {CX / 2, CY / 2}, {CX / 2, CY / 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Location next{};
        ASSERT_EQ(StepLocation(now, CX, CY, c.step, &next), NavResult::Moved);
        ASSERT_TRUE(next.deep) << "the step crosses";
        const DeepRegion& place = *next.deep;
        const double s = FeToDouble(place.spacing);
        const double re = mpfr_get_d(place.re.get(), MPFR_RNDN) + (c.to.x - place.cx / 2) * s;
        const double im = mpfr_get_d(place.im.get(), MPFR_RNDN) + (c.to.y - place.cy / 2) * s;
        EXPECT_LT(std::fabs(re - (left + d * c.from.x)) / s, 0.01);
        EXPECT_LT(std::fabs(im - (bottom + e * c.from.y)) / s, 0.01);
    }
}

// A region of doubles beyond the old floor zooms on at depth; the deep
// path stops at its own floor, out is allowed there; a zoom out past the
// largest doubles changes nothing.
TEST(DeepNavigation, TheFloorIsTheDeepPathsOwn)
{
    const double u = std::ldexp(1.0, -52);
    const Location shallowPast{Region{1.0, 1.0 + CX * 6 * u, 1.0 + CY * 6 * u, 1.0}, 1000, 7, 5, 3};
    ASSERT_TRUE(ZoomWouldPassFloor(shallowPast.region, ZoomAboutCentreRegion(shallowPast.region, 2), CX, CY));
    Location next{};
    ASSERT_EQ(StepLocation(shallowPast, CX, CY, AboutCentre(2), &next), NavResult::Moved);
    EXPECT_TRUE(next.deep);

    const Exact x(-1.5, 0.0, FloatExp{1.0, DEEP_FLOOR_EXP});
    const Location atFloor = LocationAt(x.At(0, 0, 0));
    for (const NavStep& in : {AboutCentre(2), Wheel(3, 3, 0.5), Selection({320, 240}, {400, 300})})
        EXPECT_EQ(StepLocation(atFloor, CX, CY, in, &next), NavResult::Floor);
    ASSERT_EQ(StepLocation(atFloor, CX, CY, Out(), &next), NavResult::Moved);
    EXPECT_EQ(next.deep->spacing.e, DEEP_FLOOR_EXP + 1);

    const Location huge{Region{-8e307, 8e307, 8e307, -8e307}, 1000, 7, 5, 3};
    EXPECT_EQ(StepLocation(huge, CX, CY, Out(), &next), NavResult::Unchanged);
}

// The worker's location: doubles too deep for themselves get a place,
// a place shallow again its doubles.
TEST(DeepNavigation, SettlesRegionsAndPlacesOnTheirPath)
{
    const Region deepDoubles{-0.75, -0.75 + 2000 * 0x1p-52, 0.1 + 1500 * 0x1p-52, 0.1};
    const Location a = SettledLocation(Location{deepDoubles, 1000, 7, 5, 3}, 2000, 1500);
    ASSERT_TRUE(a.deep);
    EXPECT_TRUE(SameDeepRegion(*a.deep, *DeepPlaceOfRegion(deepDoubles, 2000, 1500)));
    const Location shallow{DEFAULT_REGION, 1000, 7, 5, 3, DeepPlaceOfRegion(DEFAULT_REGION, CX, CY)};
    const Location b = SettledLocation(shallow, CX, CY);
    EXPECT_FALSE(b.deep);
    EXPECT_TRUE(SameRegion(b.region, RegionOfPlace(*shallow.deep)));
    // A place at another size keeps its centre and spacing at this one; a
    // view without a picture yet keeps it as it is.
    const Location atDepth = LocationAt(Exact(-1.25, 0.02, FloatExp{1.0, -400}).At(0, 0, 0));
    const Location wider = SettledLocation(atDepth, 2 * CX, CY);
    ASSERT_TRUE(wider.deep);
    EXPECT_EQ(wider.deep->cx, 2 * CX);
    EXPECT_TRUE(mpfr_equal_p(wider.deep->re.get(), atDepth.deep->re.get()));
    EXPECT_TRUE(SameLocation(SettledLocation(atDepth, 0, 0), atDepth));
}

}  // namespace
