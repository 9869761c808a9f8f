// Points first go through their first blocks in groups of neighbours, whose
// counts are alike: a group's vectors step together while most of its
// points go on, with little to do at each block's end. What is left goes
// to the lanes: several vectors, each lane a point, interleaved so that
// the latency of one vector's products is hidden by the others' work.
// After every block of ten steps the escape test, the limit and the
// periodicity test run on whole vectors; only a vector with a finished
// lane is looked at lane by lane, and a finished lane takes the next point
// at once.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fastrow.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>
#include <hwy/nanobenchmark.h>  // the declaration of TimerResolution

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/fastrow.h"
#include "engine/iterate.h"

#ifndef ZENTOLO_FASTROW_CONSTANTS
#define ZENTOLO_FASTROW_CONSTANTS
// The multiplier of an attracting cycle must stay this far inside the unit
// circle: the orbit then closes in on its cycle fast enough that rounding
// never takes it anywhere near the escape radius.
constexpr double ATTRACTED_RHO = 1 - 1e-3;
#endif

HWY_BEFORE_NAMESPACE();
namespace zentolo {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Vectors in flight: a step's chain of dependent products and sums is about
// six times as long as the multipliers need to start one vector's step, so
// six vectors keep them busy (measured in bench/: 4 and 5 are slower, 8 no
// faster).
constexpr size_t VECTORS = 6;
constexpr size_t MAX_LANES = VECTORS * (HWY_MAX_BYTES / sizeof(double));
static_assert(MAX_LANES <= 64, "one bit a lane in a 64-bit mask");

// The state of every lane, one array per quantity so that a vector of lanes
// is one load. Counters are doubles so that the tests run on the same
// vectors as the orbit (exact far beyond any limit).
struct Lanes {
    HWY_ALIGN double a[MAX_LANES], b[MAX_LANES], x[MAX_LANES], y[MAX_LANES];
    HWY_ALIGN double n[MAX_LANES], limit[MAX_LANES];
    HWY_ALIGN double ka[MAX_LANES], kb[MAX_LANES];        // after a block's first step
    HWY_ALIGN double sa[MAX_LANES], sb[MAX_LANES];        // the value the orbit is compared with
    HWY_ALIGN double blocks[MAX_LANES], save[MAX_LANES];  // Brent: saved at 1, 2, 4, 8 ... checks
    HWY_ALIGN double r2[MAX_LANES];  // |z|^2 at the last block's end
    LanePoint point[MAX_LANES];
    bool fBusy[MAX_LANES];

