// The reference orbit: three MPFR operations of the full width a step
// (two squares and one product), the rest exact shifts and sums; nothing
// is allocated inside the loop.
#include "engine/referenceorbit.h"

#include <algorithm>

namespace {

// Below this size a double keeps too few of Z_m's bits (2^-1022 and less
// are subnormal).
constexpr mpfr_exp_t WIDE_BELOW_EXP = -1000;

}  // namespace

ReferenceOrbit::ReferenceOrbit(mpfr_srcptr re, mpfr_srcptr im)
    : m_cr(mpfr_get_prec(re)),
      m_ci(mpfr_get_prec(re)),
      m_x(mpfr_get_prec(re)),
      m_y(mpfr_get_prec(re)),
      m_x2(mpfr_get_prec(re)),
      m_y2(mpfr_get_prec(re)),
      m_xy(mpfr_get_prec(re))
{
    mpfr_set(m_cr.get(), re, MPFR_RNDN);
    mpfr_set(m_ci.get(), im, MPFR_RNDN);
    Store();  // Z_0 = 0
}

void ReferenceOrbit::Store()
{
    const OrbitPoint z{mpfr_get_d(m_x.get(), MPFR_RNDN), mpfr_get_d(m_y.get(), MPFR_RNDN)};
    const auto small = [](mpfr_srcptr v) { return mpfr_zero_p(v) || mpfr_get_exp(v) < WIDE_BELOW_EXP; };
    const bool fTiny = small(m_x.get()) && small(m_y.get()) && !(mpfr_zero_p(m_x.get()) && mpfr_zero_p(m_y.get()));
    if (m_wide.empty() && fTiny) {
        // From here on the orbit is held wide as well; the values before
        // lie in the doubles' range and convert exactly.
        m_wide.reserve(2 * m_points.capacity());
        for (const OrbitPoint& p : m_points) {
            m_wide.push_back(FeFromDouble(p.re));
            m_wide.push_back(FeFromDouble(p.im));
        }
    }
    m_points.push_back(z);
    if (!m_wide.empty()) {
        m_wide.push_back(FeFromMpfr(m_x.get()));
        m_wide.push_back(FeFromMpfr(m_y.get()));
    }
    m_fEscaped = !(z.re * z.re + z.im * z.im < 4.0);
}

bool ReferenceOrbit::Extend(int64_t length, bool (*pfnStop)(void* pCtx), void* pCtx, int32_t chunk)
{
    if (Size() - 1 >= length || m_fEscaped)
        return true;
    // One allocation for the whole extension.
    m_points.reserve(static_cast<size_t>(length + 1));
    if (!m_wide.empty())
        m_wide.reserve(static_cast<size_t>(2 * (length + 1)));
    chunk = std::max(chunk, 1);
    mpfr_ptr x = m_x.get(), y = m_y.get(), x2 = m_x2.get(), y2 = m_y2.get(), xy = m_xy.get();
    for (;;) {
        const int64_t end = std::min(length, Size() - 1 + chunk);
        while (Size() - 1 < end && !m_fEscaped) {
            mpfr_sqr(x2, x, MPFR_RNDN);
            mpfr_sqr(y2, y, MPFR_RNDN);
            mpfr_mul(xy, x, y, MPFR_RNDN);
            mpfr_sub(x, x2, y2, MPFR_RNDN);
            mpfr_add(x, x, m_cr.get(), MPFR_RNDN);
            mpfr_mul_2ui(xy, xy, 1, MPFR_RNDN);
            mpfr_add(y, xy, m_ci.get(), MPFR_RNDN);
            Store();
        }
        if (Size() - 1 >= length || m_fEscaped)
            return true;
        if (pfnStop && pfnStop(pCtx))
            return false;
    }
}
