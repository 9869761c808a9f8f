#include "deepplace.h"

#include <algorithm>
#include <cmath>

#include "engine/deeplocation.h"

namespace {

// The exponent one above a value's top bit, and its lowest bit's (0 for
// zero, which has none).
int64_t TopExp(mpfr_srcptr x)
{
    return mpfr_zero_p(x) ? INT64_MIN / 8 : static_cast<int64_t>(mpfr_get_exp(x));
}

int64_t LowExp(mpfr_srcptr x)
{
    return mpfr_zero_p(x) ? INT64_MAX / 8 : static_cast<int64_t>(mpfr_get_exp(x)) - mpfr_get_prec(x);
}

// a + b exactly: a value of every bit between the higher top and the lower
// lowest bit.
MpfrValue ExactSum(mpfr_srcptr a, mpfr_srcptr b)
{
    if (mpfr_zero_p(a) || mpfr_zero_p(b)) {
        MpfrValue r(std::max(mpfr_get_prec(a), mpfr_get_prec(b)));
        mpfr_add(r.get(), a, b, MPFR_RNDN);
        return r;
    }
    const int64_t top = std::max(TopExp(a), TopExp(b)) + 1, low = std::min(LowExp(a), LowExp(b));
    MpfrValue r(static_cast<mpfr_prec_t>(std::max<int64_t>(top - low, 2)));
    mpfr_add(r.get(), a, b, MPFR_RNDN);
    return r;
}

// k * spacing, exactly.
MpfrValue Pixels(FloatExp spacing, int64_t k)
{
    MpfrValue v(128);
    FeToMpfr(v.get(), spacing);
    mpfr_mul_si(v.get(), v.get(), static_cast<long>(k), MPFR_RNDN);  // 53 + 64 bits
    return v;
}

// The spacing times num / den, rounded once (to 128 bits, then to 53).
FloatExp SpacingTimes(FloatExp spacing, double num, double den)
{
    MpfrValue v(128), d(64);
    FeToMpfr(v.get(), spacing);
    mpfr_mul_d(v.get(), v.get(), num, MPFR_RNDN);
    mpfr_set_d(d.get(), den, MPFR_RNDN);
    mpfr_div(v.get(), v.get(), d.get(), MPFR_RNDN);
    return FeFromMpfr(v.get());
}

// x rounded to the nearest multiple of the spacing's quantum, in a value
// of at least DeepBits(spacing) bits that holds it exactly.
MpfrValue OnQuantum(mpfr_srcptr x, FloatExp spacing)
{
    const int64_t q = DeepQuantumExp(spacing);
    const long bits = DeepBits(spacing);
    MpfrValue out(bits);
    if (mpfr_zero_p(x) || TopExp(x) < q - 1)
        return out;  // below half a quantum: zero
    MpfrValue scaled(mpfr_get_prec(x));
    mpfr_mul_2si(scaled.get(), x, -q, MPFR_RNDN);  // exact
    // The integer has at most TopExp - q bits, one more if it rounds up.
    MpfrValue whole(static_cast<mpfr_prec_t>(std::max<int64_t>(TopExp(x) - q + 1, 2)));
    mpfr_rint(whole.get(), scaled.get(), MPFR_RNDN);
    out = MpfrValue(std::max<mpfr_prec_t>(bits, whole.Bits()));
    mpfr_mul_2si(out.get(), whole.get(), q, MPFR_RNDN);  // exact
    return out;
}

// A centre kept as it is, in at least DeepBits(spacing) bits.
MpfrValue Kept(mpfr_srcptr x, FloatExp spacing)
{
    MpfrValue out(std::max<mpfr_prec_t>(DeepBits(spacing), mpfr_get_prec(x)));
    mpfr_set(out.get(), x, MPFR_RNDN);  // exact
    return out;
}

// fOnQuantum: the centre rounded to the spacing's quantum; else kept.
DeepPlaceRef NewPlace(mpfr_srcptr re, mpfr_srcptr im, FloatExp spacing, int32_t cx, int32_t cy, bool fOnQuantum = true)
{
    if (!(spacing.m > 0) || cx < 1 || cy < 1)
        return nullptr;
    auto place = std::make_shared<DeepRegion>();
    place->re = fOnQuantum ? OnQuantum(re, spacing) : Kept(re, spacing);
    place->im = fOnQuantum ? OnQuantum(im, spacing) : Kept(im, spacing);
    place->spacing = spacing;
    place->cx = cx;
    place->cy = cy;
    // The edges rounded are what the shared record holds: they must be
    // numbers, though below the doubles they may meet.
    const Region r = RegionOfPlace(*place);
    if (!std::isfinite(r.reLeft) || !std::isfinite(r.reRight) || !std::isfinite(r.imTop) || !std::isfinite(r.imBottom))
        return nullptr;
    return place;
}

// The point of pixel k of an axis about its centre c.
MpfrValue PointOf(mpfr_srcptr c, FloatExp spacing, int64_t k)
{
    const MpfrValue off = Pixels(spacing, k);
    return ExactSum(c, off.get());
}

}  // namespace

