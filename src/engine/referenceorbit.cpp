// The reference orbit: three MPFR operations of the full width a step
// (two squares and one product), the rest exact shifts and sums; nothing
// is allocated inside a chunk (but once, where the orbit becomes wide).
#include "engine/referenceorbit.h"

#include <algorithm>
#include <cmath>

namespace {

// Below this size a double keeps too few of Z_m's bits (2^-1022 and less
// are subnormal).
constexpr mpfr_exp_t WIDE_BELOW_EXP = -1000;

// The error the orbit's values may have: far below a double's last bit.
constexpr int64_t ERROR_LOG2 = -64;


}  // namespace

ReferenceOrbit::ReferenceOrbit(mpfr_srcptr re, mpfr_srcptr im)
    : m_cr(mpfr_get_prec(re)),
      m_ci(mpfr_get_prec(re)),
      m_x(mpfr_get_prec(re)),
      m_y(mpfr_get_prec(re)),
      m_x2(mpfr_get_prec(re)),
      m_y2(mpfr_get_prec(re)),
      m_xy(mpfr_get_prec(re)),
      m_maxBits(2 * mpfr_get_prec(re) + 256)
{
    mpfr_set(m_cr.get(), re, MPFR_RNDN);
    mpfr_set(m_ci.get(), im, MPFR_RNDN);
    m_cSize = std::hypot(mpfr_get_d(re, MPFR_RNDN), mpfr_get_d(im, MPFR_RNDN));
    Store();  // Z_0 = 0
}

void ReferenceOrbit::Restart(mpfr_prec_t bits)
{
    for (MpfrValue* v : {&m_x, &m_y, &m_x2, &m_y2, &m_xy}) {
        mpfr_set_prec(v->get(), bits);
        mpfr_set_zero(v->get(), 1);
    }
    m_points.clear();
    m_wide.clear();
    m_fEscaped = false;
    m_error = FloatExp{0.0, FLOATEXP_ZERO_EXP};
    Store();
}

void ReferenceOrbit::Step()
{
    ++m_steps;
    const size_t n = m_points.size() - 2;
    const double size = std::hypot(m_points[n], m_points[n + 1]);
    mpfr_ptr x = m_x.get(), y = m_y.get(), x2 = m_x2.get(), y2 = m_y2.get(), xy = m_xy.get();
    mpfr_sqr(x2, x, MPFR_RNDN);
    mpfr_sqr(y2, y, MPFR_RNDN);
    mpfr_mul(xy, x, y, MPFR_RNDN);
    mpfr_sub(x, x2, y2, MPFR_RNDN);
    mpfr_add(x, x, m_cr.get(), MPFR_RNDN);
    mpfr_mul_2ui(xy, xy, 1, MPFR_RNDN);
    mpfr_add(y, xy, m_ci.get(), MPFR_RNDN);
    // The error before, through the step (2 |Z| E + E^2), and the step's
    // own roundings: a few units of the last bit of |Z|^2 + |C|.
    const FloatExp rounding = FeFromDouble(4 * (size * size + m_cSize) + 1) * FloatExp{1.0, -static_cast<int64_t>(Bits())};
    m_error = m_error * (FeFromDouble(2 * size) + m_error) + rounding;
    // Past 1 the bound only says that the orbit needs more bits (or has
    // the most it gets); held there, its exponent stays small.
    const FloatExp one{1.0, 0};
    if (FeLessNonNegative(one, m_error))
        m_error = one;
    Store();
}

void ReferenceOrbit::Store()
{
    const double re = mpfr_get_d(m_x.get(), MPFR_RNDN), im = mpfr_get_d(m_y.get(), MPFR_RNDN);
    const auto small = [](mpfr_srcptr v) { return mpfr_zero_p(v) || mpfr_get_exp(v) < WIDE_BELOW_EXP; };
    const bool fTiny = small(m_x.get()) && small(m_y.get()) && !(mpfr_zero_p(m_x.get()) && mpfr_zero_p(m_y.get()));
    // From here on the orbit is held wide as well.
    if (m_wide.empty() && fTiny)
        MakeWide();
    m_points.push_back(re);
    m_points.push_back(im);
    if (!m_wide.empty()) {
        m_wide.push_back(FeFromMpfr(m_x.get()));
        m_wide.push_back(FeFromMpfr(m_y.get()));
    }
    m_fEscaped = !(re * re + im * im < 4.0);
}

void ReferenceOrbit::MakeWide()
{
    if (!m_wide.empty())
        return;
    // The values so far lie in the doubles' range and convert exactly.
    m_wide.reserve(m_points.capacity());
    for (const double v : m_points)
        m_wide.push_back(FeFromDouble(v));
}

bool ReferenceOrbit::Extend(int64_t length, bool (*pfnStop)(void* pCtx), void* pCtx, int32_t chunk)
{
    if (Size() - 1 >= length || m_fEscaped)
        return true;
    chunk = std::max(chunk, 1);
    const FloatExp errorMax{1.0, ERROR_LOG2};
    // Room is made between chunks, never inside one: twice what is held,
    // up to the length asked for, so that a high limit whose orbit escapes
    // early never holds the memory of one that does not.
    const auto room = [length](auto& values, int64_t end) {
        const auto want = static_cast<size_t>(2 * (end + 1));
        if (values.capacity() < want)
            values.reserve(std::max(want, std::min(2 * values.capacity(), static_cast<size_t>(2 * (length + 1)))));
    };
    for (;;) {
        const int64_t end = std::min(length, Size() - 1 + chunk);
        room(m_points, end);
        if (!m_wide.empty())
            room(m_wide, end);
        while (Size() - 1 < end && !m_fEscaped) {
            Step();
            if (FeLessNonNegative(errorMax, m_error) && Bits() < m_maxBits) {
                // Twice the bits beyond the centre's each time: the work
                // of all the starts is at most about twice the last one's.
                const mpfr_prec_t more = std::max<mpfr_prec_t>(64, Bits() - mpfr_get_prec(m_cr.get()));
                Restart(std::min(m_maxBits, Bits() + more));
            }
        }
        if (Size() - 1 >= length || m_fEscaped)
            return true;
        if (pfnStop && pfnStop(pCtx))
            return false;
    }
}
