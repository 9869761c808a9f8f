// The reference orbit: its values on orbits known exactly, its escape, its
// wide values where doubles underflow, and that it is extended rather than
// recomputed, and stops when asked, at the end of the chunk it is in.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bla.h"
#include "engine/deeppicture.h"
#include "engine/referenceorbit.h"

namespace {

ReferenceOrbit OrbitOf(const char* re, const char* im, long bits = 200)
{
    MpfrValue cr(bits), ci(bits);
    mpfr_set_str(cr.get(), re, 0, MPFR_RNDN);
    mpfr_set_str(ci.get(), im, 0, MPFR_RNDN);
    return ReferenceOrbit(cr.get(), ci.get());
}

TEST(ReferenceOrbit, ValuesOfOrbitsKnownExactly)
{
    struct {
        const char *re, *im;
        int64_t length;
        std::vector<std::pair<double, double>> start;
        int64_t size;
        bool fEscaped;
    } const table[] = {
        {"-1", "0", 1000, {{0, 0}, {-1, 0}, {0, 0}, {-1, 0}}, 1001, false},
        {"0", "1", 1000, {{0, 0}, {0, 1}, {-1, 1}, {0, -1}, {-1, 1}}, 1001, false},
        {"-2", "0", 1000, {{0, 0}, {-2, 0}}, 2, true},  // |Z_1|^2 = 4 is an escape
        {"0.5", "0", 1000, {{0, 0}, {0.5, 0}, {0.75, 0}, {1.0625, 0}, {1.62890625, 0}}, 6, true},
        {"0.25", "0", 5000, {{0, 0}, {0.25, 0}, {0.3125, 0}}, 5001, false},
        {"1", "1", 0, {{0, 0}}, 1, false},
    };
    for (const auto& t : table) {
        ReferenceOrbit orbit = OrbitOf(t.re, t.im);
        EXPECT_TRUE(orbit.Extend(t.length, nullptr, nullptr));
        EXPECT_EQ(orbit.Size(), t.size) << t.re << " " << t.im;
        EXPECT_EQ(orbit.Escaped(), t.fEscaped) << t.re << " " << t.im;
        for (size_t m = 0; m < t.start.size() && static_cast<int64_t>(m) < orbit.Size(); ++m) {
            EXPECT_EQ(orbit.Re(m), t.start[m].first) << t.re << " " << t.im << " m " << m;
            EXPECT_EQ(orbit.Im(m), t.start[m].second) << t.re << " " << t.im << " m " << m;
        }
        EXPECT_TRUE(orbit.Wide().empty());
    }
}

// The centre of the e113 location (shared/deep) escapes at iteration 22905
// of its reference, as the research prototype found at 426 bits.
TEST(ReferenceOrbit, TheE113ReferenceEscapesAt22905)
{
    ReferenceOrbit orbit = OrbitOf(
        "-1.47981577613247326072298452597877854692240725774045369689878510139864920741002293820250517329282011"
        "227363313053159203914640783415609608168660705123082446357179491909705403381200",
        "-0.00063911193261361727152139632255671572957303918943984736047394936471220951961813321928573067036466"
        "151147195436388486168819318341208023229522609015461543581599807510715681229605",
        466);
    EXPECT_TRUE(orbit.Extend(100000, nullptr, nullptr));
    EXPECT_TRUE(orbit.Escaped());
    EXPECT_EQ(orbit.Size() - 1, 22905);
}

// An orbit extended in steps, or stopped and resumed, holds exactly the
// values of one computed at once.
TEST(ReferenceOrbit, ExtendingAndResumingGiveTheOrbitOfOneGo)
{
    const char* re = "-0.74364388703715870475219150611477";
    const char* im = "0.13182590420531197049259301636032";
    ReferenceOrbit whole = OrbitOf(re, im);
    ASSERT_TRUE(whole.Extend(5000, nullptr, nullptr));
    ASSERT_EQ(whole.Size(), 5001);

    ReferenceOrbit steps = OrbitOf(re, im);
    int polls = 0;
    auto stopAtOnce = [](void* p) { return ++*static_cast<int*>(p) > 0; };
    EXPECT_TRUE(steps.Extend(100, nullptr, nullptr));
    EXPECT_FALSE(steps.Extend(3000, stopAtOnce, &polls, 77));
    EXPECT_FALSE(steps.Extend(3000, stopAtOnce, &polls, 500));
    EXPECT_TRUE(steps.Extend(3000, nullptr, nullptr));
    EXPECT_TRUE(steps.Extend(5000, stopAtOnce, &polls, 10000));
    EXPECT_EQ(polls, 2);
    ASSERT_EQ(steps.Size(), whole.Size());
    for (int64_t m = 0; m < whole.Size(); ++m) {
        ASSERT_EQ(steps.Re(m), whole.Re(m)) << m;
        ASSERT_EQ(steps.Im(m), whole.Im(m)) << m;
    }
}

// A stop request is seen at the end of the chunk during which it came:
// the orbit then holds exactly the chunks begun, and no more.
TEST(ReferenceOrbit, AStopIsSeenAtTheEndOfTheChunkItCameIn)
{
    struct Poll {
        int calls = 0;
        int stopAt = 0;  // the call that answers stop
    };
    auto poll = [](void* p) {
        auto* q = static_cast<Poll*>(p);
        return ++q->calls >= q->stopAt;
    };
    for (const int stopAt : {1, 2, 5}) {
        for (const int32_t chunk : {1, 64, ReferenceOrbit::CHUNK}) {
            ReferenceOrbit orbit = OrbitOf("-1.1", "0.01", 3000);
            Poll p{0, stopAt};
            EXPECT_FALSE(orbit.Extend(int64_t{100} * ReferenceOrbit::CHUNK, poll, &p, chunk));
            EXPECT_EQ(p.calls, stopAt);
            EXPECT_EQ(orbit.Size() - 1, int64_t{stopAt} * chunk) << "stop at poll " << stopAt << ", chunk " << chunk;
        }
    }
}

// Where |Z_m| falls below 2^-1000 the orbit is also held as FloatExp,
// every value from Z_0 on, the tiny ones with all their bits.
TEST(ReferenceOrbit, TinyValuesAreHeldWide)
{
    ReferenceOrbit orbit = OrbitOf("0x1.8p-1100", "-0x1.4p-1200", 1300);
    ASSERT_TRUE(orbit.Extend(3, nullptr, nullptr));
    ASSERT_EQ(orbit.Wide().size(), 8u);
    EXPECT_EQ(orbit.Wide()[0].m, 0.0);
    EXPECT_EQ(orbit.Wide()[2].m, 1.5);
    EXPECT_EQ(orbit.Wide()[2].e, -1100);
    EXPECT_EQ(orbit.Wide()[3].m, -1.25);
    EXPECT_EQ(orbit.Wide()[3].e, -1200);
    EXPECT_EQ(orbit.Re(1), 0.0) << "the double underflows";
    // Z_2 = C^2 + C: C's own bits, C^2 far below them.
    EXPECT_EQ(orbit.Wide()[4].e, -1100);
}

}  // namespace

