#include "engine/kernel.h"

#include "engine/deeplanes.h"
#include "engine/deeppicture.h"
#include "engine/pixelgrid.h"

namespace {

// A region of doubles: the first blocks of every point at once, on whole
// vectors (FirstBlocks), and the points that go on in the lanes.
class DoublesKernel final : public PointKernel {
public:
    DoublesKernel(const PixelGrid& grid, int32_t limit, bool fEscapeR2)
        : m_grid(grid), m_limit(limit), m_fEscapeR2(fEscapeR2)
    {
    }

    void Start(KernelRun* pRun, void* pOwner) const override
    {
        KernelRun& k = *pRun;
        const double* xs = m_grid.Xs();
        for (int32_t i = 0; i < k.n; ++i)
            k.xs[i] = xs[k.cols[i]];
        const double y = m_grid.Y(k.row);
        k.cGoOn = FirstBlocks(k.xs, y, m_limit, k.n, k.counts, m_fEscapeR2 ? k.r2s : nullptr, k.goesOn, k.as, k.bs,
                              k.ns);
        for (int32_t g = 0; g < k.cGoOn; ++g) {
            const int32_t i = k.goesOn[g];
            k.lanes[g] = LanePoint{k.xs[i], y, m_limit, m_fEscapeR2, k.cols[i], pOwner, k.as[g], k.bs[g], k.ns[g]};
        }
    }

private:
    const PixelGrid& m_grid;
    int32_t m_limit;
    bool m_fEscapeR2;
};

// A deep picture: every point counted at once by the deep path (its own
// lanes or its scalar reference); none goes to the lanes of doubles.
class DeepKernel final : public PointKernel {
public:
    DeepKernel(const PixelGrid& grid, bool fEscapeR2)
        : m_grid(grid), m_fEscapeR2(fEscapeR2), m_fDoubleLanes(DeepLanesWinInDoubles())
    {
    }

    void Start(KernelRun* pRun, void*) const override
    {
        KernelRun& k = *pRun;
        const DeepPicture& picture = *m_grid.Deep();
        const int32_t row = m_grid.PictureRow(k.row);
        for (int32_t i = 0; i < k.n; ++i)
            k.pictureCols[i] = m_grid.PictureColumn(k.cols[i]);
        for (int32_t i = 0; i < k.n; ++i)
            k.r2s[i] = 0;
        // FloatExp pixels go through the deep lanes, which take them 3 to 4
        // times as fast as one at a time; pixels in doubles too where the
        // vectors are wide enough (AVX-512: 0.75 of the turns' time at
        // 1e-116, bench/ BM_DeepBand), else two at a time in turns: their
        // steps are so cheap that narrower lanes cost more than they save.
        if (picture.fWide || m_fDoubleLanes)
            DeepRowCounts(picture, row, k.pictureCols, k.n, k.counts, m_fEscapeR2 ? k.r2s : nullptr);
        else
            DeepPictureRowCounts(picture, row, k.pictureCols, k.n, k.counts, m_fEscapeR2 ? k.r2s : nullptr);
        k.cGoOn = 0;
    }

private:
    const PixelGrid& m_grid;
    bool m_fEscapeR2;
    bool m_fDoubleLanes;
};

}  // namespace

std::unique_ptr<const PointKernel> KernelOf(const PixelGrid& grid, int32_t limit, bool fEscapeR2)
{
    if (grid.Deep())
        return std::make_unique<DeepKernel>(grid, fEscapeR2);
    return std::make_unique<DoublesKernel>(grid, limit, fEscapeR2);
}

void RunKernelLanes(const LaneFeed& feed)
{
    RunLanes(feed);
}
