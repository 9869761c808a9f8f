/*
 * Iterates z^2 + c from zero in blocks of ten steps and tests for escape only between blocks, then
 * replays the block that escaped to find the exact step.
 */
#include "exactorbit.h"

#include "engine/iterate.h"

ExactOrbit::ExactOrbit(mpfr_prec_t bits) : bits_(bits)
{
    mpfr_inits2(bits, x_, y_, x2_, y2_, r2_, sum_, xKept_, yKept_, static_cast<mpfr_ptr>(nullptr));
}

ExactOrbit::~ExactOrbit()
{
    mpfr_clears(x_, y_, x2_, y2_, r2_, sum_, xKept_, yKept_, static_cast<mpfr_ptr>(nullptr));
}

void ExactOrbit::Squares()
{
    mpfr_sqr(x2_, x_, MPFR_RNDN);
    mpfr_sqr(y2_, y_, MPFR_RNDN);
    mpfr_add(r2_, x2_, y2_, MPFR_RNDN);
}

void ExactOrbit::Step(mpfr_srcptr cre, mpfr_srcptr cim)
{
    // 2xy = (x + y)^2 - x^2 - y^2: three squares and no product.
    mpfr_add(sum_, x_, y_, MPFR_RNDN);
    mpfr_sqr(sum_, sum_, MPFR_RNDN);
    // r2_, x2_ and y2_ must come from Squares() on this same z. The new x_ needs only the squares,
    // so y_ may be overwritten first.
    mpfr_sub(sum_, sum_, r2_, MPFR_RNDN);
    mpfr_add(y_, sum_, cim, MPFR_RNDN);
    mpfr_sub(x_, x2_, y2_, MPFR_RNDN);
    mpfr_add(x_, x_, cre, MPFR_RNDN);
}

int32_t ExactOrbit::Count(mpfr_srcptr cre, mpfr_srcptr cim, int32_t limit)
{
    if (InsideByTest(mpfr_get_d(cre, MPFR_RNDN), mpfr_get_d(cim, MPFR_RNDN)))
        return POINT_INSIDE;

    mpfr_set_zero(x_, 1);
    mpfr_set_zero(y_, 1);
    // 64 bits, as n can pass the limit by up to 9.
    int64_t n = 0;
    while (n < limit) {
        Squares();
        if (Escaped())
            break;
        Step(cre, cim);
        mpfr_set(xKept_, x_, MPFR_RNDN);
        mpfr_set(yKept_, y_, MPFR_RNDN);
        for (int step = 1; step < 10; ++step) {
            Squares();
            Step(cre, cim);
        }
        n += 10;
    }
    if (n >= limit)
        return NoEscapeCount(limit);

    // The first escape lies in the block that ends at n: count it again
    // from the value after that block's first step.
    mpfr_swap(x_, xKept_);
    mpfr_swap(y_, yKept_);
    // If the test fails at n = 20, the kept value is that after step 11, so k starts at 11.
    int64_t k = n - 9;
    while (k < n) {
        Squares();
        if (Escaped())
            break;
        Step(cre, cim);
        ++k;
    }
    return static_cast<int32_t>(k);
}