namespace {

// A centre rounded to 146 bits from a point near the set at 300 lies far
// closer to the set than 2^-146: at its own 146 bits its orbit escapes 15
// steps early (at 4225); at 200 bits and more at 4240, its true count.
TEST(ReferenceOrbit, ACentreCloserToTheSetThanItsBitsGetsMoreBits)
{
    MpfrValue cr(146), ci(146);
    mpfr_set_str(cr.get(), "-1.479815776132473260722984525978778546922407257740453696898785101398649207410022938202505173", 10,
                 MPFR_RNDN);
    mpfr_set_str(ci.get(), "-0.000639111932613617271521396322556715729573039189439847360473949364712209519618133219285730", 10,
                 MPFR_RNDN);
    ReferenceOrbit orbit(cr.get(), ci.get());
    int polls = 0;
    EXPECT_TRUE(orbit.Extend(100000, [](void* p) { return ++*static_cast<int*>(p) < 0; }, &polls, 256));
    EXPECT_TRUE(orbit.Escaped());
    EXPECT_EQ(orbit.Size() - 1, 4240);
    EXPECT_GT(orbit.Bits(), 146);
    EXPECT_LE(orbit.Bits(), 2 * 146 + 256);
}

}  // namespace

// A long orbit's table is merged between looks at the same question: a stop
// while it is merged leaves no picture and the whole orbit kept, and the
// next call makes the table alone, as a call that was never stopped does.
TEST(DeepPictureTable, AStopWhileTheTableIsMergedIsSeenAndTheOrbitKept)
{
    constexpr int32_t limit = 400000;  // about 12 looks at the table's merges
    DeepRegion region;
    ASSERT_TRUE(SetDeepRegion(&region, "-0.1", "0.1", FloatExp{1.0, -70}, 32, 24));
    const std::shared_ptr<ReferenceOrbit> orbit = DeepReference(region);
    struct Looks {
        const ReferenceOrbit* pOrbit;
        int64_t length;
        int cDuringTable = 0;
    } looks{orbit.get(), DeepOrbitLength(limit)};
    const auto stopInTable = [](void* pCtx) {
        auto* l = static_cast<Looks*>(pCtx);
        if (l->pOrbit->Size() - 1 < l->length)
            return false;  // the orbit's chunks go on
        return ++l->cDuringTable == 3;
    };
    DeepPicture stopped;
    EXPECT_FALSE(MakeDeepPicture(region, limit, true, orbit, stopInTable, &looks, &stopped));
    EXPECT_EQ(looks.cDuringTable, 3) << "the table's merges looked until told to stop";
    EXPECT_EQ(orbit->Size() - 1, looks.length);
    const int64_t steps = orbit->StepsTaken();
    DeepPicture made, fresh;
    ASSERT_TRUE(MakeDeepPicture(region, limit, true, orbit, nullptr, nullptr, &made));
    EXPECT_EQ(orbit->StepsTaken(), steps) << "the orbit is not computed again";
    ASSERT_TRUE(MakeDeepPicture(region, limit, true, nullptr, nullptr, nullptr, &fresh));
    ASSERT_TRUE(made.blaDouble && fresh.blaDouble);
    ASSERT_EQ(made.blaDouble->Levels(), fresh.blaDouble->Levels());
    const auto level = made.blaDouble->Level(1), freshLevel = fresh.blaDouble->Level(1);
    ASSERT_EQ(level.size(), freshLevel.size());
    EXPECT_TRUE(std::equal(level.begin(), level.end(), freshLevel.begin(), [](const auto& a, const auto& b) {
        return a.ar == b.ar && a.ai == b.ai && a.br == b.br && a.bi == b.bi && a.r2 == b.r2;
    }));
}

