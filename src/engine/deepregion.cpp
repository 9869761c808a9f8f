// The deep region and the rule between the two paths.
#include "engine/deepregion.h"

#include <algorithm>
#include <cmath>
#include <limits>

bool RegionIsShallow(double reLeft, double reRight, double imBottom, double imTop, int32_t cx, int32_t cy)
{
    const double largest = std::max({std::fabs(reLeft), std::fabs(reRight), std::fabs(imBottom), std::fabs(imTop)});
    if (!std::isfinite(largest))
        return true;
    const double spacing = std::min((reRight - reLeft) / cx, (imTop - imBottom) / cy);
    // The unit in the last place of the largest coordinate: the distance to
    // the next double above it (exact).
    const double ulp = std::nextafter(largest, std::numeric_limits<double>::infinity()) - largest;
    return spacing >= 1024 * ulp;
}

bool SameDeepRegion(const DeepRegion& a, const DeepRegion& b)
{
    return mpfr_equal_p(a.re.get(), b.re.get()) && mpfr_equal_p(a.im.get(), b.im.get()) &&
           a.spacing.m == b.spacing.m && a.spacing.e == b.spacing.e && a.cx == b.cx && a.cy == b.cy;
}

long DeepBits(FloatExp spacing)
{
    // spacing = m * 2^e with 1 <= m < 2: -log2(spacing) lies in (-e - 1, -e],
    // and rounded up it is -e.
    return static_cast<long>(std::max<int64_t>(64, 80 - spacing.e));
}

bool SetDeepRegion(DeepRegion* pRegion, const char* pszRe, const char* pszIm, FloatExp spacing, int32_t cx,
                   int32_t cy)
{
    if (!(spacing.m > 0) || cx < 1 || cy < 1)
        return false;
    const long bits = DeepBits(spacing);
    MpfrValue re(bits), im(bits);
    if (mpfr_set_str(re.get(), pszRe, 10, MPFR_RNDN) != 0 || mpfr_set_str(im.get(), pszIm, 10, MPFR_RNDN) != 0 ||
        !mpfr_number_p(re.get()) || !mpfr_number_p(im.get()))
        return false;
    pRegion->re = re;
    pRegion->im = im;
    pRegion->spacing = spacing;
    pRegion->cx = cx;
    pRegion->cy = cy;
    return true;
}

FloatExp DeepOffset(FloatExp spacing, int32_t i, int32_t n)
{
    return FeFromDouble(static_cast<double>(i) - static_cast<double>(n / 2)) * spacing;
}

double DeepPointDouble(mpfr_srcptr centre, FloatExp offset)
{
    // The offset's 53 bits lie within the centre's bits or beyond them: a
    // sum wide enough for both is exact, and the double its one rounding.
    if (offset.m == 0)
        return mpfr_get_d(centre, MPFR_RNDN);
    const mpfr_exp_t centreExp = mpfr_zero_p(centre) ? 0 : mpfr_get_exp(centre);
    const int64_t lowest = std::min<int64_t>(offset.e - 53, centreExp - static_cast<int64_t>(mpfr_get_prec(centre)));
    const int64_t highest = std::max<int64_t>(offset.e + 2, centreExp + 1);
    MpfrValue sum(static_cast<mpfr_prec_t>(highest - lowest + 2));
    MpfrValue off(53);
    FeToMpfr(off.get(), offset);
    mpfr_add(sum.get(), centre, off.get(), MPFR_RNDN);
    return mpfr_get_d(sum.get(), MPFR_RNDN);
}

namespace {

void Axis(mpfr_srcptr centre, FloatExp spacing, int32_t n, std::vector<FloatExp>* pOffsets, std::vector<double>* pDoubles)
{
    pOffsets->resize(static_cast<size_t>(std::max(n, 0)));
    pDoubles->resize(pOffsets->size());
    for (int32_t i = 0; i < n; ++i) {
        (*pOffsets)[i] = DeepOffset(spacing, i, n);
        (*pDoubles)[i] = DeepPointDouble(centre, (*pOffsets)[i]);
    }
}

}  // namespace

void DeepColumns(const DeepRegion& region, std::vector<FloatExp>* pOffsets, std::vector<double>* pXs)
{
    Axis(region.re.get(), region.spacing, region.cx, pOffsets, pXs);
}

void DeepRows(const DeepRegion& region, std::vector<FloatExp>* pOffsets, std::vector<double>* pYs)
{
    Axis(region.im.get(), region.spacing, region.cy, pOffsets, pYs);
}
