// The one seam between the passes and the kernels that count points. A
// pass hands the kernel of its grid the new points of a run of one row;
// the kernel counts at once those it can and leaves the others to the
// lanes (engine/fastrow.h), which the team's threads keep running on the
// points of every pass. A new kernel (another number type, other lanes)
// comes in here, behind Start, and nowhere else.
//
// Every count is IteratePoint's for the point, and every |z|^2 asked for
// IteratePointSmooth's, whatever the kernel.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/fastrow.h"

class PixelGrid;

// The most points of a run.
constexpr int32_t KERNEL_RUN = 256;

// The points of a run and what the kernel makes of them.
struct KernelRun {
    // In: the grid's row and the run's n points, by their columns.
    int32_t row;
    int32_t n;
    int32_t cols[KERNEL_RUN];
    // Out: each point i < n that is not one of the cGoOn listed in goesOn
    // (in ascending order) has its count in counts[i] and, when |z|^2 is
    // wanted, its |z|^2 in r2s[i]; point goesOn[g] goes to the lanes as
    // lanes[g], whose iOut is its column.
    int32_t counts[KERNEL_RUN];
    double r2s[KERNEL_RUN];
    int32_t cGoOn;
    int32_t goesOn[KERNEL_RUN];
    LanePoint lanes[KERNEL_RUN];
    // The kernels' own room for a run: the points' x, their values after
    // the first blocks and the blocks' end; their columns in their picture.
    double xs[KERNEL_RUN], as[KERNEL_RUN], bs[KERNEL_RUN];
    int32_t ns[KERNEL_RUN];
    int32_t pictureCols[KERNEL_RUN];
};

class PointKernel {
public:
    virtual ~PointKernel() = default;
    // Counts the run's points that need no lane and sets up the others,
    // each with pOwner, for the lanes (see KernelRun).
    virtual void Start(KernelRun* pRun, void* pOwner) const = 0;
};

// The kernel of a grid: the lanes of doubles for a region of doubles, the
// deep kernel for a deep picture. It reads the grid, which outlives it.
// fEscapeR2: the points' |z|^2 at their escape is wanted.
std::unique_ptr<const PointKernel> KernelOf(const PixelGrid& grid, int32_t limit, bool fEscapeR2);

// Runs the lanes on the points of the feed (RunLanes).
void RunKernelLanes(const LaneFeed& feed);