namespace {

// Each start's longer runs sit side by side in the table's rows: for every
// even entry s of level 1, the r2 of the runs of levels 2 .. that start at
// its place, level 2 first, and 0 where the table ends before the run; the
// rows are followed by readable zeros. On orbits whose lengths leave the
// levels whole, cut short by one, or barely begun.
TEST(BlaTable, EachStartsLongerRunsSitSideBySideInItsRow)
{
    for (const int64_t length : {1, 3, 4, 5, 6, 17, 64, 65, 66, 1000, 4099}) {
        SCOPED_TRACE(length);
        ReferenceOrbit orbit = OrbitOf("-0.12", "0.75");  // in a bulb: never escapes
        ASSERT_TRUE(orbit.Extend(length, nullptr, nullptr));
        const BlaTable<double> table(orbit, FeFromDouble(1e-30));
        const int64_t first = table.Levels() >= 1 ? static_cast<int64_t>(table.Level(1).size()) : 0;
        size_t valid = 0;
        for (int64_t s = 0; s < first; s += 2) {
            int32_t runs = 0;
            for (int32_t k = 2; k <= table.Levels() && s % (int64_t{1} << (k - 1)) == 0; ++k)
                ++runs;
            ASSERT_EQ(table.LongerRuns(s), runs) << "start " << s;
            for (int32_t k = 2; k < 2 + runs; ++k) {
                const auto ix = static_cast<size_t>(s >> (k - 1));
                const double want = ix < table.Level(k).size() ? table.Level(k)[ix].r2 : 0.0;
                ASSERT_EQ(table.LongerR2(s)[k - 2], want) << "start " << s << " level " << k;
                valid += want > 0;
            }
        }
        if (length >= 64) {
            EXPECT_GT(valid, 0u) << "runs that can be valid";
        }
        const int64_t end = first - (first - 1) % 2 + 1;  // the even start after the last
        const double* after = table.LongerR2(0) + (first > 0 ? BlaTable<double>::BlaLongerRow(table.Levels(), end) : 0);
        for (size_t i = 0; i < LONGER_ROW_SLACK; ++i)
            ASSERT_EQ(after[i], 0.0) << i;
    }
}

}  // namespace
