#include "bands.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "engine/iterate.h"
#include "engine/rowteam.h"
#include "palette.h"
#include "workerstate.h"

namespace {

int64_t Edge(int64_t size, int i, int n)
{
    return std::min(size, TileStep(size, n) * i);
}

// The colours of a count, as the calculation loop writes them into a
// black bitmap, on the team's threads.
void ColourCount(const void* pCtx, int32_t count, double r2, uint8_t* pbPixel)
{
    if (count == POINT_INSIDE)
        pbPixel[0] = pbPixel[1] = pbPixel[2] = 0;
    else
        ColourPoint(*static_cast<const ColourSettings*>(pCtx), count, r2, pbPixel);
}

}  // namespace

int64_t TileStep(int64_t size, int n)
{
    return (size + n - 1) / n;
}

PixelRect TileRect(const WholePicture& pic, int col, int row, int nx, int ny)
{
    const int64_t x0 = Edge(pic.cx, col, nx), x1 = Edge(pic.cx, col + 1, nx);
    const int64_t top0 = Edge(pic.cy, row, ny), top1 = Edge(pic.cy, row + 1, ny);
    return PixelRect{x0, pic.cy - top1, x1 - x0, top1 - top0};
}

BandsEnd RenderBands(const WholePicture& pic, const PixelRect& rect, bool fTopFirst,
                     const std::function<bool(const uint8_t* pbRow)>& pfnRow)
{
    if (rect.cx <= 0 || rect.cy <= 0)
        return BandsEnd::Done;
    ColourSettings ws{};
    const Location& loc = pic.loc;
    ws.maxIter = loc.maxIter;
    ws.colorMode = loc.colorMode;
    ws.colorChange = loc.colorChange;
    MakePalette(loc.seed, ws.palette);

    // The rect's pixels as the whole picture lays them out (the columns'
    // x added up from its left edge), its rows in the order they are
    // handed on: the team computes them a window ahead of the row handed
    // on, so a slow consumer (a compressing writer) and the team overlap.
    RowPassInput in{};
    const Region& g = loc.region;
    in.grid = PixelGrid::OfRegion(g.reLeft, g.reRight, g.imBottom, g.imTop, static_cast<int32_t>(pic.cx),
                                  static_cast<int32_t>(pic.cy))
                  .Part(static_cast<int32_t>(rect.col0), static_cast<int32_t>(rect.row0),
                        static_cast<int32_t>(rect.cx), static_cast<int32_t>(rect.cy), fTopFirst);
    in.limit = loc.maxIter;
    in.pbState = nullptr;  // every pixel is new
    in.rowFirst = 0;
    in.fIdleClass = false;
    in.fEscapeR2 = (loc.colorMode & COLOR_SMOOTH) != 0;
    in.pfnColour = ColourCount;
    in.pColourCtx = &ws;
    in.cbColourCtx = sizeof ws;
    // The system may refuse the team's threads (too many, no memory for
    // their stacks): then no row is handed on.
    std::optional<RowPass> pass;
    try {
        pass.emplace(std::move(in));
    } catch (const std::system_error&) {
        return BandsEnd::NoThreads;
    }
    const auto rows = static_cast<int32_t>(rect.cy);
    for (int32_t row = 0; row < rows; ++row) {
        pass->WaitRow(row);
        if (!pfnRow(pass->RowColours(row)))
            return BandsEnd::Stopped;
        pass->RowWritten(row);
    }
    return BandsEnd::Done;
}

BandsEnd RenderSupersampled(const WholePicture& pic, const PixelRect& rect, int ss, bool fTopFirst,
                            const std::function<bool(const uint8_t* pbRow)>& pfnRow)
{
    if (ss <= 1)
        return RenderBands(pic, rect, fTopFirst, pfnRow);
    WholePicture big = pic;
    big.cx *= ss;
    big.cy *= ss;
    const PixelRect bigRect{rect.col0 * ss, rect.row0 * ss, rect.cx * ss, rect.cy * ss};
    // The ss consecutive sample rows of one output row come one after the
    // other in either order; their sums are kept until the last of them.
    const uint32_t n = static_cast<uint32_t>(ss) * static_cast<uint32_t>(ss);
    std::vector<uint32_t> sums(static_cast<size_t>(3 * rect.cx), 0);
    std::vector<uint8_t> out(static_cast<size_t>(3 * rect.cx));
    int cRowsSummed = 0;
    return RenderBands(big, bigRect, fTopFirst, [&](const uint8_t* pbRow) {
        for (int64_t c = 0; c < rect.cx; ++c)
            for (int s = 0; s < ss; ++s)
                for (int k = 0; k < 3; ++k)
                    sums[static_cast<size_t>(3 * c + k)] += pbRow[3 * (c * ss + s) + k];
        if (++cRowsSummed < ss)
            return true;
        for (size_t i = 0; i < sums.size(); ++i)
            out[i] = static_cast<uint8_t>((sums[i] + n / 2) / n);
        std::fill(sums.begin(), sums.end(), 0u);
        cRowsSummed = 0;
        return pfnRow(out.data());
    });
}
