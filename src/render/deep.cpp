// The deep pictures of zentolo-render.
#include "deep.h"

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
#include "worker/palette.h"
#include "worker/workerstate.h"

namespace {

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

}  // namespace

bool ResolveCentre(RenderOptions* pOpt, DeepRegion* pRegion, bool* pfDeep, std::string* pError)
{
    MpfrValue width(64);
    mpfr_set_str(width.get(), pOpt->width.c_str(), 10, MPFR_RNDN);
    if (!mpfr_regular_p(width.get()) || mpfr_sgn(width.get()) <= 0) {
        *pError = "--width=" + pOpt->width + " is beyond the widths a picture can have";
        return false;
    }
    mpfr_div_si(width.get(), width.get(), pOpt->cx, MPFR_RNDN);
    const FloatExp spacing = FeFromMpfr(width.get());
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
    if (opt.tile.nx != 0 || opt.frames != 0 || opt.supersample != 1 || opt.benchRuns != 0)
        return "below the doubles' resolution zentolo-render makes whole pictures only: no --tile, --frames, "
               "--supersample or --bench there yet";
    return {};
}

SaveOutcome WriteDeepPicture(const RenderOptions& opt, const DeepRegion& region, const char* pszName)
{
    const StreamFormat format = FormatOfName(opt.output);
    if (!StreamSizeProblem(format, opt.cx, opt.cy).empty())
        return SaveOutcome::Failed;
    auto picture = std::make_shared<DeepPicture>();
    try {
        MakeDeepPicture(region, opt.maxIter, true, nullptr, nullptr, nullptr, picture.get());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zentolo-render: not enough memory for the reference orbit of limit %d\n", opt.maxIter);
        return SaveOutcome::Failed;
    }

    WorkerState ws{};
    ws.maxIter = opt.maxIter;
    ws.colorMode = opt.colorMode;
    ws.colorChange = opt.colorChange;
    MakePalette(opt.seed, ws.palette);
    const size_t cbRow = 3 * static_cast<size_t>(opt.cx);
    const std::vector<uint8_t> states(static_cast<size_t>(opt.cx) * opt.cy, PIX_NEW);
    std::vector<uint8_t> pixels(cbRow * opt.cy);
    {
        RowPassInput in{};
        in.xs.assign(static_cast<size_t>(opt.cx), 0.0);
        in.cy = opt.cy;
        in.limit = opt.maxIter;
        in.pbState = states.data();
        in.fEscapeR2 = (opt.colorMode & COLOR_SMOOTH) != 0;
        in.pfnColour = ColourCount;
        in.pColourCtx = &ws;
        in.cbColourCtx = sizeof ws;
        in.deep = picture;
        RowPass pass(std::move(in));
        const bool fShow = isatty(STDERR_FILENO) != 0;
        for (int32_t row = 0; row < opt.cy; ++row) {
            pass.WaitRow(row);
            std::memcpy(pixels.data() + cbRow * row, pass.RowColours(row), cbRow);
            pass.RowWritten(row);
            if (fShow && (row + 1) % 16 == 0)
                std::fprintf(stderr, "\r%3d%%", static_cast<int>(100 * int64_t{row + 1} / opt.cy));
        }
        if (fShow)
            std::fputs("\r    \r", stderr);
    }
    const SavedParams params{opt.reLeft, opt.reRight, opt.imTop, opt.imBottom,
                             opt.maxIter, opt.colorMode, opt.seed, opt.colorChange};
    StreamWriter* pWriter = nullptr;
    const SaveOutcome outcome = StreamOpen(pszName, format, opt.cx, opt.cy, params, nullptr, &pWriter);
    if (outcome != SaveOutcome::Saved)
        return outcome;
    const bool fTopFirst = StreamTopFirst(pWriter);
    bool fRows = true;
    for (int32_t i = 0; i < opt.cy && fRows; ++i) {
        const int32_t row = fTopFirst ? opt.cy - 1 - i : i;
        fRows = StreamWriteRow(pWriter, pixels.data() + cbRow * row);
    }
    return StreamClose(pWriter, fRows) ? SaveOutcome::Saved : SaveOutcome::Failed;
}
