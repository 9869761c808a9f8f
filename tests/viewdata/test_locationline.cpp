// The location line below the doubles: a place's line reads back at the
// view's size as that very place, lines of doubles stay as they were, and
// a broken deep line is refused without a change.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "viewdata/deepplace.h"

namespace {

// A place on its quantum from a centre in decimal and a spacing m * 2^e.
DeepPlaceRef Place(const char* pszRe, const char* pszIm, double m, int64_t e, int32_t cx, int32_t cy)
{
    DeepRegion r;
    EXPECT_TRUE(SetDeepRegion(&r, pszRe, pszIm, FloatExp{m, e}, cx, cy));
    return PlaceOfDeepRegion(r);
}

Location LocationAt(const DeepPlaceRef& place)
{
    Location loc{RegionOfPlace(*place), 100000, 7, 11, 3, place};
    return loc;
}

// At 1e-20, 1e-300 and 1e-1000, on the real axis, at odd and even sizes:
// the line names the place exactly, and writes the same line again.
TEST(DeepLocationLine, ReadsBackAsTheSamePlaceAtTheSameSize)
{
    const struct {
        const char* what;
        DeepPlaceRef place;
    } cases[] = {
        {"1e-20", Place("-0.743643887037158704752191506114774", "0.131825904205311970493132056385139", 1.3, -74, 640, 480)},
        {"1e-300, odd size", Place("-1.25066", "0.02012", 1.75, -1003, 311, 201)},
        {"1e-1000 on the real axis", Place("-1.7490000000000000000000000000000000000000000000001", "0", 1.0, -3325, 64, 48)},
        {"1e-1000", Place("-0.7746806106269039", "-0.1374168856037867", 1.6180339887498949, -3330, 1920, 1080)},
    };
    for (const auto& k : cases) {
        ASSERT_TRUE(k.place) << k.what;
        ASSERT_FALSE(PlaceIsShallow(*k.place)) << k.what;
        const Location loc = LocationAt(k.place);
        const std::string line = FormatLocation(loc);
        Location back{};
        ASSERT_TRUE(ParseLocationFor(line, k.place->cx, k.place->cy, &back)) << k.what << ": " << line.substr(0, 200);
        ASSERT_TRUE(back.deep) << k.what;
        EXPECT_TRUE(SameDeepRegion(*back.deep, *k.place)) << k.what;
        EXPECT_TRUE(SameLocation(back, loc)) << k.what;
        EXPECT_EQ(FormatLocation(back), line) << k.what;
    }
}

// Lines the doubles resolve at the size keep no place, however many digits
// they carry; a line typed by hand below them gets one, square, as wide as
// its columns.
TEST(DeepLocationLine, GivesAPlaceOnlyBelowTheDoubles)
{
    const std::string shallow = "zentolo re -2.2 0.75 im -1.2 1.2 limit 256 mode 3 seed 1 change 2";
    Location a{}, b{};
    ASSERT_TRUE(ParseLocation(shallow, &a));
    ASSERT_TRUE(ParseLocationFor(shallow, 640, 480, &b));
    EXPECT_FALSE(b.deep);
    EXPECT_TRUE(SameLocation(a, b));
    const std::string manyDigits =
        "zentolo re -0.75000000000000000000000000001 -0.7 im -0.1 0.1000000000000000000000000000003 "
        "limit 256 mode 3 seed 1 change 2";
    ASSERT_TRUE(ParseLocationFor(manyDigits, 640, 480, &b));
    EXPECT_FALSE(b.deep);
    EXPECT_EQ(b.region.reLeft, -0.75);

    const std::string deep = "zentolo re -0.75 -0.7499999999999999999999999999999998 im 0.1 "
                             "0.1000000000000000000000000000000001 limit 5000 mode 3 seed 1 change 2";
    ASSERT_TRUE(ParseLocationFor(deep, 200, 100, &b));
    ASSERT_TRUE(b.deep);
    EXPECT_EQ(b.deep->cx, 200);
    EXPECT_EQ(b.deep->cy, 100);
    EXPECT_NEAR(FeToDouble(b.deep->spacing), 2e-34 / 200, 1e-48);
    EXPECT_TRUE(SameRegion(b.region, RegionOfPlace(*b.deep)));
    EXPECT_EQ(b.maxIter, 5000);
    // Without a size the line is its doubles, which meet here.
    EXPECT_FALSE(ParseLocation(deep, &b));
}

// The line's words, one of them changed, and put together again.
std::string WithWord(const std::string& line, size_t k, const std::function<void(std::string&)>& change)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;)
        w.push_back(word);
    change(w.at(k));
    std::string out;
    for (const std::string& word : w) {
        if (word.empty())
            continue;
        out.append(out.empty() ? "" : " ");
        out.append(word);
    }
    return out;
}

// text put into w before its character at.
void Splice(std::string& w, size_t at, const char* text)
{
    std::string out;
    out.append(w, 0, at);
    out.append(text);
    out.append(w, at, std::string::npos);
    w = out;
}

