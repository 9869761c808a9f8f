#include "deepplace.h"

#include <algorithm>
#include <cmath>

#include "engine/deeplocation.h"

namespace {

// v + k * spacing, exactly, into a value of `bits` bits or more: the sum
// gets what both need.
void AddPixels(mpfr_ptr r, mpfr_srcptr v, FloatExp spacing, int64_t k)
{
    MpfrValue step(64);
    FeToMpfr(step.get(), spacing);
    mpfr_mul_si(step.get(), step.get(), static_cast<long>(k), MPFR_RNDN);  // 53 + 32 bits: exact
    mpfr_add(r, v, step.get(), MPFR_RNDN);
}

DeepPlaceRef NewPlace(const MpfrValue& re, const MpfrValue& im, FloatExp spacing, int32_t cx, int32_t cy)
{
    auto place = std::make_shared<DeepRegion>();
    const long bits = std::max<long>({DeepBits(spacing), static_cast<long>(re.Bits()), static_cast<long>(im.Bits())});
    place->re = MpfrValue(bits);
    place->im = MpfrValue(bits);
    mpfr_set(place->re.get(), re.get(), MPFR_RNDN);
    mpfr_set(place->im.get(), im.get(), MPFR_RNDN);
    place->spacing = spacing;
    place->cx = cx;
    place->cy = cy;
    return place;
}

}  // namespace

DeepPlaceRef DeepPlaceOfRegion(const Region& r, LONG cx, LONG cy)
{
    if (!RegionIsSound(r) || cx < 1 || cy < 1)
        return nullptr;
    // The spacing, rounded once; the centre from the left edge and the
    // vertical middle, at the bits the spacing needs (the doubles' sums are
    // exact there).
    MpfrValue width(64), spacingM(64);
    mpfr_set_d(width.get(), r.reRight, MPFR_RNDN);
    mpfr_sub_d(width.get(), width.get(), r.reLeft, MPFR_RNDN);
    mpfr_div_si(spacingM.get(), width.get(), cx, MPFR_RNDN);
    const FloatExp spacing = FeFromMpfr(spacingM.get());
    const long bits = std::max<long>(DeepBits(spacing), 2200);
    MpfrValue left(bits), re(bits), mid(bits), im(bits);
    mpfr_set_d(left.get(), r.reLeft, MPFR_RNDN);
    AddPixels(re.get(), left.get(), spacing, cx / 2);
    MpfrValue half(64);
    FeToMpfr(half.get(), spacing);
    mpfr_div_2ui(half.get(), half.get(), 1, MPFR_RNDN);
    mpfr_set_d(mid.get(), r.imTop, MPFR_RNDN);
    mpfr_add_d(mid.get(), mid.get(), r.imBottom, MPFR_RNDN);
    mpfr_div_2ui(mid.get(), mid.get(), 1, MPFR_RNDN);
    if (cy % 2 == 0)
        mpfr_sub(im.get(), mid.get(), half.get(), MPFR_RNDN);
    else
        mpfr_set(im.get(), mid.get(), MPFR_RNDN);
    // Only the bits the place needs are kept.
    MpfrValue reKept(DeepBits(spacing)), imKept(DeepBits(spacing));
    mpfr_set(reKept.get(), re.get(), MPFR_RNDN);
    mpfr_set(imKept.get(), im.get(), MPFR_RNDN);
    return NewPlace(reKept, imKept, spacing, cx, cy);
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

DeepPlaceRef PannedPlace(const DeepRegion& place, LONG dRe, LONG dIm)
{
    // The sums need the centre's bits and the spacing's lowest one.
    const long bits = std::max<long>(static_cast<long>(place.re.Bits()), DeepBits(place.spacing)) + 40;
    MpfrValue re(bits), im(bits);
    AddPixels(re.get(), place.re.get(), place.spacing, dRe);
    AddPixels(im.get(), place.im.get(), place.spacing, dIm);
    MpfrValue reKept(place.re.Bits()), imKept(place.im.Bits());
    mpfr_set(reKept.get(), re.get(), MPFR_RNDN);
    mpfr_set(imKept.get(), im.get(), MPFR_RNDN);
    return NewPlace(reKept, imKept, place.spacing, place.cx, place.cy);
}
