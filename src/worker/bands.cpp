#include "bands.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "engine/fastrow.h"
#include "engine/iterate.h"
#include "engine/rowteam.h"
#include "palette.h"
#include "workerstate.h"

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

BandsEnd RenderBands(const WholePicture& pic, const PixelRect& rect, bool fTopFirst, int threads,
                     const std::function<bool(const uint8_t* pbRow)>& pfnRow)
{
    if (rect.cx <= 0 || rect.cy <= 0)
        return BandsEnd::Done;
    WorkerState ws{};
    const Location& loc = pic.loc;
    ws.maxIter = loc.maxIter;
    ws.colorMode = loc.colorMode;
    ws.colorChange = loc.colorChange;
    MakePalette(loc.seed, ws.palette);
    const bool fSmooth = (loc.colorMode & COLOR_SMOOTH) != 0;

    // The columns' x from the whole picture's left edge, as the whole
    // picture adds them up; the tile keeps its own columns.
    std::vector<double> xs = ColumnXs(loc.region.reLeft, loc.region.reRight, static_cast<int32_t>(pic.cx));
    xs.erase(xs.begin(), xs.begin() + rect.col0);
    xs.resize(static_cast<size_t>(rect.cx));

    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int64_t cbRow = 3 * rect.cx;
    const int64_t bandRows = std::clamp<int64_t>(static_cast<int64_t>(BAND_BYTES) / cbRow, 1, rect.cy);
    // Two bands: the team computes one while the rows of the other are
    // handed on, so a slow consumer (a compressing writer) and the team
    // overlap.
    std::vector<uint8_t> bands[2];
    bands[0].resize(static_cast<size_t>(bandRows * cbRow));
    bands[1].resize(bands[0].size());

    // Each band's state lives until its team has been joined.
    struct Band {
        int64_t done = 0, rows = 0;
        std::atomic<int64_t> next{0};
        std::vector<std::thread> team;
    };
    Band running[2];
    bool fNoThreads = false;
    auto start = [&](int k, int64_t done) {
        Band& b = running[k];
        b.done = done;
        b.rows = std::min(bandRows, rect.cy - done);
        b.next.store(0, std::memory_order_relaxed);
        uint8_t* pbBand = bands[k].data();
        auto work = [&b, pbBand, &rect, &pic, &xs, &ws, cbRow, fTopFirst, fSmooth] {
            std::vector<int32_t> counts(static_cast<size_t>(rect.cx));
            std::vector<double> r2s(fSmooth ? static_cast<size_t>(rect.cx) : 0);
            double* pR2s = fSmooth ? r2s.data() : nullptr;
            for (int64_t i; (i = b.next.fetch_add(1, std::memory_order_relaxed)) < b.rows;) {
                // The i-th row handed on, counted from the bottom of the whole picture.
                const int64_t row = fTopFirst ? rect.row0 + rect.cy - 1 - (b.done + i) : rect.row0 + b.done + i;
                const double r = static_cast<double>(static_cast<int32_t>(row));
                const Region& g = pic.loc.region;
                const double y = ((g.imTop - g.imBottom) * r) / static_cast<double>(pic.cy) + g.imBottom;
                IterateRowFast(xs.data(), y, pic.loc.maxIter, static_cast<int32_t>(rect.cx), counts.data(), pR2s);
                ColourRow(ws, counts.data(), pR2s, rect.cx, pbBand + i * cbRow);
            }
        };
        const int n = static_cast<int>(std::min<int64_t>(threads, b.rows));
        // The system may refuse a thread (too many, no memory for its
        // stack): the band's rows are then left to those that started,
        // and the picture ends there.
        try {
            for (int t = 0; t < n; ++t)
                b.team.emplace_back(work);
        } catch (const std::system_error&) {
            fNoThreads = true;
        }
    };
    auto join = [&](int k) {
        for (std::thread& t : running[k].team)
            t.join();
        running[k].team.clear();
    };

    int k = 0;
    start(k, 0);
    for (int64_t done = 0; done < rect.cy;) {
        join(k);
        const int64_t rows = running[k].rows;
        if (done + rows < rect.cy && !fNoThreads)
            start(1 - k, done + rows);
        if (fNoThreads) {
            join(1 - k);
            return BandsEnd::NoThreads;
        }
        for (int64_t i = 0; i < rows; ++i)
            if (!pfnRow(bands[k].data() + i * cbRow)) {
                join(1 - k);
                return BandsEnd::Stopped;
            }
        done += rows;
        k = 1 - k;
    }
    return BandsEnd::Done;
}

BandsEnd RenderSupersampled(const WholePicture& pic, const PixelRect& rect, int ss, bool fTopFirst, int threads,
                            const std::function<bool(const uint8_t* pbRow)>& pfnRow)
{
    if (ss <= 1)
        return RenderBands(pic, rect, fTopFirst, threads, pfnRow);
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
    return RenderBands(big, bigRect, fTopFirst, threads, [&](const uint8_t* pbRow) {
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
