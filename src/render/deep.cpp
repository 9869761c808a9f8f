// The deep pictures of zentolo-render: whole pictures, tiles and
// supersampled ones, and their timing.
#include "deep.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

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
        ColourPoint(*static_cast<const WorkerState*>(pCtx), count, r2, pbPixel);
}

// The coordinate of the edge k pixels from the centre's pixel, as a double.
double Edge(mpfr_srcptr centre, FloatExp spacing, int32_t k)
{
    return DeepPointDouble(centre, FeFromDouble(static_cast<double>(k)) * spacing);
}

// The part of the picture to compute: the whole or its tile, in output
// pixels, rows from the bottom.
PixelRect RectOf(const RenderOptions& opt)
{
    if (opt.tile.nx == 0)
        return PixelRect{0, 0, opt.cx, opt.cy};
    const WholePicture pic{opt.cx, opt.cy, opt.reLeft, opt.reRight, opt.imBottom, opt.imTop, opt.maxIter,
                           opt.colorMode, opt.seed, opt.colorChange};
    return TileRect(pic, opt.tile.col, opt.tile.row, opt.tile.nx, opt.tile.ny);
}

struct DeepTimes {
    double reference = 0, table = 0, pixels = 0;
};

// Computes the rect's pixels, each the box-filtered average of its ss by
// ss samples (the picture at ss times the size and the same centre, its
// spacing divided by ss), into *pPixels, 3 * rect.cx bytes a row, the
// bottom row first; as RenderSupersampled rounds. False when memory for
// the reference ran out.
bool ComputeDeep(const RenderOptions& opt, const DeepRegion& region, const PixelRect& rect,
                 std::vector<uint8_t>* pPixels, DeepTimes* pTimes)
{
    const int32_t ss = std::max(opt.supersample, 1);
    DeepRegion big = region;
    big.cx = region.cx * ss;
    big.cy = region.cy * ss;
    big.spacing = region.spacing * FeFromDouble(1.0 / ss);
    if (ss == 2 || ss == 4)
        big.spacing = FeTimesPow2(region.spacing, ss == 2 ? -1 : -2);  // exact
    auto picture = std::make_shared<DeepPicture>();
    try {
        Clock::time_point t = Clock::now();
        std::shared_ptr<ReferenceOrbit> orbit = DeepReference(big);
        orbit->Extend(DeepOrbitLength(opt.maxIter), nullptr, nullptr);
        pTimes->reference = Since(t);
        t = Clock::now();
        MakeDeepPicture(big, opt.maxIter, true, orbit, nullptr, nullptr, picture.get());
        pTimes->table = Since(t);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zentolo-render: not enough memory for the reference orbit of limit %d\n", opt.maxIter);
        return false;
    }
    // The rect's columns only.
    const auto col0 = static_cast<size_t>(rect.col0 * ss), cols = static_cast<size_t>(rect.cx * ss);
    for (auto* v : {&picture->colOffsets}) {
        v->erase(v->begin(), v->begin() + static_cast<std::ptrdiff_t>(col0));
        v->resize(cols);
    }
    for (auto* v : {&picture->colDoubles, &picture->xs}) {
        v->erase(v->begin(), v->begin() + static_cast<std::ptrdiff_t>(col0));
        v->resize(cols);
    }
    picture->cx = static_cast<int32_t>(cols);

    WorkerState ws{};
    ws.maxIter = opt.maxIter;
    ws.colorMode = opt.colorMode;
    ws.colorChange = opt.colorChange;
    MakePalette(opt.seed, ws.palette);
    const size_t cbSamples = 3 * cols;
    const auto rowFirst = static_cast<int32_t>(rect.row0 * ss), rowEnd = static_cast<int32_t>((rect.row0 + rect.cy) * ss);
    const std::vector<uint8_t> states(cols * static_cast<size_t>(big.cy), PIX_NEW);
    const size_t cbRow = 3 * static_cast<size_t>(rect.cx);
    pPixels->assign(cbRow * static_cast<size_t>(rect.cy), 0);
    std::vector<uint32_t> sums(cbRow, 0);
    const uint32_t n = static_cast<uint32_t>(ss * ss);
    const Clock::time_point t = Clock::now();
    {
        RowPassInput in{};
        in.grid = PixelGrid::OfDeep(picture);
        in.limit = opt.maxIter;
        in.pbState = states.data();
        in.rowFirst = rowFirst;
        in.rowEnd = rowEnd;
        in.fEscapeR2 = (opt.colorMode & COLOR_SMOOTH) != 0;
        in.pfnColour = ColourCount;
        in.pColourCtx = &ws;
        in.cbColourCtx = sizeof ws;
        RowPass pass(std::move(in));
        const bool fShow = isatty(STDERR_FILENO) != 0 && opt.benchRuns == 0;
        for (int32_t row = rowFirst; row < rowEnd; ++row) {
            pass.WaitRow(row);
            const uint8_t* pb = pass.RowColours(row);
            for (size_t c = 0; c < cbSamples; ++c)
                sums[(c / 3) / static_cast<size_t>(ss) * 3 + c % 3] += pb[c];
            pass.RowWritten(row);
            if ((row - rowFirst + 1) % ss == 0) {
                uint8_t* pbOut = pPixels->data() + cbRow * static_cast<size_t>((row - rowFirst) / ss);
                for (size_t i = 0; i < cbRow; ++i)
                    pbOut[i] = static_cast<uint8_t>((sums[i] + n / 2) / n);
                std::fill(sums.begin(), sums.end(), 0u);
            }
            if (fShow && (row - rowFirst + 1) % 16 == 0)
                std::fprintf(stderr, "\r%3d%%", static_cast<int>(100 * int64_t{row - rowFirst + 1} / (rowEnd - rowFirst)));
        }
        if (fShow)
            std::fputs("\r    \r", stderr);
    }
    pTimes->pixels = Since(t);
    return true;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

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
    const int32_t cx = pOpt->cx, cy = pOpt->cy;
    pOpt->reLeft = Edge(pRegion->re.get(), spacing, -(cx / 2));
    pOpt->reRight = Edge(pRegion->re.get(), spacing, cx - cx / 2);
    pOpt->imBottom = Edge(pRegion->im.get(), spacing, -(cy / 2));
    pOpt->imTop = Edge(pRegion->im.get(), spacing, cy - cy / 2);
    *pfDeep = !RegionIsShallow(pOpt->reLeft, pOpt->reRight, pOpt->imBottom, pOpt->imTop, cx, cy);
    return true;
}