// Few digits may take many bits. A line typed with short decimals gets the
// place its decimals name, however many bits they take at its depth; a
// place whose edges are written short (their trailing zeros dropped: one
// coordinate far larger than the other makes the quantum fine against the
// other's digits) reads back as itself.
TEST(DeepLocationLine, ShortEdgesAreReadAtTheBitsOfThePlace)
{
    const std::string typed = "zentolo re -1.74900000000000000000000000014 -1.749 im 0 1e-28 limit 100 mode 0 seed 1 change 0";
    Location loc{};
    ASSERT_TRUE(ParseLocationFor(typed, 311, 201, &loc));
    ASSERT_TRUE(loc.deep);
    // The spacing is the width over the columns, rounded once; the left
    // edge lies within a quantum of the typed one.
    MpfrValue left(400), width(400);
    mpfr_set_str(left.get(), "-1.74900000000000000000000000014", 10, MPFR_RNDN);
    mpfr_set_str(width.get(), "1.4e-28", 10, MPFR_RNDN);
    mpfr_div_si(width.get(), width.get(), 311, MPFR_RNDN);
    const FloatExp spacing = FeFromMpfr(width.get());
    EXPECT_EQ(loc.deep->spacing.m, spacing.m);
    EXPECT_EQ(loc.deep->spacing.e, spacing.e);
    const DeepEdges edges = DeepPlaceEdges(*loc.deep);
    MpfrValue off(400);
    mpfr_sub(off.get(), edges.reLeft.get(), left.get(), MPFR_RNDN);
    EXPECT_TRUE(mpfr_zero_p(off.get()) || mpfr_get_exp(off.get()) <= DeepQuantumExp(spacing));
    // An imaginary part a thousand bits above the real one (a line the
    // fuzzer made): the quantum is fine against the real edges' digits,
    // and the left one is written short. Its place reads back all the same.
    const std::string far =
        "zentolo re -1.74900000000000000000000000014000000000000000000000000000000000000000000000000000001000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000762050868265 -1.749000"
        "000000000000000000000099999999999999999999999999999999999999999999999999999999999999999999999218 im "
        "-1.13923781555568710814219915127e0302 1.15063019371124397922362114279e-302 limit 10000 mode 7 seed 1"
        " change 2";
    Location first{};
    ASSERT_TRUE(ParseLocationFor(far, 311, 201, &first));
    ASSERT_TRUE(first.deep);
    const std::string line = FormatLocation(first);
    EXPECT_NE(line.find(" re -1.74900000000000000000000000014 "), std::string::npos) << line.substr(0, 200);
    Location back{};
    ASSERT_TRUE(ParseLocationFor(line, 311, 201, &back)) << line.substr(0, 200);
    ASSERT_TRUE(back.deep);
    EXPECT_TRUE(SameDeepRegion(*back.deep, *first.deep)) << line.substr(0, 200);
    EXPECT_EQ(FormatLocation(back), line);
}

// Broken deep lines: a clear false and the location as it was.
TEST(DeepLocationLine, RefusesBrokenDeepLines)
{
    const std::string good = FormatLocation(LocationAt(Place("-1.25066", "0.02012", 1.75, -1003, 311, 201)));
    std::string nines = "-0.";
    nines.append(3100, '9');
    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"a letter in a deep edge", WithWord(good, 2, [](std::string& w) { Splice(w, 40, "x"); })},
        {"a second point", WithWord(good, 3, [](std::string& w) { Splice(w, 40, "."); })},
        {"an exponent cut off", WithWord(good, 5, [](std::string& w) { w.append("e"); })},
        {"an edge missing", WithWord(good, 6, [](std::string& w) { w.clear(); })},
        {"a plus sign", WithWord(good, 2, [](std::string& w) { Splice(w, 0, "+"); })},
        {"edges the wrong way round", WithWord(good, 3, [](std::string& w) { w = "-1.2507"; })},
        {"an exponent of millions", WithWord(WithWord(good, 2, [](std::string& w) { w = "1e-300000000"; }), 3,
                                             [](std::string& w) { w = "2e-300000000"; })},
        {"past the deep floor", WithWord(WithWord(good, 2, [](std::string& w) { w = "-1"; }), 3,
                                         [&](std::string& w) { w = nines; })},
    };
    const Location marker = LocationAt(Place("0.3", "0.4", 1.0, -200, 10, 10));
    for (const auto& k : cases) {
        Location loc = marker;
        EXPECT_FALSE(ParseLocationFor(k.line, 311, 201, &loc)) << k.what;
        EXPECT_TRUE(SameLocation(loc, marker)) << k.what;
    }
}

// The place of a region of doubles lies where that region puts its pixels:
// a square region of whole binary pixels is the place's rounded edges again,
// at even and odd sizes.
TEST(DeepPlaceOfRegion, PutsTheCentreOnTheRegionsMiddlePixel)
{
    const double s = 0x1p-40;
    for (const auto& [cx, cy] : {std::pair{64, 48}, std::pair{63, 47}, std::pair{64, 47}, std::pair{63, 48}}) {
        const Region r{-0.75 - 20 * s, -0.75 + (cx - 20) * s, 0.125 + (cy - 9) * s, 0.125 - 9 * s};
        const DeepPlaceRef place = DeepPlaceOfRegion(r, cx, cy);
        ASSERT_TRUE(place);
        const Region back = RegionOfPlace(*place);
        EXPECT_TRUE(SameRegion(back, r)) << cx << "x" << cy << ": " << back.imBottom - r.imBottom;
    }
}

}  // namespace
