#include "deepframe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

#include "engine/deepregion.h"
#include "engine/mpfrvalue.h"
#include "viewdata/region.h"

namespace {

// One end of a zoom: its centre and the width of its picture.
struct ZoomEnd {
    MpfrValue re, im, width, height;
    explicit ZoomEnd(mpfr_prec_t bits) : re(bits), im(bits), width(bits), height(bits) {}
};

// The centre and width of a region of doubles (exact at the bits the
// working precision gives any double of a picture's size).
void EndOfRegion(ZoomEnd* p, double reLeft, double reRight, double imBottom, double imTop)
{
    mpfr_set_d(p->re.get(), reLeft, MPFR_RNDN);
    mpfr_add_d(p->re.get(), p->re.get(), reRight, MPFR_RNDN);
    mpfr_div_2ui(p->re.get(), p->re.get(), 1, MPFR_RNDN);
    mpfr_set_d(p->im.get(), imBottom, MPFR_RNDN);
    mpfr_add_d(p->im.get(), p->im.get(), imTop, MPFR_RNDN);
    mpfr_div_2ui(p->im.get(), p->im.get(), 1, MPFR_RNDN);
    mpfr_set_d(p->width.get(), reRight, MPFR_RNDN);
    mpfr_sub_d(p->width.get(), p->width.get(), reLeft, MPFR_RNDN);
    mpfr_set_d(p->height.get(), imTop, MPFR_RNDN);
    mpfr_sub_d(p->height.get(), p->height.get(), imBottom, MPFR_RNDN);
}

// False for a width that is not a positive number MPFR can hold.
// The picture's pixels are square: its height is cy pixels of its width's.
bool EndOfDecimals(ZoomEnd* p, const std::string& re, const std::string& im, const std::string& width, int32_t cx,
                   int32_t cy)
{
    mpfr_set_str(p->re.get(), re.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(p->im.get(), im.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(p->width.get(), width.c_str(), 10, MPFR_RNDN);
    mpfr_mul_si(p->height.get(), p->width.get(), cy, MPFR_RNDN);
    mpfr_div_si(p->height.get(), p->height.get(), cx, MPFR_RNDN);
    return mpfr_number_p(p->re.get()) && mpfr_number_p(p->im.get()) && mpfr_regular_p(p->width.get()) &&
           mpfr_sgn(p->width.get()) > 0;
}

// The bits a picture of this width across cx pixels gives its centre.
long BitsOfWidth(mpfr_srcptr width, int32_t cx)
{
    MpfrValue spacing(53);
    mpfr_div_si(spacing.get(), width, cx, MPFR_RNDN);
    return DeepBits(FeFromMpfr(spacing.get()));
}

// How far a coordinate's leading bit lies above 1: bits a centre needs
// beyond those of its picture's spacing.
long BitsAboveOne(mpfr_srcptr x)
{
    return mpfr_regular_p(x) ? std::max<long>(0, mpfr_get_exp(x)) : 0;
}

// x as a decimal of enough digits that MPFR reads it back at `bits` bits
// as x rounded to them.
std::string Decimal(mpfr_srcptr x, long bits)
{
    if (mpfr_zero_p(x))
        return "0";
    const auto digits = static_cast<size_t>(std::ceil(static_cast<double>(bits) * 0.30102999566398120)) + 2;
    mpfr_exp_t exponent = 0;
    char* psz = mpfr_get_str(nullptr, &exponent, 10, digits, x, MPFR_RNDN);
    std::string text(psz);
    mpfr_free_str(psz);
    const bool fNegative = text[0] == '-';
    // MPFR's digits are a fraction: 0.DIGITS times 10^exponent.
    return (fNegative ? "-0." + text.substr(1) : "0." + text) + "e" + std::to_string(exponent);
}

}  // namespace

bool ResolveFrame(RenderOptions* p, bool fStartDeep, std::string* pError)
{
    if (p->frames == 0)
        return true;
    const int k = p->frame, n = p->frames;
    // A target of doubles from a start of doubles: today's frames wherever
    // doubles resolve them, the same doubles on the same path.
    if (p->fZoomTo && !fStartDeep) {
        const Region region = ZoomFrame(p->region, p->zoomTo, k, n);
        if (k == 0 || RegionIsShallow(region.reLeft, region.reRight, region.imBottom, region.imTop, p->cx, p->cy)) {
            p->region = region;
            p->fCentre = false;
            return true;
        }
    }
    if (k == 0)
        return true;  // the start as given
    // The last frame is the target as given, a region of doubles wherever
    // doubles resolve it (also after a deep start).
    if (k == n - 1 && p->fZoomTo &&
        RegionIsShallow(p->zoomTo.reLeft, p->zoomTo.reRight, p->zoomTo.imBottom, p->zoomTo.imTop, p->cx, p->cy)) {
        p->region = p->zoomTo;
        p->fCentre = false;
        return true;
    }
    if (k == n - 1 && p->fZoomToCentre) {
        p->centreRe = p->zoomCentreRe;
        p->centreIm = p->zoomCentreIm;
        p->width = p->zoomWidth;
        p->fCentre = true;
        return true;
    }

    // The working precision: the deeper end's bits and 64 more, and the
    // bits of the largest centre above 1.
    ZoomEnd from(64), to(64);
    {
        ZoomEnd probe(256);
        if (p->fZoomToCentre) {
            if (!EndOfDecimals(&probe, p->zoomCentreRe, p->zoomCentreIm, p->zoomWidth, p->cx, p->cy)) {
                *pError = "--zoom-to-width=" + p->zoomWidth + " is beyond the widths a picture can have";
                return false;
            }
        } else {
            EndOfRegion(&probe, p->zoomTo.reLeft, p->zoomTo.reRight, p->zoomTo.imBottom, p->zoomTo.imTop);
        }
        long bits = BitsOfWidth(probe.width.get(), p->cx);
        long above = std::max(BitsAboveOne(probe.re.get()), BitsAboveOne(probe.im.get()));
        if (p->fCentre) {
            EndOfDecimals(&probe, p->centreRe, p->centreIm, p->width, p->cx, p->cy);
        } else {
            EndOfRegion(&probe, p->region.reLeft, p->region.reRight, p->region.imBottom, p->region.imTop);
        }
        bits = std::max(bits, BitsOfWidth(probe.width.get(), p->cx));
        above = std::max({above, BitsAboveOne(probe.re.get()), BitsAboveOne(probe.im.get())});
        const auto prec = static_cast<mpfr_prec_t>(bits + 64 + above);
        from = ZoomEnd(prec);
        to = ZoomEnd(prec);
    }
    if (p->fCentre)
        EndOfDecimals(&from, p->centreRe, p->centreIm, p->width, p->cx, p->cy);
    else
        EndOfRegion(&from, p->region.reLeft, p->region.reRight, p->region.imBottom, p->region.imTop);
    if (p->fZoomToCentre)
        EndOfDecimals(&to, p->zoomCentreRe, p->zoomCentreIm, p->zoomWidth, p->cx, p->cy);
    else
        EndOfRegion(&to, p->zoomTo.reLeft, p->zoomTo.reRight, p->zoomTo.imBottom, p->zoomTo.imTop);

    const mpfr_prec_t prec = from.re.Bits();
    ZoomEnd frame(prec);
    if (k == n - 1) {
        frame = to;
    } else {
        // w = w0 (w1 / w0)^(k / (n - 1)), and the height alike; the
        // centre's share of its way is the width's share of its change,
        // s = (w0 - w) / (w0 - w1).
        MpfrValue t(prec), s(prec), d(prec);
        mpfr_set_si(t.get(), k, MPFR_RNDN);
        mpfr_div_si(t.get(), t.get(), n - 1, MPFR_RNDN);
        for (auto [x, x0, x1] : {std::tuple{frame.width.get(), from.width.get(), to.width.get()},
                                 std::tuple{frame.height.get(), from.height.get(), to.height.get()}}) {
            mpfr_div(d.get(), x1, x0, MPFR_RNDN);
            mpfr_log(d.get(), d.get(), MPFR_RNDN);
            mpfr_mul(d.get(), d.get(), t.get(), MPFR_RNDN);
            mpfr_exp(d.get(), d.get(), MPFR_RNDN);
            mpfr_mul(x, x0, d.get(), MPFR_RNDN);
        }
        if (mpfr_equal_p(from.width.get(), to.width.get())) {
            mpfr_set(s.get(), t.get(), MPFR_RNDN);
        } else {
            mpfr_sub(s.get(), from.width.get(), frame.width.get(), MPFR_RNDN);
            mpfr_sub(d.get(), from.width.get(), to.width.get(), MPFR_RNDN);
            mpfr_div(s.get(), s.get(), d.get(), MPFR_RNDN);
        }
        for (auto [c, c0, c1] : {std::tuple{frame.re.get(), from.re.get(), to.re.get()},
                                 std::tuple{frame.im.get(), from.im.get(), to.im.get()}}) {
            mpfr_sub(d.get(), c1, c0, MPFR_RNDN);
            mpfr_mul(d.get(), d.get(), s.get(), MPFR_RNDN);
            mpfr_add(c, c0, d.get(), MPFR_RNDN);
        }
    }
    // Square pixels of the smaller spacing of the two sides, which the
    // rule between the paths looks at.
    {
        MpfrValue h(prec);
        mpfr_mul_si(h.get(), frame.height.get(), p->cx, MPFR_RNDN);
        mpfr_div_si(h.get(), h.get(), p->cy, MPFR_RNDN);
        mpfr_min(frame.width.get(), frame.width.get(), h.get(), MPFR_RNDN);
    }
    // The frame's own place, in digits enough for the bits its picture
    // gives its centre, and 16 more.
    const long bits = BitsOfWidth(frame.width.get(), p->cx) + 16 +
                      std::max(BitsAboveOne(frame.re.get()), BitsAboveOne(frame.im.get()));
    p->centreRe = Decimal(frame.re.get(), bits);
    p->centreIm = Decimal(frame.im.get(), bits);
    p->width = Decimal(frame.width.get(), 64);
    p->fCentre = true;
    return true;
}
