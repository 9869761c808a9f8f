// The reference of a place: the point of its pixel lattice nearest to the
// middle of its cell, found in exact sums and shifts but one division
// (whose rounding lies far below a half pixel's distance).
#include "engine/deepcell.h"

#include <algorithm>

namespace {

// The smallest power of two at least n (n >= 1).
int64_t CeilPow2(int64_t n)
{
    int64_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// The whole number of pixels from the place's centre c to the lattice
// point nearest to the middle of c's cell of side 2^cellLog2:
// floor((g 2^cellLog2 - c) / spacing + 1/2) with g = floor(c / 2^cellLog2 + 1/2).
// A centre moved by m pixels within the cell gives k - m.
long PixelsToReference(mpfr_srcptr c, FloatExp spacing, int64_t cellLog2, mpfr_prec_t bits)
{
    MpfrValue t(bits), s(64);
    mpfr_mul_2si(t.get(), c, -static_cast<long>(cellLog2), MPFR_RNDN);  // exact
    mpfr_add_d(t.get(), t.get(), 0.5, MPFR_RNDN);                     // exact at these bits
    mpfr_floor(t.get(), t.get());
    mpfr_mul_2si(t.get(), t.get(), static_cast<long>(cellLog2), MPFR_RNDN);
    mpfr_sub(t.get(), t.get(), c, MPFR_RNDN);  // exact: both lie on c's last bit's grid
    FeToMpfr(s.get(), spacing);
    mpfr_div(t.get(), t.get(), s.get(), MPFR_RNDN);
    mpfr_add_d(t.get(), t.get(), 0.5, MPFR_RNDN);
    mpfr_floor(t.get(), t.get());
    return mpfr_get_si(t.get(), MPFR_RNDN);
}

}  // namespace

DeepCell DeepCellOf(const DeepRegion& place)
{
    const int64_t l = CeilPow2(2 * static_cast<int64_t>(std::max(place.cx, place.cy)));
    int64_t lLog2 = 0;
    while ((int64_t{1} << lLog2) < l)
        ++lLog2;
    // The spacing is m 2^e with 1 <= m < 2: a cell of 2^(e + lLog2) is
    // between L/2 and L pixels wide, the reference at most L/2 + 1 pixels
    // from the centre on either axis.
    const int64_t cellLog2 = place.spacing.e + lLog2;
    const int32_t reach = static_cast<int32_t>(l / 2 + 1);
    // The bits of the sums: the centre's own, and the spacing's lowest.
    const mpfr_prec_t bits = std::max<mpfr_prec_t>(place.re.Bits(), DeepBits(place.spacing)) + 64;
    const long kRe = PixelsToReference(place.re.get(), place.spacing, cellLog2, bits);
    const long kIm = PixelsToReference(place.im.get(), place.spacing, cellLog2, bits);

    DeepCell cell;
    DeepRegion& f = cell.frame;
    // The reference's bits depend on the spacing alone, so that a place of
    // the same point made any other way gets the same one.
    const long refBits = DeepBits(place.spacing) + 32;
    f.re = MpfrValue(refBits);
    f.im = MpfrValue(refBits);
    const auto shift = [&](MpfrValue* pRef, const MpfrValue& centre, long k) {
        MpfrValue step(64), sum(bits);
        FeToMpfr(step.get(), place.spacing);
        mpfr_mul_si(step.get(), step.get(), k, MPFR_RNDN);  // exact: 53 + 32 bits
        mpfr_add(sum.get(), centre.get(), step.get(), MPFR_RNDN);
        mpfr_set(pRef->get(), sum.get(), MPFR_RNDN);
    };
    shift(&f.re, place.re, kRe);
    shift(&f.im, place.im, kIm);
    f.spacing = place.spacing;
    // The frame's column t lies (t - W/2) spacings from the reference, the
    // place's column i (i - cx/2 - k): W = cx + 2 reach + 2 makes W/2 =
    // cx/2 + reach + 1 for either parity of cx, so i is frame column
    // i + reach + 1 - k, within 1 .. W - 2; rows alike.
    f.cx = place.cx + 2 * reach + 2;
    f.cy = place.cy + 2 * reach + 2;
    cell.col0 = reach + 1 - static_cast<int32_t>(kRe);
    cell.row0 = reach + 1 - static_cast<int32_t>(kIm);
    return cell;
}
