// An MPFR number that frees itself, and the conversions between MPFR and
// FloatExp.
#pragma once

#include <mpfr.h>

#include "engine/floatexp.h"

class MpfrValue {
public:
    explicit MpfrValue(mpfr_prec_t bits)
    {
        mpfr_init2(m_v, bits);
        mpfr_set_zero(m_v, 1);
    }
    MpfrValue(const MpfrValue& other)
    {
        mpfr_init2(m_v, mpfr_get_prec(other.m_v));
        mpfr_set(m_v, other.m_v, MPFR_RNDN);
    }
    MpfrValue& operator=(const MpfrValue& other)
    {
        if (this != &other) {
            mpfr_set_prec(m_v, mpfr_get_prec(other.m_v));
            mpfr_set(m_v, other.m_v, MPFR_RNDN);
        }
        return *this;
    }
    ~MpfrValue() { mpfr_clear(m_v); }

    mpfr_ptr get() { return m_v; }
    mpfr_srcptr get() const { return m_v; }
    mpfr_prec_t Bits() const { return mpfr_get_prec(m_v); }

private:
    mpfr_t m_v;
};

// x rounded to nearest to 53 bits; the exponent as MPFR holds it.
inline FloatExp FeFromMpfr(mpfr_srcptr x)
{
    if (mpfr_zero_p(x))
        return FloatExp{mpfr_signbit(x) ? -0.0 : 0.0, FLOATEXP_ZERO_EXP};
    long ex = 0;
    const double d = mpfr_get_d_2exp(&ex, x, MPFR_RNDN);  // 0.5 <= |d| < 1
    return FeNormalise(d, ex);
}

// r = a exactly (r holds at least 53 bits, and MPFR's exponent range a's).
inline void FeToMpfr(mpfr_ptr r, FloatExp a)
{
    mpfr_set_d(r, a.m, MPFR_RNDN);
    if (a.m != 0)
        mpfr_mul_2si(r, r, static_cast<long>(a.e), MPFR_RNDN);
}