std::string DeepProblem(const RenderOptions& opt)
{
    if (opt.frames != 0)
        return "below the doubles' resolution --frames has no deep target yet: give each frame its --centre and "
               "--width";
    if (opt.tile.nx != 0 && FormatOfName(opt.output) != StreamFormat::Png)
        return "below the doubles' resolution a tile is a PNG file";
    return {};
}

SaveOutcome WriteDeepPicture(const RenderOptions& opt, const DeepRegion& region, const char* pszName, Replace replace)
{
    const PixelRect rect = RectOf(opt);
    const StreamFormat format = FormatOfName(opt.output);
    std::vector<uint8_t> pixels;
    std::vector<double> whole, reference, table, dots;
    for (int run = 0; run < std::max(opt.benchRuns, 1); ++run) {
        const Clock::time_point t = Clock::now();
        DeepTimes times;
        if (!ComputeDeep(opt, region, rect, &pixels, &times))
            return SaveOutcome::Failed;
        whole.push_back(Since(t));
        reference.push_back(times.reference);
        table.push_back(times.table);
        dots.push_back(times.pixels);
    }
    if (opt.benchRuns > 0) {
        std::printf("zentolo-render: %dx%d deep, limit %d, %d threads, %zu runs: best %.3f ms, median %.3f ms\n",
                    opt.cx, opt.cy, opt.maxIter, RowTeamThreads(), whole.size(),
                    *std::min_element(whole.begin(), whole.end()) * 1e3, Median(whole) * 1e3);
        std::printf("medians: reference %.3f ms, table %.3f ms, pixels %.3f ms\n", Median(reference) * 1e3,
                    Median(table) * 1e3, Median(dots) * 1e3);
        if (opt.output.empty())
            return SaveOutcome::Saved;
    }
    const SavedParams params{opt.reLeft, opt.reRight, opt.imTop, opt.imBottom,
                             opt.maxIter, opt.colorMode, opt.seed, opt.colorChange};
    const bool fTile = opt.tile.nx != 0;
    const TilePlace place{opt.tile.col, opt.tile.row, opt.tile.nx, opt.tile.ny, rect.col0,
                          opt.cy - rect.row0 - rect.cy, rect.cx, rect.cy, opt.cx, opt.cy};
    if (!StreamSizeProblem(format, rect.cx, rect.cy).empty())
        return SaveOutcome::Failed;
    StreamWriter* pWriter = nullptr;
    const SaveOutcome outcome =
        StreamOpen(pszName, format, rect.cx, rect.cy, params, fTile ? &place : nullptr, &pWriter);
    if (outcome != SaveOutcome::Saved)
        return outcome;
    const bool fTopFirst = StreamTopFirst(pWriter);
    const size_t cbRow = 3 * static_cast<size_t>(rect.cx);
    bool fRows = true;
    for (int64_t i = 0; i < rect.cy && fRows; ++i) {
        const int64_t row = fTopFirst ? rect.cy - 1 - i : i;
        fRows = StreamWriteRow(pWriter, pixels.data() + cbRow * static_cast<size_t>(row));
    }
    const SaveOutcome closed = StreamClose(pWriter, fRows, replace);
    return fRows ? closed : SaveOutcome::Failed;
}