    // Gives lane i the feed's next point; false (and the lane parked) when
    // the feed has none. The feed writes the point in place, so that what
    // is read here comes straight from its stores.
    bool Take(size_t i, const LaneFeed& feed)
    {
        LanePoint& p = point[i];
        if (!feed.pfnTake(feed.pCtx, &p)) {
            Park(i);
            return false;
        }
        fBusy[i] = true;
        a[i] = p.a0;
        b[i] = p.b0;
        sa[i] = sb[i] = 0;
        x[i] = p.x;
        y[i] = p.y;
        n[i] = p.n0;
        limit[i] = p.limit;
        blocks[i] = 0;
        save[i] = 1;
        return true;
    }
    // A lane without a point runs at the origin and never finishes.
    void Park(size_t i)
    {
        fBusy[i] = false;
        a[i] = b[i] = x[i] = y[i] = n[i] = blocks[i] = 0;
        sa[i] = sb[i] = std::numeric_limits<double>::quiet_NaN();
        limit[i] = std::numeric_limits<double>::infinity();
        save[i] = -1;
    }
};

// Lanes that escaped before their limit wait here for the recount of their
// last block, which runs on whole vectors once enough of them are waiting:
// one by one it would be a long chain of dependent products per point.
struct Escapes {
    HWY_ALIGN double ka[MAX_LANES], kb[MAX_LANES], x[MAX_LANES], y[MAX_LANES], n[MAX_LANES];
    HWY_ALIGN double r2[MAX_LANES];  // |z|^2 at the escape step, from the recount
    LanePoint point[MAX_LANES];
    size_t count = 0;
    int blocksWaited = 0;  // since the first of them came
    bool fEscapeR2 = false;  // one of them wants its |z|^2
};

// The longest a count waits for its recount, in blocks: its row may be
// the one its owner waits for, while the lanes beside it may go on for
// thousands of blocks without another escape.
constexpr int MAX_BLOCKS_WAITED = 16;

// One step of the orbit, z -> z^2 + c, each product and sum rounded as the
// reference rounds it, from a^2 and b^2 already formed; every vector path
// steps through here, so that all of them count alike.
template <class V>
HWY_INLINE void StepOrbit(V& a, V& b, V a2, V b2, V x, V y)
{
    b = hn::Add(hn::Mul(hn::Add(a, a), b), y);
    a = hn::Add(hn::Sub(a2, b2), x);
}

template <class V>
HWY_INLINE void StepOrbit(V& a, V& b, V x, V y)
{
    StepOrbit(a, b, hn::Mul(a, a), hn::Mul(b, b), x, y);
}

// The recount of RecountEscape on K vectors: from the value kept after the
// block's first step, at most nine steps, each after the same test; vn
// holds the block's end and gets the count. The |z|^2 that a lane's last
// test saw is the escape step's; it is kept only when asked for (fR2), so
// that counts alone pay nothing.
template <bool fR2, size_t K, class D, class V = hn::Vec<D>, class M = hn::Mask<D>>
HWY_INLINE void RecountVectors(D d, V* va, V* vb, const V* vx, const V* vy, V* vn, V* vr2, M* live)
{
    const auto four = hn::Set(d, 4.0), one = hn::Set(d, 1.0);
    for (size_t k = 0; k < K; ++k) {
        vn[k] = hn::Sub(vn[k], hn::Set(d, 9.0));
        vr2[k] = hn::Zero(d);
    }
    for (int step = 0; step < 9; ++step) {
        for (size_t k = 0; k < K; ++k) {
            const auto a2 = hn::Mul(va[k], va[k]), b2 = hn::Mul(vb[k], vb[k]);
            const auto r2 = hn::Add(a2, b2);
            if (fR2)
                vr2[k] = hn::IfThenElse(live[k], r2, vr2[k]);  // frozen once the lane is out
            live[k] = hn::And(live[k], hn::Lt(r2, four));
            vn[k] = hn::Add(vn[k], hn::IfThenElseZero(live[k], one));
            StepOrbit(va[k], vb[k], a2, b2, vx[k], vy[k]);
        }
    }
    if (fR2) {
        // A lane still in after nine steps escapes at the block's end,
        // where the block's own test saw it leave.
        for (size_t k = 0; k < K; ++k) {
            const auto r2 = hn::Add(hn::Mul(va[k], va[k]), hn::Mul(vb[k], vb[k]));
            vr2[k] = hn::IfThenElse(live[k], r2, vr2[k]);
        }
    }
}

// The recount of the waiting escapes, on whole vectors.
template <bool fR2, class D>
void RecountEscapesOf(D d, Escapes& e, const LaneFeed& feed)
{
    const size_t N = hn::Lanes(d);
    hn::Vec<D> va[VECTORS], vb[VECTORS], vx[VECTORS], vy[VECTORS], vn[VECTORS], vr2[VECTORS];
    hn::Mask<D> live[VECTORS];
    for (size_t k = 0; k < VECTORS; ++k) {
        const size_t o = k * N;
        va[k] = hn::Load(d, e.ka + o);
        vb[k] = hn::Load(d, e.kb + o);
        vx[k] = hn::Load(d, e.x + o);
        vy[k] = hn::Load(d, e.y + o);
        vn[k] = hn::Load(d, e.n + o);
        live[k] = hn::FirstN(d, e.count > o ? e.count - o : 0);
    }
    RecountVectors<fR2, VECTORS>(d, va, vb, vx, vy, vn, vr2, live);
    for (size_t k = 0; k < VECTORS; ++k) {
        hn::Store(vn[k], d, e.n + k * N);
        if (fR2)
            hn::Store(vr2[k], d, e.r2 + k * N);
    }
    for (size_t i = 0; i < e.count; ++i)
        feed.pfnDone(feed.pCtx, e.point[i], static_cast<int32_t>(e.n[i]),
                     fR2 && e.point[i].fEscapeR2 ? e.r2[i] : 0.0);
    e.count = 0;
    e.blocksWaited = 0;
    e.fEscapeR2 = false;
}

template <class D>
void RecountEscapes(D d, Escapes& e, const LaneFeed& feed)
{
    if (e.count == 0)
        return;
    if (e.fEscapeR2)
        RecountEscapesOf<true>(d, e, feed);
    else
        RecountEscapesOf<false>(d, e, feed);
}

// Vectors of a group stepped together.
constexpr size_t FIRST_VECTORS = 4;

// InsideByTest and AttractedByTest on a vector, with their arithmetic.
template <class D, class V = hn::Vec<D>>
HWY_INLINE hn::Mask<D> InsideByTestOf(D d, V x, V y)
{
    const auto xi = hn::Add(x, hn::Set(d, 0.115));
    const auto q = hn::Add(hn::Mul(xi, xi), hn::Mul(y, y));
    const auto slope = hn::Mul(hn::Set(d, 0.4), hn::Add(hn::Mul(hn::Set(d, 1.1), hn::Abs(y)), hn::Set(d, 0.32)));
    const auto threshold = hn::IfThenElse(hn::Gt(x, hn::Zero(d)), slope, hn::Set(d, 0.4));
    const auto xb = hn::Add(x, hn::Set(d, 1.0));
    const auto qb = hn::Add(hn::Mul(xb, xb), hn::Mul(y, y));
    return hn::Or(hn::Lt(q, threshold), hn::Lt(qb, hn::Set(d, 0.062)));
}

template <class D, class V = hn::Vec<D>>
HWY_INLINE hn::Mask<D> AttractedByTestOf(D d, V x, V y)
{
    const auto rho2 = hn::Set(d, ATTRACTED_RHO * ATTRACTED_RHO);
    const auto xb = hn::Add(x, hn::Set(d, 1.0));
    const auto bulb = hn::Le(hn::Mul(hn::Set(d, 16.0), hn::Add(hn::Mul(xb, xb), hn::Mul(y, y))), rho2);
    const auto xc = hn::Sub(x, hn::Set(d, 0.25));
    const auto near = hn::Le(hn::Add(hn::Mul(xc, xc), hn::Mul(y, y)), hn::Set(d, 1.0));
    const auto u = hn::Sub(hn::Set(d, 1.0), hn::Mul(hn::Set(d, 4.0), x));
    const auto v = hn::Mul(hn::Set(d, -4.0), y);
    const auto m = hn::Sqrt(hn::Add(hn::Mul(u, u), hn::Mul(v, v)));
    const auto rhs = hn::Sub(hn::Add(hn::Set(d, 1.0), m), rho2);
    const auto cardioid = hn::Ge(hn::Mul(hn::Set(d, 2.0), hn::Add(m, u)), hn::Mul(rhs, rhs));
    return hn::Or(bulb, hn::And(near, cardioid));
}

// A group runs its points block by block, each block on all its vectors,
// until so few of them go on that the rest of its work would be mostly
// idle lanes: those are left to the lanes, which take a new point as soon
// as one leaves. A group's points start together, so one schedule serves
// all their cycle searches (Brent's: the compared value moves on at 1, 2,
// 4 ... looks); a group runs at most this many blocks.
constexpr int MAX_GROUP_BLOCKS = 40;
constexpr int CYCLE_BLOCKS = 2;  // blocks from one look for a cycle to the next

template <bool fR2>
int32_t FirstBlocksOf(const double* xs, double y, int32_t limit, int32_t count, int32_t* counts, double* r2s,
                      int32_t* goesOn, double* as, double* bs, int32_t* ns)
{
    using D = hn::ScalableTag<double>;
    const D d;
    const size_t N = hn::Lanes(d);
    const size_t W = FIRST_VECTORS * N;
    const size_t minLive = W / 4;  // a group stops at this many points going on
    constexpr size_t MAX_W = FIRST_VECTORS * HWY_MAX_BYTES / sizeof(double);
    HWY_ALIGN double px[MAX_W], pa[MAX_W], pb[MAX_W], pn[MAX_W], pr2[MAX_W], pBlockEnd[MAX_W];
    // The value each orbit is compared with; a group writes it before it
    // first compares.
    HWY_ALIGN double sa[MAX_W] = {}, sb[MAX_W] = {};
    const auto four = hn::Set(d, 4.0), ten = hn::Set(d, 10.0), vlimit = hn::Set(d, static_cast<double>(limit));
    const auto inside = hn::Set(d, POINT_INSIDE), noEscape = hn::Set(d, NoEscapeCount(limit));
    hn::Vec<D> vy[FIRST_VECTORS];
    for (size_t k = 0; k < FIRST_VECTORS; ++k)
        vy[k] = hn::Set(d, y);
    int32_t cGoOn = 0;
    for (int32_t base = 0; base < count; base += static_cast<int32_t>(W)) {
        const auto m = static_cast<int32_t>(std::min<size_t>(W, static_cast<size_t>(count - base)));
        for (size_t i = 0; i < W; ++i)
            px[i] = static_cast<int32_t>(i) < m ? xs[base + i] : 0.0;
        hn::Vec<D> va[FIRST_VECTORS], vb[FIRST_VECTORS], vx[FIRST_VECTORS], ka[FIRST_VECTORS], kb[FIRST_VECTORS];
        hn::Vec<D> vn[FIRST_VECTORS], settled[FIRST_VECTORS];
        hn::Mask<D> live[FIRST_VECTORS], trivial[FIRST_VECTORS], cycled[FIRST_VECTORS];
        for (size_t k = 0; k < FIRST_VECTORS; ++k) {
            vx[k] = hn::Load(d, px + k * N);
            // The first step from 0 is c itself, exactly: 0 * 0 - 0 * 0 + x
            // and 2 * 0 * 0 + y round to x and y (a -0 sum gives +0).
            va[k] = hn::Add(hn::Sub(hn::Zero(d), hn::Zero(d)), vx[k]);
            vb[k] = hn::Add(hn::Zero(d), vy[k]);
            ka[k] = va[k];
            kb[k] = vb[k];
            vn[k] = ten;
            cycled[k] = hn::FirstN(d, 0);
            // What TrivialCount settles: inside by test, or attracted by a
            // cycle (the loop's count for that). Lanes beyond the points
            // take no part.
            const auto mInside = InsideByTestOf(d, vx[k], vy[k]);
            trivial[k] = hn::Or(mInside, AttractedByTestOf(d, vx[k], vy[k]));
            settled[k] = hn::IfThenElseZero(trivial[k], hn::IfThenElse(mInside, inside, noEscape));
            const size_t o = k * N;
            live[k] = hn::AndNot(trivial[k], hn::FirstN(d, static_cast<size_t>(m) > o ? m - o : 0));
        }
        for (int step = 1; step < 10; ++step) {
            for (size_t k = 0; k < FIRST_VECTORS; ++k)
                StepOrbit(va[k], vb[k], vx[k], vy[k]);
        }
        // Block after block: the loop's test before each (a NaN fails it,
        // as in the reference), then ten steps in every lane, kept only in
        // the lanes that passed it; the others hold where they stopped. An
        // orbit back bit for bit at an earlier value never escapes.
        for (int block = 1;; ++block) {
            // The search looks every few blocks only: it costs the other
            // points of the group, and when a cycle is found changes no count.
            const bool fCycleCheck = block % CYCLE_BLOCKS == 0;
            size_t cLive = 0;
            for (size_t k = 0; k < FIRST_VECTORS; ++k) {
                const auto r2 = hn::Add(hn::Mul(va[k], va[k]), hn::Mul(vb[k], vb[k]));
                live[k] = hn::And(live[k], hn::And(hn::Lt(r2, four), hn::Lt(vn[k], vlimit)));
                if (fCycleCheck && block > CYCLE_BLOCKS) {
                    const auto mCycle = hn::And(live[k], hn::And(hn::Eq(va[k], hn::Load(d, sa + k * N)),
                                                                 hn::Eq(vb[k], hn::Load(d, sb + k * N))));
                    cycled[k] = hn::Or(cycled[k], mCycle);
                    live[k] = hn::AndNot(mCycle, live[k]);
                }
                cLive += hn::CountTrue(d, live[k]);
            }
            if (cLive <= minLive || block >= MAX_GROUP_BLOCKS)
                break;
            const int checks = block / CYCLE_BLOCKS;
            if (fCycleCheck && (checks & (checks - 1)) == 0) {
                for (size_t k = 0; k < FIRST_VECTORS; ++k) {
                    hn::Store(va[k], d, sa + k * N);
                    hn::Store(vb[k], d, sb + k * N);
                }
            }
            hn::Vec<D> a[FIRST_VECTORS], b[FIRST_VECTORS];
            for (size_t k = 0; k < FIRST_VECTORS; ++k) {
                a[k] = va[k];
                b[k] = vb[k];
            }
            for (int step = 0; step < 10; ++step) {
                for (size_t k = 0; k < FIRST_VECTORS; ++k)
                    StepOrbit(a[k], b[k], vx[k], vy[k]);
                if (step == 0) {
                    for (size_t k = 0; k < FIRST_VECTORS; ++k) {
                        ka[k] = hn::IfThenElse(live[k], a[k], ka[k]);
                        kb[k] = hn::IfThenElse(live[k], b[k], kb[k]);
                    }
                }
            }
            for (size_t k = 0; k < FIRST_VECTORS; ++k) {
                va[k] = hn::IfThenElse(live[k], a[k], va[k]);
                vb[k] = hn::IfThenElse(live[k], b[k], vb[k]);
                vn[k] = hn::IfThenElse(live[k], hn::Add(vn[k], ten), vn[k]);
            }
        }
        // The points that stopped: at the limit no test follows the last
        // block, and a periodic orbit gets the count the loop reaches; below
        // the limit they escaped in their last block and are counted again
        // from the value kept after its first step.
        hn::Mask<D> escaped[FIRST_VECTORS];
        hn::Vec<D> vcount[FIRST_VECTORS];
        bool fAny = false;
        for (size_t k = 0; k < FIRST_VECTORS; ++k) {
            hn::Store(va[k], d, pa + k * N);
            hn::Store(vb[k], d, pb + k * N);
            hn::Store(vn[k], d, pBlockEnd + k * N);
            const auto stopped = hn::Not(hn::Or(live[k], trivial[k]));
            const auto reached = hn::Or(cycled[k], hn::And(stopped, hn::Ge(vn[k], vlimit)));
            escaped[k] = hn::AndNot(reached, stopped);
            // A count of 0 marks a point that goes on.
            vcount[k] = hn::IfThenElse(reached, noEscape, settled[k]);
            fAny |= !hn::AllFalse(d, escaped[k]);
        }
        if (fAny) {
            hn::Vec<D> vr2[FIRST_VECTORS];
            hn::Mask<D> recounted[FIRST_VECTORS];
            for (size_t k = 0; k < FIRST_VECTORS; ++k)
                recounted[k] = escaped[k];
            RecountVectors<fR2, FIRST_VECTORS>(d, ka, kb, vx, vy, vn, vr2, recounted);
            for (size_t k = 0; k < FIRST_VECTORS; ++k) {
                vcount[k] = hn::IfThenElse(escaped[k], vn[k], vcount[k]);
                if (fR2)
                    hn::Store(hn::IfThenElseZero(escaped[k], vr2[k]), d, pr2 + k * N);
            }
        } else if (fR2) {
            for (size_t k = 0; k < FIRST_VECTORS; ++k)
                hn::Store(hn::Zero(d), d, pr2 + k * N);
        }
        for (size_t k = 0; k < FIRST_VECTORS; ++k)
            hn::Store(vcount[k], d, pn + k * N);
        for (int32_t i = 0; i < m; ++i) {
            if (pn[i] != 0) {
                counts[base + i] = static_cast<int32_t>(pn[i]);
                if (r2s)
                    r2s[base + i] = fR2 ? pr2[i] : 0.0;
            } else {
                goesOn[cGoOn] = base + i;
                as[cGoOn] = pa[i];
                bs[cGoOn] = pb[i];
                ns[cGoOn] = static_cast<int32_t>(pBlockEnd[i]);
                ++cGoOn;
            }
        }
    }
    return cGoOn;
}

int32_t FirstBlocksImpl(const double* xs, double y, int32_t limit, int32_t count, int32_t* counts, double* r2s,
                        int32_t* goesOn, double* as, double* bs, int32_t* ns)
{
    // The first block reaches such a limit: no test follows it, and only
    // the interior test can give another count.
    if (limit <= 10) {
        for (int32_t i = 0; i < count; ++i) {
            counts[i] = InsideByTest(xs[i], y) ? POINT_INSIDE : NoEscapeCount(limit);
            if (r2s)
                r2s[i] = 0;
        }
        return 0;
    }
    return r2s ? FirstBlocksOf<true>(xs, y, limit, count, counts, r2s, goesOn, as, bs, ns)
               : FirstBlocksOf<false>(xs, y, limit, count, counts, r2s, goesOn, as, bs, ns);
}

void RunLanesImpl(const LaneFeed& feed)
{
    using D = hn::ScalableTag<double>;
    const D d;
    const size_t N = hn::Lanes(d);
    const size_t L = VECTORS * N;
    Lanes l;
    Escapes escapes{};  // lanes past its count are recounted too, on harmless values
    size_t active = 0;
    for (size_t i = 0; i < L; ++i)
        active += l.Take(i, feed);
    uint32_t epoch = feed.pEpoch ? feed.pEpoch->load(std::memory_order_acquire) : 0;
    uint32_t blockNo = 0;
    const auto four = hn::Set(d, 4.0), ten = hn::Set(d, 10.0), one = hn::Set(d, 1.0);

    while (active > 0) {
        if (feed.pEpoch && feed.pEpoch->load(std::memory_order_acquire) != epoch) {
            epoch = feed.pEpoch->load(std::memory_order_acquire);
            RecountEscapes(d, escapes, feed);  // the feeder sorts out what it still wants
            for (size_t i = 0; i < L; ++i) {
                if (l.fBusy[i] && !feed.pfnKeep(feed.pCtx, l.point[i])) {
                    l.Park(i);
                    --active;
                }
            }
            // The dropped points' lanes take new ones; the lanes stop only
            // once the feed has nothing to give.
            for (size_t i = 0; i < L; ++i) {
                if (!l.fBusy[i]) {
                    if (!l.Take(i, feed))
                        break;
                    ++active;
                }
            }
            if (active == 0)
                break;
        }

        hn::Vec<D> va[VECTORS], vb[VECTORS], vx[VECTORS], vy[VECTORS];
        for (size_t k = 0; k < VECTORS; ++k) {
            va[k] = hn::Load(d, l.a + k * N);
            vb[k] = hn::Load(d, l.b + k * N);
            vx[k] = hn::Load(d, l.x + k * N);
            vy[k] = hn::Load(d, l.y + k * N);
        }
        // Ten steps in every lane, every product and sum rounded as the
        // reference rounds it; the value after the first step is kept.
        for (int step = 0; step < 10; ++step) {
            for (size_t k = 0; k < VECTORS; ++k)
                StepOrbit(va[k], vb[k], vx[k], vy[k]);
            if (step == 0) {
                for (size_t k = 0; k < VECTORS; ++k) {
                    hn::Store(va[k], d, l.ka + k * N);
                    hn::Store(vb[k], d, l.kb + k * N);
                }
            }
        }

        // The escape and the limit are tested after every block, as the
        // reference tests them; the cycle search only after every second:
        // when a cycle is found cannot change a count, and the search is a
        // third of a block's bookkeeping (every fourth block found the
        // cycles of the interior scene too late, see bench/).
        const bool fCycleCheck = (++blockNo & 1) == 0;
        // Which lanes finished, one bit each, lane k * N + j at bit k * N + j.
        uint64_t done = 0;
        for (size_t k = 0; k < VECTORS; ++k) {
            const size_t o = k * N;
            hn::Store(va[k], d, l.a + o);
            hn::Store(vb[k], d, l.b + o);
            const auto n = hn::Add(hn::Load(d, l.n + o), ten);
            hn::Store(n, d, l.n + o);
            // The test at the next block's start; a NaN fails it, as in
            // the reference.
            const auto r2 = hn::Add(hn::Mul(va[k], va[k]), hn::Mul(vb[k], vb[k]));
            const auto mEscaped = hn::Not(hn::Lt(r2, four));
            const auto mReached = hn::Ge(n, hn::Load(d, l.limit + o));
            auto mDone = hn::Or(mEscaped, mReached);
            if (fCycleCheck) {
                const auto sa = hn::Load(d, l.sa + o), sb = hn::Load(d, l.sb + o);
                mDone = hn::Or(mDone, hn::And(hn::Eq(va[k], sa), hn::Eq(vb[k], sb)));
                // Brent's cycle search: the compared value moves on at 1, 2,
                // 4 ... checks.
                const auto checks = hn::Add(hn::Load(d, l.blocks + o), one);
                hn::Store(checks, d, l.blocks + o);
                const auto save = hn::Load(d, l.save + o);
                const auto mSave = hn::Eq(checks, save);
                hn::Store(hn::IfThenElse(mSave, va[k], sa), d, l.sa + o);
                hn::Store(hn::IfThenElse(mSave, vb[k], sb), d, l.sb + o);
                hn::Store(hn::IfThenElse(mSave, hn::Add(save, save), save), d, l.save + o);
            }
            // Stored whether or not a lane finished: a branch per vector
            // would be mispredicted far more often than this store costs.
            hn::Store(r2, d, l.r2 + o);
            uint8_t bits[8] = {};
            hn::StoreMaskBits(d, mDone, bits);
            uint64_t laneBits = 0;
            for (size_t byte = 0; byte < (N + 7) / 8; ++byte)
                laneBits |= uint64_t{bits[byte]} << (8 * byte);
            done |= laneBits << o;
        }
        if (escapes.count > 0 && ++escapes.blocksWaited >= MAX_BLOCKS_WAITED)
            RecountEscapes(d, escapes, feed);
        while (done != 0) {
            const auto i = static_cast<size_t>(__builtin_ctzll(done));
            done &= done - 1;
            // Compared as a double: past a limit near INT32_MAX the block
            // end does not fit in 32 bits.
            const double n = l.n[i];
            const int32_t limit = l.point[i].limit;
            const bool fEscaped = !(l.r2[i] < 4.0);  // the vector test, again
            if (fEscaped && n < limit) {
                Escapes& e = escapes;
                e.ka[e.count] = l.ka[i];
                e.kb[e.count] = l.kb[i];
                e.x[e.count] = l.x[i];
                e.y[e.count] = l.y[i];
                e.n[e.count] = l.n[i];
                e.fEscapeR2 |= l.point[i].fEscapeR2;
                e.point[e.count++] = l.point[i];
                if (e.count == L)
                    RecountEscapes(d, e, feed);
            } else {
                // At the limit (escaped or not) no test follows the last
                // block; otherwise the orbit is periodic. Either way the
                // count is the one the full loop reaches.
                feed.pfnDone(feed.pCtx, l.point[i], NoEscapeCount(limit), 0.0);
            }
            if (!l.Take(i, feed)) {
                --active;
                // Nothing more to take for now: the waiting counts go out
                // rather than wait for lanes that may not fill again.
                RecountEscapes(d, escapes, feed);
            }
        }
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace zentolo
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zentolo {
HWY_EXPORT(RunLanesImpl);
HWY_EXPORT(FirstBlocksImpl);
}  // namespace zentolo

int32_t FirstBlocks(const double* xs, double y, int32_t limit, int32_t count, int32_t* counts, double* r2s,
                    int32_t* goesOn, double* as, double* bs, int32_t* ns)
{
    return HWY_DYNAMIC_DISPATCH(zentolo::FirstBlocksImpl)(xs, y, limit, count, counts, r2s, goesOn, as, bs, ns);
}

void RunLanes(const LaneFeed& feed)
{
    HWY_DYNAMIC_DISPATCH(zentolo::RunLanesImpl)(feed);
}

bool AttractedByTest(double x, double y)
{
    constexpr double RHO = ATTRACTED_RHO;
    // Period-2 bulb: the cycle's multiplier is 4 (c + 1).
    const double xb = x + 1;
    if (16 * (xb * xb + y * y) <= RHO * RHO)
        return true;
    // Main cardioid, fixed point's multiplier 1 - s with s the principal
    // square root of w = 1 - 4c. |1 - s|^2 = 1 - 2 Re s + |w|, and
    // Re s = sqrt((|w| + Re w) / 2), so |1 - s| <= RHO comes to
    // 2 (|w| + Re w) >= (1 + |w| - RHO^2)^2. The cardioid lies within
    // 1.25 of its cusp (|c - 1/4| <= 1): others are out at once.
    const double xc = x - 0.25;
    const double q = xc * xc + y * y;
    if (!(q <= 1))
        return false;  // NaN too
    const double u = 1 - 4 * x, v = -4 * y;
    const double m = std::sqrt(u * u + v * v);
    const double rhs = 1 + m - RHO * RHO;
    return 2 * (m + u) >= rhs * rhs;
}

bool TrivialCount(double x, double y, int32_t limit, int32_t* pCount)
{
    if (InsideByTest(x, y)) {
        *pCount = POINT_INSIDE;
        return true;
    }
    if (limit <= 0) {
        *pCount = 0;
        return true;
    }
    // An orbit that is attracted to a cycle never escapes: it gets the
    // loop's count for that, the first block end at or above the limit.
    if (AttractedByTest(x, y)) {
        *pCount = NoEscapeCount(limit);
        return true;
    }
    return false;
}

namespace {

// The points of one row, in order, a chunk at a time: the chunk's points
// that need no lane and those that leave in the first blocks are settled at
// once, the others go to the lanes.
constexpr int32_t CHUNK = 256;

struct RowFeed {
    const double* xs;
    double y;
    int32_t limit, count, next;
    int32_t* out;
    double* r2Out;  // or none
    // The chunk's points that go on, and the next of them for the lanes.
    int32_t cGoOn = 0, iGoOn = 0;
    int32_t cols[CHUNK];
    double px[CHUNK], ka[CHUNK], kb[CHUNK];
    int32_t goesOn[CHUNK], blockEnds[CHUNK];
    int32_t counts[CHUNK];
    double r2s[CHUNK];

    // Settles the next chunk's points that need no lane; false when the
    // row has no more points.
    bool NextChunk()
    {
        cGoOn = iGoOn = 0;
        if (next >= count)
            return false;
        const int32_t end = std::min(count, next + CHUNK);
        int32_t n = 0;
        for (; next < end; ++next) {
            cols[n] = next;
            px[n++] = xs[next];
        }
        cGoOn = FirstBlocks(px, y, limit, n, counts, r2Out ? r2s : nullptr, goesOn, ka, kb, blockEnds);
        for (int32_t i = 0, g = 0; i < n; ++i) {
            if (g < cGoOn && goesOn[g] == i) {
                ++g;
                continue;
            }
            out[cols[i]] = counts[i];
            if (r2Out)
                r2Out[cols[i]] = r2s[i];
        }
        return true;
    }
};

bool TakeFromRow(void* pCtx, LanePoint* pPoint)
{
    auto* f = static_cast<RowFeed*>(pCtx);
    while (f->iGoOn == f->cGoOn) {
        if (!f->NextChunk())
            return false;
    }
    const int32_t g = f->iGoOn++;
    const int32_t i = f->goesOn[g];
    const int32_t col = f->cols[i];
    *pPoint = LanePoint{f->px[i], f->y, f->limit, f->r2Out != nullptr, col, nullptr, f->ka[g], f->kb[g], f->blockEnds[g]};
    return true;
}

void DoneInRow(void* pCtx, const LanePoint& point, int32_t count, double r2)
{
    const auto* f = static_cast<const RowFeed*>(pCtx);
    f->out[point.iOut] = count;
    if (f->r2Out)
        f->r2Out[point.iOut] = r2;
}

}  // namespace

void IterateRowFast(const double* xs, double y, int32_t limit, int32_t count, int32_t* out, double* r2Out)
{
    // Large: a chunk's arrays.
    auto row = std::make_unique<RowFeed>();
    row->xs = xs;
    row->y = y;
    row->limit = limit;
    row->count = count;
    row->next = 0;
    row->out = out;
    row->r2Out = r2Out;
    RunLanes(LaneFeed{row.get(), TakeFromRow, DoneInRow, nullptr, nullptr});
}
#endif

#if HWY_ONCE
// The SIMD library's shared object measures its timer's resolution in a
// static initialiser, for its benchmark helpers, which this program never
// calls: some 6 ms of every start. It calls the function through its
// procedure linkage table, so this definition, linked into the program,
// takes its place.
namespace hwy::platform {
uint64_t TimerResolution()
{
    return 1;
}
}  // namespace hwy::platform
#endif
