#include "bands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "engine/fastrow.h"
#include "engine/iterate.h"
#include "engine/rowteam.h"
#include "worker/palette.h"
#include "worker/workerstate.h"

namespace {

// A band holds about this many bytes of pixels.
constexpr size_t BAND_BYTES = size_t{4} << 20;

int64_t Edge(int64_t size, int i, int n)
{
    return std::min(size, TileStep(size, n) * i);
}

// The colours of one row's counts, as the calculation loop writes them
// into a black bitmap; r2s (the escapes' |z|^2) only for smooth colours.
void ColourRow(const WorkerState& ws, const int32_t* counts, const double* r2s, int64_t cx, uint8_t* pbRow)
{
    std::fill(pbRow, pbRow + 3 * cx, uint8_t{0});
    for (int64_t c = 0; c < cx; ++c)
        if (counts[c] != POINT_INSIDE)
            ColourPoint(ws, counts[c], r2s ? r2s[c] : 0.0, pbRow + 3 * c);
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

bool RenderBands(const WholePicture& pic, const PixelRect& rect, bool fTopFirst, int threads,
                 const std::function<bool(const uint8_t* pbRow)>& pfnRow)
{
    if (rect.cx <= 0 || rect.cy <= 0)
        return true;
    WorkerState ws{};
    ws.maxIter = pic.maxIter;
    ws.colorMode = pic.colorMode;
    ws.colorChange = pic.colorChange;
    MakePalette(pic.seed, ws.palette);
    const bool fSmooth = (pic.colorMode & COLOR_SMOOTH) != 0;

    // The columns' x from the whole picture's left edge, as the whole
    // picture adds them up; the tile keeps its own columns.
    std::vector<double> xs = ColumnXs(pic.reLeft, pic.reRight, static_cast<int32_t>(pic.cx));
    xs.erase(xs.begin(), xs.begin() + rect.col0);
    xs.resize(static_cast<size_t>(rect.cx));

    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int64_t cbRow = 3 * rect.cx;
    const int64_t bandRows = std::clamp<int64_t>(static_cast<int64_t>(BAND_BYTES) / cbRow, 1, rect.cy);
    std::vector<uint8_t> band(static_cast<size_t>(bandRows * cbRow));

    for (int64_t done = 0; done < rect.cy; done += bandRows) {
        const int64_t rows = std::min(bandRows, rect.cy - done);
        // Band rows in the order they are handed on; i-th row's place in
        // the whole picture, counted from the bottom.
        auto rowOf = [&](int64_t i) {
            return fTopFirst ? rect.row0 + rect.cy - 1 - (done + i) : rect.row0 + done + i;
        };
        std::atomic<int64_t> next{0};
        auto work = [&] {
            std::vector<int32_t> counts(static_cast<size_t>(rect.cx));
            std::vector<double> r2s(fSmooth ? static_cast<size_t>(rect.cx) : 0);
            double* pR2s = fSmooth ? r2s.data() : nullptr;
            for (int64_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < rows;) {
                const double r = static_cast<double>(static_cast<int32_t>(rowOf(i)));
                const double y = ((pic.imTop - pic.imBottom) * r) / static_cast<double>(pic.cy) + pic.imBottom;
                IterateRowFast(xs.data(), y, pic.maxIter, static_cast<int32_t>(rect.cx), counts.data(), pR2s);
                ColourRow(ws, counts.data(), pR2s, rect.cx, band.data() + i * cbRow);
            }
        };
        const int n = static_cast<int>(std::min<int64_t>(threads, rows));
        std::vector<std::thread> pool;
        for (int t = 1; t < n; ++t)
            pool.emplace_back(work);
        work();
        for (std::thread& t : pool)
            t.join();
        for (int64_t i = 0; i < rows; ++i)
            if (!pfnRow(band.data() + i * cbRow))
                return false;
    }
    return true;
}

Region ZoomFrame(const Region& from, const Region& to, int k, int n)
{
    if (n <= 1 || k <= 0)
        return from;
    if (k >= n - 1)
        return to;
    const double t = static_cast<double>(k) / (n - 1);
    const double w0 = from.reRight - from.reLeft, w1 = to.reRight - to.reLeft;
    const double h0 = from.imTop - from.imBottom, h1 = to.imTop - to.imBottom;
    const double w = w0 * std::pow(w1 / w0, t);
    const double h = h0 * std::pow(h1 / h0, t);
    // The centre's share of its way is the width's share of its change,
    // so the view closes in on the target at the pace of the zoom.
    const double s = w0 != w1 ? (w0 - w) / (w0 - w1) : t;
    const double cre = (from.reLeft + from.reRight) / 2 + s * ((to.reLeft + to.reRight) / 2 - (from.reLeft + from.reRight) / 2);
    const double cim = (from.imBottom + from.imTop) / 2 + s * ((to.imBottom + to.imTop) / 2 - (from.imBottom + from.imTop) / 2);
    return Region{cre - w / 2, cre + w / 2, cim - h / 2, cim + h / 2};
}
