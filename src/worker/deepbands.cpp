#include "deepbands.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/deepcell.h"
#include "engine/deeppicture.h"
#include "engine/iterate.h"
#include "engine/pixelstate.h"
#include "engine/rowteam.h"
#include "palette.h"
#include "workerstate.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

bool AskStop(void* pCtx)
{
    return (*static_cast<const std::function<bool()>*>(pCtx))();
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

}  // namespace

DeepColours ColoursOf(const Location& loc)
{
    return DeepColours{loc.maxIter, loc.colorMode, loc.seed, loc.colorChange};
}

DeepRegion PlaceScaledToSize(const DeepRegion& place, int32_t cx, int32_t cy)
{
    DeepRegion r = place;
    r.cx = cx;
    r.cy = cy;
    if (cx != place.cx) {
        // spacing * place.cx / cx rounded once: the product is exact in 96
        // bits, and a power-of-two ratio leaves the quotient exact too.
        MpfrValue s(96);
        FeToMpfr(s.get(), place.spacing);
        mpfr_mul_si(s.get(), s.get(), place.cx, MPFR_RNDN);
        MpfrValue s53(53);
        mpfr_div_si(s53.get(), s.get(), cx, MPFR_RNDN);
        r.spacing = FeFromMpfr(s53.get());
    }
    // The centre keeps its bits, and gains those a finer spacing needs.
    const long bits = std::max<long>(
        {DeepBits(r.spacing), static_cast<long>(place.re.Bits()), static_cast<long>(place.im.Bits())});
    if (bits > place.re.Bits() || bits > place.im.Bits()) {
        MpfrValue re(bits), im(bits);
        mpfr_set(re.get(), place.re.get(), MPFR_RNDN);
        mpfr_set(im.get(), place.im.get(), MPFR_RNDN);
        r.re = re;
        r.im = im;
    }
    return r;
}

DeepEnd RenderDeepRows(const DeepRegion& region, const DeepColours& colours, int supersample, const PixelRect& rect,
                       bool fTopFirst, const std::function<bool(const uint8_t* pbRow)>& pfnRow, DeepTimes* pTimes,
                       const std::function<bool()>& pfnStop)
{
    if (rect.cx <= 0 || rect.cy <= 0)
        return DeepEnd::Done;
    const int32_t ss = std::max(supersample, 1);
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
    bool (*const pStop)(void*) = pfnStop ? AskStop : nullptr;
    void* const pStopCtx = pfnStop ? const_cast<std::function<bool()>*>(&pfnStop) : nullptr;
    try {
        Clock::time_point t = Clock::now();
        std::shared_ptr<ReferenceOrbit> orbit = DeepReference(cell.frame);
        if (!orbit->Extend(DeepOrbitLength(colours.maxIter), pStop, pStopCtx))
            return DeepEnd::Stopped;
        pTimes->reference = Since(t);
        t = Clock::now();
        if (!MakeDeepPicturePart(cell.frame, cell.col0 + static_cast<int32_t>(rect.col0 * ss), cell.row0,
                                 static_cast<int32_t>(cols), 1, colours.maxIter, true, orbit, pStop, pStopCtx,
                                 picture.get()))
            return DeepEnd::Stopped;
        pTimes->table = Since(t);
    } catch (const std::bad_alloc&) {
        return DeepEnd::NoMemory;
    }
    for (auto* v : {&picture->rowOffsets})
        std::vector<FloatExp>().swap(*v);
    for (auto* v : {&picture->rowDoubles, &picture->ys})
        std::vector<double>().swap(*v);

    ColourSettings ws{};
    ws.maxIter = colours.maxIter;
    ws.colorMode = colours.colorMode;
    ws.colorChange = colours.colorChange;
    MakePalette(colours.seed, ws.palette);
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
    // A writer that takes the rows top first writes each band while the
    // team computes the next, but the last band only after the pixels: the
    // last is an eighth of a band, so that little of the writing waits.
    const int64_t tailRows = fTopFirst ? std::max<int64_t>(bandRows / 8, 1) : 0;
    const auto rowsOfBand = [&](int64_t done) {
        const int64_t left = rect.cy - done;
        return left <= tailRows ? left : std::min(bandRows, left - tailRows);
    };
    const Clock::time_point t = Clock::now();
    bool fGoOn = true;
    for (int64_t done = 0, rows = 0; done < rect.cy && fGoOn; done += rows) {
        rows = rowsOfBand(done);
        // The band's bottom row, in output rows of the rect.
        const int64_t bottom = fTopFirst ? rect.cy - done - rows : done;
        // No pass holds the picture now: its rows become the band's.
        SetBandRows(cell.frame, static_cast<int32_t>((rect.row0 + bottom) * ss) + cell.row0,
                    static_cast<int32_t>(rows * ss), picture.get());
        RowPassInput in{};
        // The band's grid: the picture, whose rows are now the band's.
        in.grid = PixelGrid::OfDeep(picture);
        in.limit = colours.maxIter;
        in.pbState = states.data();
        in.rowFirst = 0;
        in.fEscapeR2 = (colours.colorMode & COLOR_SMOOTH) != 0;
        in.pfnColour = ColourCount;
        in.pColourCtx = &ws;
        in.cbColourCtx = sizeof ws;
        // The system may refuse the team's threads (too many, no memory
        // for their stacks): then no further row is handed on.
        std::optional<RowPass> pass;
        try {
            pass.emplace(std::move(in));
        } catch (const std::system_error&) {
            return DeepEnd::NoThreads;
        }
        if (cKept > 0 && !handOnKept()) {
            fGoOn = false;
            break;
        }
        for (int32_t row = 0; row < rows * ss; ++row) {
            pass->WaitRow(row);
            const uint8_t* pb = pass->RowColours(row);
            for (size_t c = 0; c < cbSamples; ++c)
                sums[(c / 3) / static_cast<size_t>(ss) * 3 + c % 3] += pb[c];
            pass->RowWritten(row);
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

