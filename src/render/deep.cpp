// The deep pictures of zentolo-render: whole pictures, tiles and
// supersampled ones, and their timing.
#include "deep.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <new>
#include <vector>

#include "engine/deeplocation.h"
#include "engine/rowteam.h"
#include "imagefile/streamwrite.h"
#include "viewdata/viewdata.h"
#include "worker/deepfile.h"

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A number in decimal exactly: a decimal digit below the point for each
// binary one.
std::string ExactDecimal(mpfr_srcptr x)
{
    const long below = static_cast<long>(mpfr_get_prec(x)) - (mpfr_regular_p(x) ? mpfr_get_exp(x) : 0);
    char* psz = nullptr;
    mpfr_asprintf(&psz, "%.*Rf", static_cast<int>(std::max(below, 1L)), x);
    std::string s = psz;
    mpfr_free_str(psz);
    return s;
}

}  // namespace

void SetCentreOfPlace(RenderOptions* pOpt, const DeepRegion& place)
{
    MpfrValue width(64);
    FeToMpfr(width.get(), place.spacing);
    mpfr_mul_si(width.get(), width.get(), place.cx, MPFR_RNDN);  // 53 + 31 bits: exact
    pOpt->fCentre = true;
    pOpt->centreRe = ExactDecimal(place.re.get());
    pOpt->centreIm = ExactDecimal(place.im.get());
    pOpt->width = ExactDecimal(width.get());
}

DeepEnd RenderDeepPicture(const RenderOptions& opt, const DeepRegion& region, const PixelRect& rect, bool fTopFirst,
                          const std::function<bool(const uint8_t* pbRow)>& pfnRow, DeepTimes* pTimes)
{
    const DeepColours colours{opt.maxIter, opt.colorMode, opt.seed, opt.colorChange};
    const DeepEnd end = RenderDeepRows(region, colours, opt.supersample, rect, fTopFirst, pfnRow, pTimes);
    if (end == DeepEnd::NoMemory)
        std::fprintf(stderr, "zentolo-render: not enough memory for the reference orbit of limit %d\n", opt.maxIter);
    return end;
}

bool ResolveCentre(RenderOptions* pOpt, DeepRegion* pRegion, bool* pfDeep, std::string* pError)
{
    // The width read far beyond the spacing's 53 bits, so that the spacing
    // is in effect the one rounding of width / cx.
    MpfrValue width(256), spacing53(53);
    mpfr_set_str(width.get(), pOpt->width.c_str(), 10, MPFR_RNDN);
    if (!mpfr_regular_p(width.get()) || mpfr_sgn(width.get()) <= 0) {
        *pError = "--width=" + pOpt->width + " is beyond the widths a picture can have";
        return false;
    }
    mpfr_div_si(spacing53.get(), width.get(), pOpt->cx, MPFR_RNDN);
    const FloatExp spacing = FeFromMpfr(spacing53.get());
    if (!SetDeepRegion(pRegion, pOpt->centreRe.c_str(), pOpt->centreIm.c_str(), spacing, pOpt->cx, pOpt->cy)) {
        *pError = "--centre=" + pOpt->centreRe + "," + pOpt->centreIm + " is not a place in the plane";
        return false;
    }
    const RoundedEdges edges = DeepRegionEdges(*pRegion);
    Region& r = pOpt->region;
    r.reLeft = edges.reLeft;
    r.reRight = edges.reRight;
    r.imBottom = edges.imBottom;
    r.imTop = edges.imTop;
    // A place far outside the set can lie beyond the doubles: its record
    // could not be stored, nor the picture shown again.
    if (!std::isfinite(r.reLeft) || !std::isfinite(r.reRight) || !std::isfinite(r.imBottom) ||
        !std::isfinite(r.imTop)) {
        *pError = "--centre=" + pOpt->centreRe + "," + pOpt->centreIm + " with --width=" + pOpt->width +
                  " reaches beyond the numbers a picture's record holds";
        return false;
    }
    *pfDeep = !RegionIsShallow(r.reLeft, r.reRight, r.imBottom, r.imTop, pOpt->cx, pOpt->cy);
    return true;
}

SaveOutcome OpenDeepStream(const RenderOptions& opt, const DeepRegion& region, const char* pszName,
                           const PixelRect& rect, const TilePlace* place, StreamWriter** ppWriter)
{
    const StreamFormat format = FormatOfName(opt.output);
    const SavedParams params{opt.region, opt.maxIter, opt.colorMode, opt.seed, opt.colorChange};
    // The location itself beside the rounded record, for a reader that
    // knows it; a centre of more bits than a block holds leaves the file
    // with the record alone.
    const DeepBlock block(&region);
    if (block.TooDeep())
        std::fprintf(stderr, "zentolo-render: %s: the centre's %ld bits are more than a file carries: the file holds "
                             "the region rounded to doubles\n",
                     pszName, static_cast<long>(region.re.Bits()));
    StreamWriter* pWriter = nullptr;
    const SaveOutcome outcome = StreamOpen(pszName, format, rect.cx, rect.cy, params, place, &pWriter, block.Blocks());
    *ppWriter = pWriter;
    return outcome;
}

void PrintDeepBench(const RenderOptions& opt, const std::vector<DeepTimes>& runs)
{
    std::vector<double> whole, reference, table, dots;
    for (const DeepTimes& t : runs) {
        whole.push_back(t.whole);
        reference.push_back(t.reference);
        table.push_back(t.table);
        dots.push_back(t.pixels);
    }
    std::printf("zentolo-render: %dx%d deep, limit %d, %d threads, %zu runs: best %.3f ms, median %.3f ms\n",
                opt.cx, opt.cy, opt.maxIter, RowTeamThreads(), whole.size(),
                *std::min_element(whole.begin(), whole.end()) * 1e3, Median(whole) * 1e3);
    std::printf("medians: reference %.3f ms, table %.3f ms, pixels %.3f ms\n", Median(reference) * 1e3,
                Median(table) * 1e3, Median(dots) * 1e3);
}
