// How the lanes diverge: after a rebase or an approximated run each pixel
// has its own place m in the orbit, its own step n and its own run
// lengths, so no two lanes share an orbit value or a table entry. Each
// lane therefore carries its whole state (z, c, m, n), and every loop
// turn is one turn of the scalar loop in every lane at once: the orbit's
// values are gathered at each lane's m, the table is searched level by
// level on whole vectors (each lane's run tested against its own entry,
// gathered), and the one step or the run is chosen lane by lane with
// masks. Nothing waits for the other lanes to come into step: the turns
// of the loop are the same for all pixels, only the data differ.
//
// A lane whose pixel escapes or reaches the limit takes the row's next
// pixel at once, as the lanes of the fast path do: the pixels of a deep
// picture need from a few hundred to a million turns each, and a lane
// left idle until the slowest of its vector finished would cost more than
// all the bookkeeping. The turn in which a lane finishes is not taken by
// any lane: the state is stored as it was before it, the finished lanes
// are settled and refilled, and the turn is taken again (the same values
// give the same results), so that no turn needs to freeze a lane.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/deeplanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "engine/deeplanes.h"
#include "engine/deeppicture.h"
#include "engine/deepstep.h"
#include "engine/fastrow.h"
#include "engine/iterate.h"

#ifndef ZENTOLO_DEEPLANES_ONCE
#define ZENTOLO_DEEPLANES_ONCE
namespace deeplanes_detail {

// The orbit and the table are gathered from as arrays of doubles and of
// int64s, FloatExp's two members at their places.
static_assert(sizeof(FloatExp) == 16 && offsetof(FloatExp, m) == 0 && offsetof(FloatExp, e) == 8);
static_assert(sizeof(BlaEntry<double>) == 5 * sizeof(double));
static_assert(sizeof(BlaEntry<FloatExp>) == 5 * sizeof(FloatExp));

// A parked lane's step: so far below every other that it never reaches
// the end, and a lane finishes only with a step of 0 or more.
constexpr int64_t PARKED_STEP = INT64_MIN / 2;

// The deepest table a picture can have: its levels are the orbit's length
// halved until one run is left.
constexpr int32_t MAX_LEVELS = 64;

}  // namespace deeplanes_detail
#endif

