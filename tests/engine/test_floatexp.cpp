// FloatExp against MPFR: every operation must be the exact result rounded
// once to 53 bits, at every exponent, for zero and both signs.
#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/floatexp.h"
#include "engine/mpfrvalue.h"

namespace {

// MPFR with the widest exponent range it has, so that its 53-bit results
// are the exactly rounded ones at FloatExp's exponents too.
class FloatExpVsMpfr : public testing::Test {
protected:
    void SetUp() override
    {
        m_emin = mpfr_get_emin();
        m_emax = mpfr_get_emax();
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
    }
    void TearDown() override
    {
        mpfr_set_emin(m_emin);
        mpfr_set_emax(m_emax);
    }

private:
    mpfr_exp_t m_emin = 0, m_emax = 0;
};

std::string Text(mpfr_srcptr x)
{
    char buf[128];
    mpfr_snprintf(buf, sizeof buf, "%.20Rg", x);
    return buf;
}

std::string Text(FloatExp a)
{
    return std::to_string(a.m) + " * 2^" + std::to_string(a.e);
}

// Whether a FloatExp is in its normal form: 1 <= |m| < 2, or zero.
bool IsNormal(FloatExp a)
{
    if (a.m == 0)
        return a.e == FLOATEXP_ZERO_EXP;
    return std::fabs(a.m) >= 1 && std::fabs(a.m) < 2;
}

constexpr int64_t E_HUGE = int64_t{1} << 58;

// Operands at the exponents' extremes, zero of both signs, the mantissas'
// ends, and pairs whose sums tie, cancel or lie at the shifts where the
// smaller one's bits leave the larger one's range.
const FloatExp OPERANDS[] = {
    {0.0, FLOATEXP_ZERO_EXP},
    {-0.0, FLOATEXP_ZERO_EXP},
    {1.0, 0},
    {-1.0, 0},
    {1.0, -53},
    {-1.0, -54},
    {-1.5, -54},
    {1.0000000000000002, -53},
    {1.9999999999999998, 1},
    {-1.9999999999999998, 1},
    {1.5, 1023},
    {1.5, 1024},
    {1.25, -1022},
    {1.25, -1023},
    {1.75, -1074},
    {-1.75, -1100},
    {1.3333333333333333, -3330},
    {-1.1, -3331},
    {1.6, 3330},
    {1.25, E_HUGE},
    {-1.25, E_HUGE},
    {1.5, -E_HUGE},
    {-1.0000000000000002, -E_HUGE},
};

using FeOp = FloatExp (*)(FloatExp, FloatExp);
using MpfrOp = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

struct OpCase {
    const char* what;
    FeOp fe;
    MpfrOp mp;
};

const OpCase OPS[] = {
    {"+", [](FloatExp a, FloatExp b) { return a + b; }, mpfr_add},
    {"-", [](FloatExp a, FloatExp b) { return a - b; }, mpfr_sub},
    {"*", [](FloatExp a, FloatExp b) { return a * b; }, mpfr_mul},
};

// Checks op(a, b) against MPFR; false (with a message) on a difference.
void ExpectOpMatches(const OpCase& op, FloatExp a, FloatExp b)
{
    MpfrValue ma(53), mb(53), want(53), got(53);
    FeToMpfr(ma.get(), a);
    FeToMpfr(mb.get(), b);
    op.mp(want.get(), ma.get(), mb.get(), MPFR_RNDN);
    const FloatExp r = op.fe(a, b);
    FeToMpfr(got.get(), r);
    EXPECT_TRUE(mpfr_equal_p(got.get(), want.get()) || (mpfr_zero_p(got.get()) && mpfr_zero_p(want.get())))
        << Text(a) << " " << op.what << " " << Text(b) << ": " << Text(got.get()) << ", MPFR " << Text(want.get());
    EXPECT_TRUE(IsNormal(r)) << Text(a) << " " << op.what << " " << Text(b) << " gave " << Text(r);
}

TEST_F(FloatExpVsMpfr, SumsDifferencesAndProductsOfTheOperandTable)
{
    for (const OpCase& op : OPS)
        for (const FloatExp& a : OPERANDS)
            for (const FloatExp& b : OPERANDS)
                ExpectOpMatches(op, a, b);
}

// Random mantissas at exponents 0 to 70 apart, where the rounding of a sum
// depends on the smaller operand's last bits; and signs at random.
TEST_F(FloatExpVsMpfr, RandomOperandsAtCloseExponents)
{
    std::mt19937_64 rng(20270102);
    std::uniform_real_distribution<double> mant(1.0, 2.0);
    std::uniform_int_distribution<int64_t> base(-5000, 5000), gap(0, 70);
    for (int i = 0; i < 4000; ++i) {
        const int64_t e = base(rng);
        const FloatExp a{(rng() & 1) ? mant(rng) : -mant(rng), e};
        const FloatExp b{(rng() & 1) ? mant(rng) : -mant(rng), e - gap(rng)};
        for (const OpCase& op : OPS) {
            ExpectOpMatches(op, a, b);
            ExpectOpMatches(op, b, a);
        }
    }
}

TEST_F(FloatExpVsMpfr, SquaresNegationsAndExactScalings)
{
    for (const FloatExp& a : OPERANDS) {
        MpfrValue ma(53), want(53), got(53);
        FeToMpfr(ma.get(), a);
        mpfr_sqr(want.get(), ma.get(), MPFR_RNDN);
        FeToMpfr(got.get(), a * a);
        EXPECT_TRUE(mpfr_equal_p(got.get(), want.get())) << Text(a) << " squared";

        mpfr_neg(want.get(), ma.get(), MPFR_RNDN);
        FeToMpfr(got.get(), -a);
        EXPECT_TRUE(mpfr_equal_p(got.get(), want.get())) << "-" << Text(a);

        mpfr_mul_2si(want.get(), ma.get(), -7, MPFR_RNDN);
        FeToMpfr(got.get(), FeTimesPow2(a, -7));
        EXPECT_TRUE(mpfr_equal_p(got.get(), want.get())) << Text(a) << " / 128";
        EXPECT_TRUE(IsNormal(FeTimesPow2(a, 1))) << Text(a) << " * 2";
    }
}

TEST_F(FloatExpVsMpfr, OrderOfEveryPair)
{
    for (const FloatExp& a : OPERANDS)
        for (const FloatExp& b : OPERANDS) {
            MpfrValue ma(53), mb(53);
            FeToMpfr(ma.get(), a);
            FeToMpfr(mb.get(), b);
            const bool want = mpfr_less_p(ma.get(), mb.get()) != 0;
            EXPECT_EQ(a < b, want) << Text(a) << " < " << Text(b);
            if (a.m >= 0 && b.m >= 0) {
                EXPECT_EQ(FeLessNonNegative(a, b), want) << Text(a) << " < " << Text(b) << " (non-negative)";
            }
        }
}

TEST_F(FloatExpVsMpfr, DoublesGoInExactlyAndComeOutRoundedToNearest)
{
    const double doubles[] = {0.0,  -0.0,    1.0,           -2.5,           DBL_MAX, -DBL_MAX, DBL_MIN,
                              -DBL_MIN, DBL_TRUE_MIN, 3 * DBL_TRUE_MIN, 0x1.fffffffffffffp-1023, 1e-300, 0.1};
    for (const double d : doubles) {
        const FloatExp a = FeFromDouble(d);
        EXPECT_TRUE(IsNormal(a)) << d;
        MpfrValue got(53);
        FeToMpfr(got.get(), a);
        EXPECT_EQ(mpfr_get_d(got.get(), MPFR_RNDN), d) << d;
        EXPECT_EQ(std::signbit(FeToDouble(a)), std::signbit(d)) << d;
        EXPECT_EQ(FeToDouble(a), d) << d;
    }
    // Below the doubles' range a value rounds to a subnormal or to zero
    // (ties to even), above it to an infinity.
    const FloatExp values[] = {{1.0, -1075}, {1.5, -1075}, {1.0000000000000002, -1075}, {1.5, -1074},
                               {1.75, -1060}, {-1.3, -1050}, {1.0, -1100},            {1.0, -E_HUGE},
                               {1.9999999999999998, 1023}, {1.0, 1024},               {-1.0, E_HUGE},
                               {1.5, -1022}};
    for (const FloatExp& a : values) {
        MpfrValue m(53);
        FeToMpfr(m.get(), a);
        // MPFR's own conversion rounds to the doubles' subnormals itself.
        const double want = mpfr_get_d(m.get(), MPFR_RNDN);
        EXPECT_EQ(FeToDouble(a), want) << Text(a);
    }
}

TEST_F(FloatExpVsMpfr, MpfrValuesRoundToTheNearestFloatExp)
{
    struct {
        const char* value;
        const char* rounded;  // to 53 bits
    } const table[] = {
        {"1", "1"},
        {"0", "0"},
        {"-3.5e-1000", "-3.5e-1000"},
        // 1 + 2^-53 ties to 1; one more bit far below goes up.
        {"0x1.00000000000008p0", "1"},
        {"0x1.000000000000080000000000001p0", "0x1.0000000000001p0"},
        // Rounding up to the next power of two.
        {"0x1.fffffffffffffcp-5000", "0x1p-4999"},
        {"-0x1.fffffffffffff8000001p7000", "-0x1p7001"},
    };
    for (const auto& t : table) {
        MpfrValue v(300), want(53), got(53);
        mpfr_set_str(v.get(), t.value, 0, MPFR_RNDN);
        mpfr_set_str(want.get(), t.rounded, 0, MPFR_RNDN);
        const FloatExp a = FeFromMpfr(v.get());
        EXPECT_TRUE(IsNormal(a)) << t.value;
        FeToMpfr(got.get(), a);
        EXPECT_TRUE(mpfr_equal_p(got.get(), want.get())) << t.value << " gave " << Text(got.get());
    }
}

}  // namespace