int64_t DeepQuantumExp(FloatExp spacing)
{
    return spacing.e - 80;
}

DeepPlaceRef DeepPlaceOfEdges(mpfr_srcptr reLeft, mpfr_srcptr reRight, mpfr_srcptr imBottom, mpfr_srcptr imTop,
                              LONG cx, LONG cy)
{
    if (cx < 1 || cy < 1 || !mpfr_number_p(reLeft) || !mpfr_number_p(reRight) || !mpfr_number_p(imBottom) ||
        !mpfr_number_p(imTop) || mpfr_cmp(reLeft, reRight) >= 0 || mpfr_cmp(imBottom, imTop) >= 0)
        return nullptr;
    const mpfr_prec_t bits = std::max({mpfr_get_prec(reLeft), mpfr_get_prec(reRight), mpfr_get_prec(imBottom),
                                       mpfr_get_prec(imTop)}) + 64;
    MpfrValue width(bits), height(bits);
    mpfr_sub(width.get(), reRight, reLeft, MPFR_RNDN);
    mpfr_sub(height.get(), imTop, imBottom, MPFR_RNDN);
    mpfr_div_si(width.get(), width.get(), cx, MPFR_RNDN);
    const FloatExp spacing = FeFromMpfr(width.get());
    // Far past the floor a centre would take more memory than any view
    // could show (a typed exponent of millions).
    if (spacing.e < DEEP_FLOOR_EXP - 64)
        return nullptr;
    // The real part of pixel cx/2; the imaginary part of the row cy/2 of
    // the region's own rows (its height over cy each).
    const MpfrValue reOff = Pixels(spacing, cx / 2);
    MpfrValue re(bits + 64), im(bits + 64);
    mpfr_add(re.get(), reLeft, reOff.get(), MPFR_RNDN);
    mpfr_mul_si(height.get(), height.get(), cy / 2, MPFR_RNDN);
    mpfr_div_si(height.get(), height.get(), cy, MPFR_RNDN);
    mpfr_add(im.get(), imBottom, height.get(), MPFR_RNDN);
    return NewPlace(re.get(), im.get(), spacing, cx, cy);
}

DeepPlaceRef DeepPlaceOfRegion(const Region& r, LONG cx, LONG cy)
{
    if (!RegionIsSound(r) || cx < 1 || cy < 1)
        return nullptr;
    MpfrValue l(53), rr(53), b(53), t(53);
    mpfr_set_d(l.get(), r.reLeft, MPFR_RNDN);
    mpfr_set_d(rr.get(), r.reRight, MPFR_RNDN);
    mpfr_set_d(b.get(), r.imBottom, MPFR_RNDN);
    mpfr_set_d(t.get(), r.imTop, MPFR_RNDN);
    return DeepPlaceOfEdges(l.get(), rr.get(), b.get(), t.get(), cx, cy);
}

DeepEdges DeepPlaceEdges(const DeepRegion& place)
{
    const int32_t cx = place.cx, cy = place.cy;
    return DeepEdges{PointOf(place.re.get(), place.spacing, -(cx / 2)),
                     PointOf(place.re.get(), place.spacing, cx - cx / 2),
                     PointOf(place.im.get(), place.spacing, -(cy / 2)),
                     PointOf(place.im.get(), place.spacing, cy - cy / 2)};
}

DeepPlaceRef PlaceOfDeepDoubles(const Region& r, LONG cx, LONG cy)
{
    if (!RegionIsSound(r) || cx < 1 || cy < 1 || RegionIsShallow(r.reLeft, r.reRight, r.imBottom, r.imTop, cx, cy) ||
        !ZoomWouldPassFloor(DEFAULT_REGION, r, cx, cy))
        return nullptr;
    const DeepPlaceRef place = DeepPlaceOfRegion(r, cx, cy);
    return place && !PlaceIsShallow(*place) ? place : nullptr;
}

