// The fast path of the renderer: the counts of many points at once, in SIMD
// lanes chosen at run time for the processor (Highway).
//
// Every count equals IteratePoint's: the lanes round every product and sum
// as the reference does (no fused multiply-add: a fused form changes up to
// 0.4 percent of a deep zoom's counts). An orbit that returns bit for bit to
// an earlier value can never escape and gets at once the count the full
// loop would reach.
#pragma once

#include <atomic>
#include <cstdint>

// One point handed to the lanes: where it is, its limit, whether its
// escape's |z|^2 is wanted, and where its count goes. pOwner is the
// feeder's own (the lanes only carry it). A point whose first blocks are
// done (FirstBlocks) starts from its value after them, n0 their end.
struct LanePoint {
    double x, y;
    int32_t limit;
    bool fEscapeR2;
    int32_t iOut;  // the feed's own index of the point, for its count
    void* pOwner;
    double a0 = 0, b0 = 0;
    int32_t n0 = 0;
};

// Where the lanes get their points and leave their counts.
// - pfnTake gives the next point that needs iterating (false: none now).
// - pfnDone receives each point's count and, for a count below the limit
//   of a point with fEscapeR2, |z|^2 at the escape step, as
//   IteratePointSmooth gives it (0 for every other count and point); the
//   lanes write nothing else. Counts alone cost nothing for the |z|^2.
// - After every block of ten steps the lanes look at *pEpoch; when it has
//   changed they ask pfnKeep about each point they hold, and a point it
//   refuses is dropped unfinished (its count is never reported).
struct LaneFeed {
    void* pCtx;
    bool (*pfnTake)(void* pCtx, LanePoint* pPoint);
    void (*pfnDone)(void* pCtx, const LanePoint& point, int32_t count, double r2);
    bool (*pfnKeep)(void* pCtx, const LanePoint& point);
    const std::atomic<uint32_t>* pEpoch;
};

// Iterates points from the feed until no lane holds one and pfnTake gives
// none; a lane that finishes takes the next point at once. It returns only
// right after pfnTake said false.
void RunLanes(const LaneFeed& feed);

// The first blocks of ten steps of count points of one row, on groups of
// whole vectors, as the loop runs them: a point that TrivialCount settles,
// that escapes in them, or whose limit they reach, gets its count in
// counts[i] (and, with r2s, |z|^2 as IteratePointSmooth gives it in
// r2s[i]); the others go on, having passed the test before their next
// block: their indices go to goesOn in order, their values to as and bs,
// the block end they reached (n0) to ns. Returns how many go on.
int32_t FirstBlocks(const double* xs, double y, int32_t limit, int32_t count, int32_t* counts, double* r2s,
                    int32_t* goesOn, double* as, double* bs, int32_t* ns);

// Whether the point lies well inside the main cardioid or the period-2
// bulb (the cycle's multiplier at most 1 - 1e-3 in size): its orbit never
// escapes, and its count is the loop's for that, NoEscapeCount.
bool AttractedByTest(double x, double y);

// For a point that needs no iterating (inside by the cardioid and bulb
// tests, a limit of 0 or below, or attracted by a cycle as above) sets its
// count and returns true.
bool TrivialCount(double x, double y, int32_t limit, int32_t* pCount);

// For each i < count: out[i] = IteratePoint(xs[i], y, limit), on the
// calling thread; with r2Out, also r2Out[i] as IteratePointSmooth gives it.
void IterateRowFast(const double* xs, double y, int32_t limit, int32_t count, int32_t* out,
                    double* r2Out = nullptr);