HWY_BEFORE_NAMESPACE();
namespace zentolo {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using namespace deeplanes_detail;

using DD = hn::ScalableTag<double>;
using DI = hn::RebindToSigned<DD>;
using DU = hn::RebindToUnsigned<DD>;
using VD = hn::Vec<DD>;
using VI = hn::Vec<DI>;
using MD = hn::Mask<DD>;

// Vectors in flight: each turn is a long chain of dependent operations,
// which the others' work hides.
constexpr size_t MAX_VECTORS = 4;
constexpr size_t MAX_LANES = MAX_VECTORS * (HWY_MAX_BYTES / sizeof(double));
static_assert(MAX_LANES <= 64, "one bit a lane in a 64-bit mask");

// A quantity of every lane: its mantissas (a double's value) and, for
// FloatExp, its exponents.
struct LaneNums {
    HWY_ALIGN double m[MAX_LANES];
    HWY_ALIGN int64_t e[MAX_LANES];
};

HWY_INLINE MD AsMaskD(hn::Mask<DI> m)
{
    return hn::RebindMask(DD(), m);
}
HWY_INLINE hn::Mask<DI> AsMaskI(MD m)
{
    return hn::RebindMask(DI(), m);
}

// The deep step's arithmetic on vectors of doubles, rounded as a double's.
struct DoubleOps {
    using T = double;
    struct Num {
        VD m;
    };
    static Num Add(Num a, Num b) { return {hn::Add(a.m, b.m)}; }
    static Num Sub(Num a, Num b) { return {hn::Sub(a.m, b.m)}; }
    static Num Mul(Num a, Num b) { return {hn::Mul(a.m, b.m)}; }
    static Num Two(Num a) { return {hn::Mul(hn::Set(DD(), 2.0), a.m)}; }
    static MD Less(Num a, Num b) { return hn::Lt(a.m, b.m); }
    static Num Select(MD mask, Num a, Num b) { return {hn::IfThenElse(mask, a.m, b.m)}; }
    static Num Broadcast(double v) { return {hn::Set(DD(), v)}; }
    static Num Load(const LaneNums& a, size_t o) { return {hn::Load(DD(), a.m + o)}; }
    static void Store(Num v, LaneNums* a, size_t o) { hn::Store(v.m, DD(), a->m + o); }
    static void Put(LaneNums* a, size_t i, double v) { a->m[i] = v; }
    static double Get(const LaneNums& a, size_t i) { return a.m[i]; }
    // (re, im) pairs: value u of entry i at base[stride i + u].
    static Num Gather(const double* base, VI index, int64_t offset)
    {
        return {hn::GatherIndex(DD(), base + offset, index)};
    }
    static constexpr int64_t UNITS = 1;  // doubles a value takes
    static double AsDouble(double v) { return v; }
};

// FloatExp on vectors: the mantissas in one vector, the exponents in
// another, normalised with bit operations on whole vectors exactly as
// engine/floatexp.h normalises one value.
struct WideOps {
    using T = FloatExp;
    struct Num {
        VD m;
        VI e;
    };
    static HWY_INLINE Num Normalise(VD m, VI e)
    {
        const DU du;
        const DI di;
        const auto bits = hn::BitCast(du, m);
        const auto biased = hn::ShiftRight<52>(hn::And(bits, hn::Set(du, floatexp_detail::EXP_MASK)));
        const auto fZero = AsMaskD(hn::RebindMask(di, hn::Eq(biased, hn::Zero(du))));
        const VD normal =
            hn::BitCast(DD(), hn::Or(hn::AndNot(hn::Set(du, floatexp_detail::EXP_MASK), bits),
                                     hn::Set(du, floatexp_detail::EXP_ONE)));
        const VI e2 = hn::Sub(hn::Add(e, hn::BitCast(di, biased)), hn::Set(di, 1023));
        return {hn::IfThenElse(fZero, m, normal), hn::IfThenElse(AsMaskI(fZero), hn::Set(di, FLOATEXP_ZERO_EXP), e2)};
    }
    // 2^d for d <= 0: 0 below -1022.
    static HWY_INLINE VD Pow2(VI d)
    {
        const DI di;
        const VI biased = hn::IfThenElseZero(hn::Gt(d, hn::Set(di, -1023)), hn::Add(d, hn::Set(di, 1023)));
        return hn::BitCast(DD(), hn::ShiftLeft<52>(biased));
    }
    static HWY_INLINE Num Add(Num a, Num b)
    {
        // The operand of the larger exponent first; a when they are equal.
        const auto fSwap = hn::Lt(a.e, b.e);
        const auto fSwapD = AsMaskD(fSwap);
        const VD hiM = hn::IfThenElse(fSwapD, b.m, a.m), loM = hn::IfThenElse(fSwapD, a.m, b.m);
        const VI hiE = hn::IfThenElse(fSwap, b.e, a.e), loE = hn::IfThenElse(fSwap, a.e, b.e);
        return Normalise(hn::Add(hiM, hn::Mul(loM, Pow2(hn::Sub(loE, hiE)))), hiE);
    }
    static HWY_INLINE Num Sub(Num a, Num b) { return Add(a, Num{hn::Neg(b.m), b.e}); }
    static HWY_INLINE Num Mul(Num a, Num b) { return Normalise(hn::Mul(a.m, b.m), hn::Add(a.e, b.e)); }
    static HWY_INLINE Num Two(Num a)
    {
        const auto fZero = AsMaskI(hn::Eq(a.m, hn::Zero(DD())));
        return {a.m, hn::IfThenElse(fZero, a.e, hn::Add(a.e, hn::Set(DI(), 1)))};
    }
    // For values that are not negative (FeLessNonNegative).
    static HWY_INLINE MD Less(Num a, Num b)
    {
        return hn::Or(AsMaskD(hn::Lt(a.e, b.e)), hn::And(AsMaskD(hn::Eq(a.e, b.e)), hn::Lt(a.m, b.m)));
    }
    static HWY_INLINE Num Select(MD mask, Num a, Num b)
    {
        return {hn::IfThenElse(mask, a.m, b.m), hn::IfThenElse(AsMaskI(mask), a.e, b.e)};
    }
    static Num Broadcast(FloatExp v) { return {hn::Set(DD(), v.m), hn::Set(DI(), v.e)}; }
    static Num Load(const LaneNums& a, size_t o) { return {hn::Load(DD(), a.m + o), hn::Load(DI(), a.e + o)}; }
    static void Store(Num v, LaneNums* a, size_t o)
    {
        hn::Store(v.m, DD(), a->m + o);
        hn::Store(v.e, DI(), a->e + o);
    }
    static void Put(LaneNums* a, size_t i, FloatExp v)
    {
        a->m[i] = v.m;
        a->e[i] = v.e;
    }
    static FloatExp Get(const LaneNums& a, size_t i) { return FloatExp{a.m[i], a.e[i]}; }
    static Num Gather(const FloatExp* base, VI index, int64_t offset)
    {
        // Value u of entry i: its mantissa at double 2 (stride i + u), its
        // exponent at the int64 after it.
        const VI at = hn::Add(hn::ShiftLeft<1>(index), hn::Set(DI(), 2 * offset));
        return {hn::GatherIndex(DD(), reinterpret_cast<const double*>(base), at),
                hn::GatherIndex(DI(), reinterpret_cast<const int64_t*>(base), hn::Add(at, hn::Set(DI(), 1)))};
    }
    static constexpr int64_t UNITS = 2;
    static double AsDouble(FloatExp v) { return FeToDouble(v); }
};

template <class Ops>
struct Row {
    using T = typename Ops::T;
    const T* Z;  // the orbit, (re, im) pairs
    int64_t last, nLast;
    int32_t limit;
    const BlaTable<T>* pTable;
    int32_t levels;
    const BlaEntry<T>* level[MAX_LEVELS + 1];  // level[k], k >= 1
    int64_t levelSize[MAX_LEVELS + 1];
    const T* crs;  // every column's offset
    T ci;
    const double* xs;
    double y;
    const int32_t* cols;
    int32_t n, next;
    int32_t* counts;
    double* r2s;
};

// Every lane's state, one array per quantity.
struct Lanes {
    LaneNums zr, zi, cr, ci;
    HWY_ALIGN int64_t m[MAX_LANES];
    HWY_ALIGN int64_t n[MAX_LANES];
    int32_t point[MAX_LANES];  // the index in the row's list; -1 parked
    // A run's coefficients and length, for the lanes that take one.
    LaneNums ar, ai, br, bi;
    HWY_ALIGN int64_t steps[MAX_LANES];
    HWY_ALIGN int64_t level[MAX_LANES], index[MAX_LANES];
    LaneNums r2;  // |z|^2 at the test of the turn in which lanes finished
};

template <class Ops>
HWY_INLINE typename Ops::T Zero()
{
    if constexpr (std::is_same_v<typename Ops::T, double>)
        return 0.0;
    else
        return FeFromDouble(0.0);
}

template <class T>
HWY_INLINE T Four()
{
    if constexpr (std::is_same_v<T, double>)
        return 4.0;
    else
        return FeFromDouble(4.0);
}

// Gives lane i the row's next pixel that needs iterating (settling those
// that need none on the way); false, and the lane parked, when none is
// left.
template <class Ops>
bool Take(Row<Ops>& row, Lanes& l, size_t i)
{
    using T = typename Ops::T;
    const T zero = Zero<Ops>();
    while (row.next < row.n) {
        const int32_t k = row.next++;
        const int32_t col = row.cols[k];
        int32_t trivial = 0;
        if (TrivialCount(row.xs[col], row.y, row.limit, &trivial)) {
            row.counts[k] = trivial;
            if (row.r2s)
                row.r2s[k] = 0;
            continue;
        }
        Ops::Put(&l.zr, i, zero);
        Ops::Put(&l.zi, i, zero);
        Ops::Put(&l.cr, i, row.crs[col]);
        Ops::Put(&l.ci, i, row.ci);
        l.m[i] = 0;
        l.n[i] = 0;
        l.point[i] = k;
        return true;
    }
    Ops::Put(&l.zr, i, zero);
    Ops::Put(&l.zi, i, zero);
    Ops::Put(&l.cr, i, zero);
    Ops::Put(&l.ci, i, zero);
    l.m[i] = 0;
    l.n[i] = PARKED_STEP;
    l.point[i] = -1;
    return false;
}

// The longest valid run from each lane's m, as DeepBlaLookup finds it:
// its level (0 for none) and its index in the level.
template <class Ops, class Num = typename Ops::Num>
HWY_INLINE void Lookup(const Row<Ops>& row, VI m, VI n, Num z2, VI* pLevel, VI* pIndex)
{
    const DI di;
    const VI one = hn::Set(di, 1), zero = hn::Zero(di);
    auto going = hn::Gt(m, zero);
    VI ix = hn::Sub(m, one);
    const VI maxSteps = hn::Sub(hn::Set(di, row.nLast), n);
    VI level = zero, index = zero;
    for (int32_t k = 1; k <= row.levels; ++k) {
        going = hn::And(going, hn::Eq(hn::And(ix, one), zero));  // a run of 2^k starts at m
        ix = hn::ShiftRight<1>(ix);
        going = hn::AndNot(hn::Gt(hn::Set(di, int64_t{1} << k), maxSteps), going);
        going = hn::And(going, hn::Lt(ix, hn::Set(di, row.levelSize[k])));
        if (hn::AllFalse(di, going))
            break;
        const VI at = hn::IfThenElseZero(going, ix);  // within the level in every lane
        const Num r2 = Ops::Gather(&row.level[k]->ar, hn::Add(hn::ShiftLeft<2>(at), at), 4);
        going = hn::And(going, AsMaskI(Ops::Less(z2, r2)));
        level = hn::IfThenElse(going, hn::Set(di, k), level);
        index = hn::IfThenElse(going, ix, index);
    }
    *pLevel = level;
    *pIndex = index;
}

template <class Ops, size_t K>
void RunRow(Row<Ops>& row)
{
    using T = typename Ops::T;
    using Num = typename Ops::Num;
    const DD dd;
    const DI di;
    const size_t N = hn::Lanes(dd);
    const size_t L = K * N;
    Lanes l{};
    size_t active = 0;
    for (size_t i = 0; i < L; ++i)
        active += Take(row, l, i);
    const T fourT = Four<T>();
    const Num four = Ops::Broadcast(fourT);
    const Num Z0r = Ops::Broadcast(row.Z[0]), Z0i = Ops::Broadcast(row.Z[1]);
    const VI vLast = hn::Set(di, row.last), vNLast = hn::Set(di, row.nLast), one = hn::Set(di, 1);
    const VI zeroI = hn::Zero(di);

    while (active > 0) {
        Num zr[K], zi[K], cr[K], ci[K];
        VI m[K], n[K];
        for (size_t k = 0; k < K; ++k) {
            const size_t o = k * N;
            zr[k] = Ops::Load(l.zr, o);
            zi[k] = Ops::Load(l.zi, o);
            cr[k] = Ops::Load(l.cr, o);
            ci[k] = Ops::Load(l.ci, o);
            m[k] = hn::Load(di, l.m + o);
            n[k] = hn::Load(di, l.n + o);
        }
        uint64_t done = 0;
        for (;;) {
            Num Zr[K], Zi[K], ar[K], ai[K], r2[K];
            MD fDone[K];
            bool fAnyDone = false;
            for (size_t k = 0; k < K; ++k) {
                const VI at = hn::ShiftLeft<1>(m[k]);
                Zr[k] = Ops::Gather(row.Z, at, 0);
                Zi[k] = Ops::Gather(row.Z, at, 1);
                ar[k] = Ops::Add(Zr[k], zr[k]);
                ai[k] = Ops::Add(Zi[k], zi[k]);
                r2[k] = Ops::Add(Ops::Mul(ar[k], ar[k]), Ops::Mul(ai[k], ai[k]));
                const MD fEnd = AsMaskD(hn::Eq(n[k], vNLast));
                const MD fLive = AsMaskD(hn::Not(hn::Lt(n[k], zeroI)));
                fDone[k] = hn::And(fLive, hn::Or(hn::Not(Ops::Less(r2[k], four)), fEnd));
                fAnyDone |= !hn::AllFalse(dd, fDone[k]);
            }
            if (fAnyDone) {
                for (size_t k = 0; k < K; ++k) {
                    Ops::Store(r2[k], &l.r2, k * N);
                    uint8_t bits[8] = {};
                    hn::StoreMaskBits(dd, fDone[k], bits);
                    uint64_t laneBits = 0;
                    for (size_t byte = 0; byte < (N + 7) / 8; ++byte)
                        laneBits |= uint64_t{bits[byte]} << (8 * byte);
                    done |= laneBits << (k * N);
                }
                break;
            }
            // Rebase where the pixel's value is closer to 0 than its
            // difference, or where the orbit ends.
            Num z2[K];
            for (size_t k = 0; k < K; ++k) {
                z2[k] = Ops::Add(Ops::Mul(zr[k], zr[k]), Ops::Mul(zi[k], zi[k]));
                const MD fRebase = hn::Or(Ops::Less(r2[k], z2[k]), AsMaskD(hn::Eq(m[k], vLast)));
                zr[k] = Ops::Select(fRebase, ar[k], zr[k]);
                zi[k] = Ops::Select(fRebase, ai[k], zi[k]);
                z2[k] = Ops::Select(fRebase, r2[k], z2[k]);
                Zr[k] = Ops::Select(fRebase, Z0r, Zr[k]);
                Zi[k] = Ops::Select(fRebase, Z0i, Zi[k]);
                m[k] = hn::IfThenZeroElse(AsMaskI(fRebase), m[k]);
            }
            // The runs of the table, where they are valid.
            VI level[K];
            bool fAnyRun = false;
            if (row.pTable) {
                for (size_t k = 0; k < K; ++k) {
                    VI index;
                    Lookup<Ops>(row, m[k], n[k], z2[k], &level[k], &index);
                    fAnyRun |= !hn::AllFalse(di, hn::Gt(level[k], zeroI));
                    hn::Store(level[k], di, l.level + k * N);
                    hn::Store(index, di, l.index + k * N);
                }
            }
            if (fAnyRun) {
                // Each lane's entry, from its own level.
                for (size_t i = 0; i < L; ++i) {
                    const int64_t k = l.level[i];
                    if (k == 0) {
                        l.steps[i] = 1;
                        continue;
                    }
                    const BlaEntry<T>& e = row.level[k][l.index[i]];
                    Ops::Put(&l.ar, i, e.ar);
                    Ops::Put(&l.ai, i, e.ai);
                    Ops::Put(&l.br, i, e.br);
                    Ops::Put(&l.bi, i, e.bi);
                    l.steps[i] = int64_t{1} << k;
                }
            }
            for (size_t k = 0; k < K; ++k) {
                // One step: z <- (2 Z + z) z + c.
                const Num tr = Ops::Add(Ops::Two(Zr[k]), zr[k]);
                const Num ti = Ops::Add(Ops::Two(Zi[k]), zi[k]);
                Num nr = Ops::Add(Ops::Sub(Ops::Mul(tr, zr[k]), Ops::Mul(ti, zi[k])), cr[k]);
                Num ni = Ops::Add(Ops::Add(Ops::Mul(tr, zi[k]), Ops::Mul(ti, zr[k])), ci[k]);
                VI steps = one;
                if (fAnyRun) {
                    const MD fRun = AsMaskD(hn::Gt(level[k], zeroI));
                    if (!hn::AllFalse(dd, fRun)) {
                        // A run: z <- A z + B c.
                        const size_t o = k * N;
                        const Num Ar = Ops::Load(l.ar, o), Ai = Ops::Load(l.ai, o);
                        const Num Br = Ops::Load(l.br, o), Bi = Ops::Load(l.bi, o);
                        const Num rr = Ops::Add(Ops::Sub(Ops::Mul(Ar, zr[k]), Ops::Mul(Ai, zi[k])),
                                                Ops::Sub(Ops::Mul(Br, cr[k]), Ops::Mul(Bi, ci[k])));
                        const Num ri = Ops::Add(Ops::Add(Ops::Mul(Ar, zi[k]), Ops::Mul(Ai, zr[k])),
                                                Ops::Add(Ops::Mul(Br, ci[k]), Ops::Mul(Bi, cr[k])));
                        nr = Ops::Select(fRun, rr, nr);
                        ni = Ops::Select(fRun, ri, ni);
                        steps = hn::Load(di, l.steps + o);
                    }
                }
                zr[k] = nr;
                zi[k] = ni;
                m[k] = hn::Add(m[k], steps);
                n[k] = hn::Add(n[k], steps);
            }
        }
        // The state as it was before the turn in which lanes finished.
        for (size_t k = 0; k < K; ++k) {
            const size_t o = k * N;
            Ops::Store(zr[k], &l.zr, o);
            Ops::Store(zi[k], &l.zi, o);
            hn::Store(m[k], di, l.m + o);
            hn::Store(n[k], di, l.n + o);
        }
        while (done != 0) {
            const auto i = static_cast<size_t>(__builtin_ctzll(done));
            done &= done - 1;
            const int32_t k = l.point[i];
            const T r2 = Ops::Get(l.r2, i);
            if (!LessNonNegative(r2, fourT)) {
                row.counts[k] = static_cast<int32_t>(l.n[i]);
                if (row.r2s)
                    row.r2s[k] = Ops::AsDouble(r2);
            } else {
                row.counts[k] = NoEscapeCount(row.limit);
                if (row.r2s)
                    row.r2s[k] = 0;
            }
            if (!Take(row, l, i))
                --active;
        }
    }
}

template <class Ops, size_t K>
void CountRow(const DeepPicture& picture, const typename Ops::T* Z, const BlaTable<typename Ops::T>* pTable,
              const typename Ops::T* crs, typename Ops::T ci, int32_t row, const int32_t* cols, int32_t n,
              int32_t* counts, double* r2s)
{
    Row<Ops> r{};
    r.Z = Z;
    r.last = picture.orbit->Size() - 1;
    r.limit = picture.limit;
    r.nLast = LastCountedStep(picture.limit);
    r.pTable = pTable;
    r.levels = pTable ? std::min(pTable->Levels(), MAX_LEVELS) : 0;
    for (int32_t k = 1; k <= r.levels; ++k) {
        r.level[k] = pTable->Level(k).data();
        r.levelSize[k] = static_cast<int64_t>(pTable->Level(k).size());
    }
    r.crs = crs;
    r.ci = ci;
    r.xs = picture.xs.data();
    r.y = picture.ys[static_cast<size_t>(row)];
    r.cols = cols;
    r.n = n;
    r.next = 0;
    r.counts = counts;
    r.r2s = r2s;
    RunRow<Ops, K>(r);
}

// Vectors in flight for each number type (measured in bench/).
constexpr size_t DOUBLE_VECTORS = 4;
constexpr size_t WIDE_VECTORS = 2;

void DeepRowCountsImpl(const DeepPicture& picture, int32_t row, const int32_t* cols, int32_t n, int32_t* counts,
                       double* r2s)
{
    const ReferenceOrbit& orbit = *picture.orbit;
    const auto j = static_cast<size_t>(row);
    if (picture.fWide)
        CountRow<WideOps, WIDE_VECTORS>(picture, orbit.Wide().data(), picture.blaWide.get(),
                                        picture.colOffsets.data(), picture.rowOffsets[j], row, cols, n, counts, r2s);
    else
        CountRow<DoubleOps, DOUBLE_VECTORS>(picture, orbit.Points(), picture.blaDouble.get(),
                                            picture.colDoubles.data(), picture.rowDoubles[j], row, cols, n, counts,
                                            r2s);
}

}  // namespace HWY_NAMESPACE
}  // namespace zentolo
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zentolo {
HWY_EXPORT(DeepRowCountsImpl);
}  // namespace zentolo

void DeepRowCounts(const DeepPicture& picture, int32_t row, const int32_t* cols, int32_t n, int32_t* counts,
                   double* r2s)
{
    HWY_DYNAMIC_DISPATCH(zentolo::DeepRowCountsImpl)(picture, row, cols, n, counts, r2s);
}
#endif