DeepPlaceRef PlaceWithSize(const DeepRegion& place, LONG cx, LONG cy)
{
    auto sized = std::make_shared<DeepRegion>(place);
    sized->cx = cx;
    sized->cy = cy;
    return sized;
}

Region RegionOfPlace(const DeepRegion& place)
{
    const RoundedEdges e = DeepRegionEdges(place);
    return Region{e.reLeft, e.reRight, e.imTop, e.imBottom};
}

bool PlaceIsShallow(const DeepRegion& place)
{
    const Region r = RegionOfPlace(place);
    return RegionIsSound(r) && RegionIsShallow(r.reLeft, r.reRight, r.imBottom, r.imTop, place.cx, place.cy);
}

bool PlaceIsPastDeepFloor(const DeepRegion& place)
{
    return place.spacing.e < DEEP_FLOOR_EXP;
}

DeepPlaceRef PlaceOfDeepRegion(const DeepRegion& region)
{
    return NewPlace(region.re.get(), region.im.get(), region.spacing, region.cx, region.cy);
}

DeepPlaceRef PannedPlace(const DeepRegion& place, LONG dRe, LONG dIm)
{
    // Exact whatever the centre carries (a file's place may carry more
    // than the quantum): the pixels a pan keeps are those of the new place.
    const MpfrValue re = PointOf(place.re.get(), place.spacing, dRe);
    const MpfrValue im = PointOf(place.im.get(), place.spacing, dIm);
    return NewPlace(re.get(), im.get(), place.spacing, place.cx, place.cy, false);
}

DeepPlaceRef SelectionZoomPlace(const DeepRegion& place, POINTL ptlCentre, POINTL ptlCorner)
{
    const int64_t wide = 2 * std::abs(static_cast<int64_t>(ptlCorner.x) - ptlCentre.x);
    if (wide == 0)
        return nullptr;
    const MpfrValue re = PointOf(place.re.get(), place.spacing, ptlCentre.x - place.cx / 2);
    const MpfrValue im = PointOf(place.im.get(), place.spacing, ptlCentre.y - place.cy / 2);
    const FloatExp spacing = SpacingTimes(place.spacing, static_cast<double>(wide), place.cx);
    return NewPlace(re.get(), im.get(), spacing, place.cx, place.cy);
}

DeepPlaceRef ZoomOutPlace(const DeepRegion& place)
{
    return NewPlace(place.re.get(), place.im.get(), FeTimesPow2(place.spacing, 1), place.cx, place.cy);
}

DeepPlaceRef ZoomAboutCentrePlace(const DeepRegion& place, double f)
{
    if (!(f > 0) || !std::isfinite(f))
        return nullptr;
    return NewPlace(place.re.get(), place.im.get(), SpacingTimes(place.spacing, 1, f), place.cx, place.cy);
}

DeepPlaceRef WheelZoomPlace(const DeepRegion& place, LONG x, LONG y, double f)
{
    if (!(f > 0) || !std::isfinite(f))
        return nullptr;
    const FloatExp spacing = SpacingTimes(place.spacing, f, 1);
    const int64_t i = x - place.cx / 2, j = y - place.cy / 2;
    // The pointer's point, then back from it by as many new pixels.
    const MpfrValue re0 = PointOf(place.re.get(), place.spacing, i);
    const MpfrValue im0 = PointOf(place.im.get(), place.spacing, j);
    const MpfrValue re = PointOf(re0.get(), spacing, -i);
    const MpfrValue im = PointOf(im0.get(), spacing, -j);
    return NewPlace(re.get(), im.get(), spacing, place.cx, place.cy);
}

DeepPlaceRef ResizedPlace(const DeepRegion& chosen, LONG cx, LONG cy)
{
    if (cx < 1 || cy < 1)
        return nullptr;
    // Wider than chosen: the height stays, so the rows set the spacing;
    // otherwise the width does.
    const bool fWider = static_cast<int64_t>(cx) * chosen.cy > static_cast<int64_t>(chosen.cx) * cy;
    const FloatExp spacing = fWider ? SpacingTimes(chosen.spacing, chosen.cy, cy)
                                    : SpacingTimes(chosen.spacing, chosen.cx, cx);
    return NewPlace(chosen.re.get(), chosen.im.get(), spacing, cx, cy);
}
