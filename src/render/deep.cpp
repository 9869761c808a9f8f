// The deep pictures of zentolo-render: whole pictures, tiles and
// supersampled ones, and their timing.
#include "deep.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/deepcell.h"
#include "engine/deeplocation.h"
#include "engine/deeppicture.h"
#include "engine/iterate.h"
#include "engine/pixelstate.h"
#include "engine/rowteam.h"
#include "imagefile/streamwrite.h"
#include "viewdata/viewdata.h"
#include "worker/bands.h"
#include "worker/palette.h"
#include "worker/workerstate.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

void ColourCount(const void* pCtx, int32_t count, double r2, uint8_t* pbPixel)
{
    if (count == POINT_INSIDE)
        pbPixel[0] = pbPixel[1] = pbPixel[2] = 0;
    else
        ColourPoint(*static_cast<const ColourSettings*>(pCtx), count, r2, pbPixel);
}

// A band holds about this many bytes of samples (and a PNG's band as many
// of its rows). The team's window holds a band's rows at most, 8 bytes a
// sample: half the shallow bands' size keeps the whole within 10 MB, and
// each band still has thousands of runs for the team.
constexpr size_t BAND_BYTES = size_t{2} << 20;

// Each band row's offset from the centre and its point's imaginary part,
// as the picture's rows would have them at those places.
void SetBandRows(const DeepRegion& region, int32_t rowFirst, int32_t rows, DeepPicture* pPicture)
{
    pPicture->cy = rows;
    pPicture->rowOffsets.resize(static_cast<size_t>(rows));
    pPicture->rowDoubles.resize(pPicture->rowOffsets.size());
    pPicture->ys.resize(pPicture->rowOffsets.size());
    for (int32_t j = 0; j < rows; ++j) {
        const FloatExp offset = DeepOffset(region.spacing, rowFirst + j, region.cy);
        pPicture->rowOffsets[static_cast<size_t>(j)] = offset;
        pPicture->rowDoubles[static_cast<size_t>(j)] = FeToDouble(offset);
        pPicture->ys[static_cast<size_t>(j)] = DeepPointDouble(region.im.get(), offset);
    }
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

DeepEnd RenderDeepRows(const RenderOptions& opt, const DeepRegion& region, const PixelRect& rect, bool fTopFirst,
                       const std::function<bool(const uint8_t* pbRow)>& pfnRow, DeepTimes* pTimes)
{
    const int32_t ss = std::max(opt.supersample, 1);
    DeepRegion big = region;
    big.cx = region.cx * ss;
    big.cy = region.cy * ss;
    big.spacing = region.spacing * FeFromDouble(1.0 / ss);
    if (ss == 2 || ss == 4)
        big.spacing = FeTimesPow2(region.spacing, ss == 2 ? -1 : -2);  // exact
    // The table is the whole picture's, whatever part of it is computed,
    // so that a tile's pixels are the whole picture's at their place; the
    // reference is that of the picture's cell (engine/deepcell.h), as a
    // view of the same place takes it. The picture holds the rect's
    // columns only; the rows are each band's.
    const DeepCell cell = DeepCellOf(big);
    const auto cols = static_cast<size_t>(rect.cx * ss);
    auto picture = std::make_shared<DeepPicture>();
    try {
        Clock::time_point t = Clock::now();
        std::shared_ptr<ReferenceOrbit> orbit = DeepReference(cell.frame);
        orbit->Extend(DeepOrbitLength(opt.maxIter), nullptr, nullptr);
        pTimes->reference = Since(t);
        t = Clock::now();
        MakeDeepPicturePart(cell.frame, cell.col0 + static_cast<int32_t>(rect.col0 * ss), cell.row0,
                            static_cast<int32_t>(cols), 1, opt.maxIter, true, orbit, nullptr, nullptr, picture.get());
        pTimes->table = Since(t);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zentolo-render: not enough memory for the reference orbit of limit %d\n", opt.maxIter);
        return DeepEnd::NoMemory;
    }
    for (auto* v : {&picture->rowOffsets})
        std::vector<FloatExp>().swap(*v);
    for (auto* v : {&picture->rowDoubles, &picture->ys})
        std::vector<double>().swap(*v);

    ColourSettings ws{};
    ws.maxIter = opt.maxIter;
    ws.colorMode = opt.colorMode;
    ws.colorChange = opt.colorChange;
    MakePalette(opt.seed, ws.palette);
    const size_t cbSamples = 3 * cols;
    const size_t cbRow = 3 * static_cast<size_t>(rect.cx);
    // Output rows a band: its samples within BAND_BYTES.
    const int64_t bandRows = std::clamp<int64_t>(static_cast<int64_t>(BAND_BYTES / (cbSamples * static_cast<size_t>(ss))),
                                                 1, rect.cy);
    const std::vector<uint8_t> states(cols * static_cast<size_t>(bandRows * ss), PIX_NEW);
    // The team computes a band's rows bottom first; a writer that takes
    // them top first gets the bands from the top down, each kept whole
    // until the next band's pass has started, so that the team works
    // ahead on that one while the kept one is handed on.
    std::vector<uint8_t> kept(fTopFirst ? cbRow * static_cast<size_t>(bandRows) : 0);
    int64_t cKept = 0;  // rows in kept still to hand on
    std::vector<uint32_t> sums(cbRow, 0);
    std::vector<uint8_t> out(cbRow);
    const uint32_t n = static_cast<uint32_t>(ss * ss);
    auto handOnKept = [&] {
        const uint8_t* pb = kept.data();
        for (int64_t i = cKept - 1; i >= 0; --i)
            if (!pfnRow(pb + cbRow * static_cast<size_t>(i)))
                return false;
        cKept = 0;
        return true;
    };
    const Clock::time_point t = Clock::now();
    bool fGoOn = true;
    for (int64_t done = 0; done < rect.cy && fGoOn; done += bandRows) {
        const int64_t rows = std::min(bandRows, rect.cy - done);
        // The band's bottom row, in output rows of the rect.
        const int64_t bottom = fTopFirst ? rect.cy - done - rows : done;
        // No pass holds the picture now: its rows become the band's.
        SetBandRows(cell.frame, static_cast<int32_t>((rect.row0 + bottom) * ss) + cell.row0,
                    static_cast<int32_t>(rows * ss), picture.get());
        RowPassInput in{};
        // The band's grid: the picture, whose rows are now the band's.
        in.grid = PixelGrid::OfDeep(picture);
        in.limit = opt.maxIter;
        in.pbState = states.data();
        in.rowFirst = 0;
        in.fEscapeR2 = (opt.colorMode & COLOR_SMOOTH) != 0;
        in.pfnColour = ColourCount;
        in.pColourCtx = &ws;
        in.cbColourCtx = sizeof ws;
        RowPass pass(std::move(in));
        if (cKept > 0 && !handOnKept()) {
            fGoOn = false;
            break;
        }
        for (int32_t row = 0; row < rows * ss; ++row) {
            pass.WaitRow(row);
            const uint8_t* pb = pass.RowColours(row);
            for (size_t c = 0; c < cbSamples; ++c)
                sums[(c / 3) / static_cast<size_t>(ss) * 3 + c % 3] += pb[c];
            pass.RowWritten(row);
            if ((row + 1) % ss != 0)
                continue;
            uint8_t* pbOut = fTopFirst ? kept.data() + cbRow * static_cast<size_t>(row / ss) : out.data();
            for (size_t i = 0; i < cbRow; ++i)
                pbOut[i] = static_cast<uint8_t>((sums[i] + n / 2) / n);
            std::fill(sums.begin(), sums.end(), 0u);
            if (!fTopFirst && !pfnRow(pbOut)) {
                fGoOn = false;
                break;
            }
        }
        if (fTopFirst)
            cKept = rows;
    }
    if (fGoOn && cKept > 0)
        fGoOn = handOnKept();
    pTimes->pixels = Since(t);
    return fGoOn ? DeepEnd::Done : DeepEnd::Stopped;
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
    const bool fLocation = region.re.Bits() <= static_cast<mpfr_prec_t>(DEEP_LOCATION_MAX_BITS);
    if (!fLocation)
        std::fprintf(stderr, "zentolo-render: %s: the centre's %ld bits are more than a file carries: the file holds "
                             "the region rounded to doubles\n",
                     pszName, static_cast<long>(region.re.Bits()));
    const std::vector<uint8_t> location = fLocation ? EncodeDeepLocation(region) : std::vector<uint8_t>();
    const RecordBlock block{{DEEP_LOCATION_TAG[0], DEEP_LOCATION_TAG[1], DEEP_LOCATION_TAG[2], DEEP_LOCATION_TAG[3]},
                            location.data(), static_cast<ULONG>(location.size())};
    StreamWriter* pWriter = nullptr;
    const SaveOutcome outcome = StreamOpen(pszName, format, rect.cx, rect.cy, params, place, &pWriter,
                                           std::span<const RecordBlock>(&block, fLocation ? 1 : 0));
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
