// How the lanes diverge: after a rebase or an approximated run each pixel
// has its own place m in the orbit, its own step n and its own run
// lengths, so no two lanes share an orbit value or a table entry. Each
// lane therefore carries its whole state (z, c, m, n), and every loop
// turn is one turn of the scalar loop in every lane at once. On the
// vectors a turn does only what every lane does in every turn: the
// orbit's value at each lane's m, the escape and limit tests, the rebase,
// the single step, and the test of the table's first level (one value a
// lane). The lanes whose run of two is valid there (a tenth of the turns
// at 1e-113) then look for their longest run one by one, out of the
// vectors, as the scalar reference does: a search of every level on whole
// vectors, each lane waiting for the deepest one's, cost more than the
// steps it saved. Nothing waits for the other lanes to come into step.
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
#include <bit>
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

// The deepest table the lanes read: its levels are the orbit's length
// halved until one run is left (some 30 for a limit of 10^9), and a run's
// length, 2^k, must fit a lane's step.
constexpr int32_t MAX_LEVELS = 62;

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
        const VI biased = hn::Max(hn::Add(d, hn::Set(di, 1023)), hn::Zero(di));
        return hn::BitCast(DD(), hn::ShiftLeft<52>(biased));
    }
    static HWY_INLINE Num Add(Num a, Num b)
    {
        // The operand of the larger exponent first; a when they are equal.
        const auto fSwap = hn::Lt(a.e, b.e);
        const auto fSwapD = AsMaskD(fSwap);
        const VD hiM = hn::IfThenElse(fSwapD, b.m, a.m), loM = hn::IfThenElse(fSwapD, a.m, b.m);
        const VI hiE = hn::Max(a.e, b.e);
        return Normalise(hn::Add(hiM, hn::Mul(loM, Pow2(hn::Sub(hn::Min(a.e, b.e), hiE)))), hiE);
    }
    static HWY_INLINE Num Sub(Num a, Num b) { return Add(a, Num{hn::Neg(b.m), b.e}); }
    // A product is left as it comes, its mantissa in [1, 4) (or 0, its
    // exponent then far below every other), and normalised by the sum it
    // goes into: every product here is an operand of a sum, whose result
    // is the exact sum rounded once whichever way its operands are
    // written (the smaller one's mantissa, scaled to the larger's
    // exponent, is exact, or far below half the larger's last bit).
    static HWY_INLINE Num Mul(Num a, Num b) { return {hn::Mul(a.m, b.m), hn::Add(a.e, b.e)}; }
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
    static double AsDouble(FloatExp v) { return FeToDouble(v); }
};

// What the pixels of one row read, and where their counts go.
template <class Ops>
struct Row {
    using T = typename Ops::T;
    const T* Z;  // the orbit, (re, im) pairs
    int64_t last, nLast;
    int32_t limit;
    const BlaTable<T>* pTable;
    int32_t levels;
    int32_t tableLevels;  // the table's own (Levels), which lay out its rows
    const T* longerR2;    // the rows of longer runs (doubles), from start 0
    const BlaEntry<T>* entries;  // every level's, one after the other
    int64_t levelStart[MAX_LEVELS + 1], levelSize[MAX_LEVELS + 1];  // of level k >= 1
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
    HWY_ALIGN int64_t advance[MAX_LANES];  // a step's length: 1, or 0 parked
    int32_t point[MAX_LANES];  // the index in the row's list; -1 parked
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
        l.advance[i] = 1;
        l.point[i] = k;
        return true;
    }
    Ops::Put(&l.zr, i, zero);
    Ops::Put(&l.zi, i, zero);
    Ops::Put(&l.cr, i, zero);
    Ops::Put(&l.ci, i, zero);
    l.m[i] = 0;
    l.n[i] = PARKED_STEP;
    l.advance[i] = 0;
    l.point[i] = -1;
    return false;
}

// Counts the pixels of the lanes in done (one bit a lane), which finished
// in the turn whose |z|^2 l.r2 holds, and gives each lane the row's next
// pixel; the number of lanes parked for want of one.
template <class Ops>
size_t SettleAndRefill(Row<Ops>& row, Lanes& l, uint64_t done)
{
    using T = typename Ops::T;
    size_t parked = 0;
    while (done != 0) {
        const auto i = static_cast<size_t>(__builtin_ctzll(done));
        done &= done - 1;
        const int32_t k = l.point[i];
        const T r2 = Ops::Get(l.r2, i);
        if (!LessNonNegative(r2, Four<T>())) {
            row.counts[k] = static_cast<int32_t>(l.n[i]);
            if (row.r2s)
                row.r2s[k] = Ops::AsDouble(r2);
        } else {
            row.counts[k] = NoEscapeCount(row.limit);
            if (row.r2s)
                row.r2s[k] = 0;
        }
        parked += !Take(row, l, i);
    }
    return parked;
}

// The bits of a mask, one a lane, lane 0 lowest.
HWY_INLINE uint64_t MaskBits(MD mask)
{
    const DD dd;
    uint8_t bytes[8] = {};
    hn::StoreMaskBits(dd, mask, bytes);
    uint64_t bits = 0;
    for (size_t byte = 0; byte < (hn::Lanes(dd) + 7) / 8; ++byte)
        bits |= uint64_t{bytes[byte]} << (8 * byte);
    return bits;
}

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// Each lane's index, read back one at a time from memory: the compiler
// would otherwise take each out of the vector with a shuffle or two.
struct LaneIndices {
    HWY_ALIGN int64_t at[8];
    explicit LaneIndices(VI index)
    {
        hn::Store(index, DI(), at);
        asm volatile("" : "+m"(at));
    }
};
#endif

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// Pairs of doubles (re, im), one for each lane at base + at[i]: one load
// of each pair, the pairs then sorted into the two vectors.
HWY_INLINE void DoublePairs(const double* base, const int64_t* at, VD* pRe, VD* pIm)
{
    const auto pair = [base, at](int i) HWY_ATTR { return _mm_loadu_pd(base + at[i]); };
    const auto two = [&pair](int i) HWY_ATTR {
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(i)), pair(i + 1), 1);
    };
    const __m512d lo = _mm512_insertf64x4(_mm512_castpd256_pd512(two(0)), two(2), 1);
    const __m512d hi = _mm512_insertf64x4(_mm512_castpd256_pd512(two(4)), two(6), 1);
    *pRe = VD{_mm512_permutex2var_pd(lo, _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14), hi)};
    *pIm = VD{_mm512_permutex2var_pd(lo, _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15), hi)};
}
#endif

// The orbit's values at each lane's place m: on AVX-512 from one load of
// each lane's (re, im) pair, its pairs then sorted into the two vectors
// (the gathers of a Zen 5 take three times as long; bench/, e113's band of
// rows: 46.5 ms with them, 43 without); elsewhere two gathers.
HWY_INLINE void OrbitAt(const double* Z, VI m, VD* pZr, VD* pZi)
{
    const VI at2 = hn::ShiftLeft<1>(m);
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    const LaneIndices lanes(at2);
    DoublePairs(Z, lanes.at, pZr, pZi);
#else
    *pZr = hn::GatherIndex(DD(), Z, at2);
    *pZi = hn::GatherIndex(DD(), Z + 1, at2);
#endif
}

// The doubles base[stride index] of each lane, as OrbitAt reads them.
template <int64_t STRIDE>
HWY_INLINE VD SpreadAt(const double* base, VI index)
{
    const VI at = hn::Mul(index, hn::Set(DI(), STRIDE));
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    const LaneIndices lanes(at);
    const auto two = [base, &lanes](int i) HWY_ATTR {
        return _mm_loadh_pd(_mm_load_sd(base + lanes.at[i]), base + lanes.at[i + 1]);
    };
    const __m256d lo = _mm256_insertf128_pd(_mm256_castpd128_pd256(two(0)), two(2), 1);
    const __m256d hi = _mm256_insertf128_pd(_mm256_castpd128_pd256(two(4)), two(6), 1);
    return VD{_mm512_insertf64x4(_mm512_castpd256_pd512(lo), hi, 1)};
#else
    return hn::GatherIndex(DD(), base, at);
#endif
}

// The longest valid run from m, whose run of two is valid there, as
// DeepBlaLookup finds it: the longer runs from m read side by side, as
// many at once as a vector holds. Its entry among all levels' entries;
// its length.
HWY_INLINE int64_t LaneRunEntry(const Row<DoubleOps>& row, int64_t m, int64_t n, double z2, int64_t* pFlat)
{
    const DD dd;
    const auto N = static_cast<int32_t>(hn::Lanes(dd));
    const int64_t s = (m - 1) >> 1;  // the run of two's entry
    int32_t k = 1;
    if ((s & 1) == 0) {
        // The levels 2 .. whose runs start at m, of at most the steps left
        // before the last block's end (2^k <= nLast - n).
        const int32_t fit = static_cast<int32_t>(std::bit_width(static_cast<uint64_t>(row.nLast - n))) - 2;
        int32_t left = std::min({BlaTable<double>::BlaLongerRuns(row.tableLevels, s), fit, row.levels - 1});
        const double* r2 = row.longerR2 + BlaTable<double>::BlaLongerRow(row.tableLevels, s);
        const VD vz2 = hn::Set(dd, z2);
        while (left > 0) {
            const uint64_t valid = MaskBits(hn::Lt(vz2, hn::LoadU(dd, r2)));
            const int32_t more = std::min({std::countr_one(valid), left, N});
            k += more;
            if (more < N)
                break;
            r2 += N;
            left -= N;
        }
    }
    *pFlat = row.levelStart[k] + (s >> (k - 1));
    return int64_t{1} << k;
}

// That run taken: z after it; its length.
HWY_INLINE int64_t LaneRun(const Row<DoubleOps>& row, double* pzr, double* pzi, double cr, double ci, int64_t m,
                           int64_t n, double z2)
{
    int64_t flat = 0;
    const int64_t steps = LaneRunEntry(row, m, n, z2, &flat);
    DeepBlaStep(*pzr, *pzi, row.entries[flat], cr, ci);
    return steps;
}

// The entry of the longest valid run from m of FloatExp pixels, whose run
// of two is valid there (DeepBlaLookup from its second level on), among
// all levels' entries; its length.
HWY_INLINE int64_t LaneRunEntry(const Row<WideOps>& row, int64_t m, int64_t n, FloatExp z2, int64_t* pFlat)
{
    auto ix = static_cast<uint64_t>(m - 1) >> 1;
    int64_t flat = row.levelStart[1] + static_cast<int64_t>(ix);
    int64_t steps = 2;
    const int64_t maxSteps = row.nLast - n;
    for (int32_t k = 2; k <= row.levels; ++k) {
        if ((ix & 1) != 0)
            break;  // no run of 2^k steps starts at m
        ix >>= 1;
        const int64_t length = int64_t{1} << k;
        if (length > maxSteps || static_cast<int64_t>(ix) >= row.levelSize[k])
            break;
        const int64_t longer = row.levelStart[k] + static_cast<int64_t>(ix);
        if (!FeLessNonNegative(z2, row.entries[longer].r2))
            break;
        flat = longer;
        steps = length;
    }
    *pFlat = flat;
    return steps;
}

// The orbit's values at each lane's place, and the r2 of the first
// level's entry each names (entry i's at base[5 i] in doubles, its fifth
// member in FloatExp).
HWY_INLINE void OrbitOf(const Row<DoubleOps>& row, VI m, DoubleOps::Num* pZr, DoubleOps::Num* pZi)
{
    OrbitAt(row.Z, m, &pZr->m, &pZi->m);
}
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// Pairs of FloatExp, (re, im), one for each lane at base + at[i] (in
// doubles): each lane's four doubles' bits (mantissa, exponent, twice) in
// one load, the loads of two lanes side by side, then sorted into the four
// vectors.
HWY_INLINE void WidePairs(const double* base, const int64_t* at, WideOps::Num* pRe, WideOps::Num* pIm)
{
    const auto two = [base, at](int i) HWY_ATTR {
        return _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_loadu_pd(base + at[i])),
                                  _mm256_loadu_pd(base + at[i + 1]), 1);
    };
    const __m512d l01 = two(0), l23 = two(2), l45 = two(4), l67 = two(6);
    const __m512i reals = _mm512_setr_epi64(0, 4, 8, 12, 1, 5, 9, 13);
    const __m512i imags = _mm512_setr_epi64(2, 6, 10, 14, 3, 7, 11, 15);
    const __m512d re03 = _mm512_permutex2var_pd(l01, reals, l23), re47 = _mm512_permutex2var_pd(l45, reals, l67);
    const __m512d im03 = _mm512_permutex2var_pd(l01, imags, l23), im47 = _mm512_permutex2var_pd(l45, imags, l67);
    const DI di;
    pRe->m = VD{_mm512_shuffle_f64x2(re03, re47, 0x44)};
    pRe->e = hn::BitCast(di, VD{_mm512_shuffle_f64x2(re03, re47, 0xEE)});
    pIm->m = VD{_mm512_shuffle_f64x2(im03, im47, 0x44)};
    pIm->e = hn::BitCast(di, VD{_mm512_shuffle_f64x2(im03, im47, 0xEE)});
}
#endif

HWY_INLINE void OrbitOf(const Row<WideOps>& row, VI m, WideOps::Num* pZr, WideOps::Num* pZi)
{
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    const LaneIndices lanes(hn::ShiftLeft<2>(m));
    WidePairs(reinterpret_cast<const double*>(row.Z), lanes.at, pZr, pZi);
#else
    const VI at = hn::ShiftLeft<1>(m);
    *pZr = WideOps::Gather(row.Z, at, 0);
    *pZi = WideOps::Gather(row.Z, at, 1);
#endif
}

// The coefficients A and B of the table's entries flat[i] (all levels'
// entries one after the other), a lane each.
HWY_INLINE void EntriesAt(const BlaEntry<FloatExp>* entries, const int64_t* flat, WideOps::Num* pAr,
                          WideOps::Num* pAi, WideOps::Num* pBr, WideOps::Num* pBi)
{
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    constexpr int64_t ENTRY = sizeof(BlaEntry<FloatExp>) / sizeof(double);
    HWY_ALIGN int64_t at[8];
    for (size_t i = 0; i < 8; ++i)
        at[i] = flat[i] * ENTRY;
    const auto* base = reinterpret_cast<const double*>(entries);
    WidePairs(base, at, pAr, pAi);
    WidePairs(base + 4, at, pBr, pBi);
#else
    const VI at = hn::Mul(hn::LoadU(DI(), flat), hn::Set(DI(), 5));
    *pAr = WideOps::Gather(&entries->ar, at, 0);
    *pAi = WideOps::Gather(&entries->ar, at, 1);
    *pBr = WideOps::Gather(&entries->ar, at, 2);
    *pBi = WideOps::Gather(&entries->ar, at, 3);
#endif
}

HWY_INLINE DoubleOps::Num FirstR2Of(const BlaEntry<double>* first, VI entry)
{
    return {SpreadAt<5>(&first->r2, entry)};
}
HWY_INLINE WideOps::Num FirstR2Of(const BlaEntry<FloatExp>* first, VI entry)
{
    const VI at5 = hn::Add(hn::ShiftLeft<2>(entry), entry);
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    // A FloatExp is a pair of doubles' bits, read as the orbit's pairs are.
    VD m, e;
    OrbitAt(reinterpret_cast<const double*>(&first->r2), at5, &m, &e);
    return {m, hn::BitCast(DI(), e)};
#else
    return WideOps::Gather(&first->ar, at5, 4);
#endif
}

// The row's pixels in K vectors of lanes, a lane refilled as soon as its
// pixel is counted.
template <class Ops, size_t K>
void RunRowWithRunsAside(Row<Ops>& row)
{
    using T = typename Ops::T;
    using Num = typename Ops::Num;
    const DD dd;
    const DI di;
    const size_t N = hn::Lanes(dd);
    Lanes l{};
    size_t active = 0;
    for (size_t i = 0; i < K * N; ++i)
        active += Take(row, l, i);
    // The table's first level; without one, an entry that is never valid
    // and a size of 0 (no lane is then a candidate, and entry 0 is read).
    static const BlaEntry<T> NEVER{Zero<Ops>(), Zero<Ops>(), Zero<Ops>(), Zero<Ops>(), Zero<Ops>()};
    const BlaEntry<T>* first = &NEVER;
    int64_t firstSize = 0;
    if (row.pTable && row.levels >= 1 && row.levelSize[1] > 0) {
        first = row.entries + row.levelStart[1];
        firstSize = row.levelSize[1];
    }
    const Num four = Ops::Broadcast(Four<T>());
    const Num Z0r = Ops::Broadcast(row.Z[0]), Z0i = Ops::Broadcast(row.Z[1]);
    const VI vLast = hn::Set(di, row.last), vNLast = hn::Set(di, row.nLast), one = hn::Set(di, 1);
    const VI vFirstSize = hn::Set(di, firstSize), vLastRunStep = hn::Set(di, row.nLast - 2), zeroI = hn::Zero(di);
    const VI iota = hn::Iota(di, 0);

    while (active > 0) {
        Num zr[K], zi[K];
        VI m[K], n[K];
        for (size_t k = 0; k < K; ++k) {
            const size_t o = k * N;
            zr[k] = Ops::Load(l.zr, o);
            zi[k] = Ops::Load(l.zi, o);
            m[k] = hn::Load(di, l.m + o);
            n[k] = hn::Load(di, l.n + o);
        }
        uint64_t done = 0;
        for (;;) {
            // What each lane's place gives: the orbit's value there and the
            // first level's entry that starts there, read at once.
            Num Zr[K], Zi[K], ar[K], ai[K], r2[K], firstR2[K];
            hn::Mask<DI> fCandidate[K];
            MD fDone[K];
            bool fAnyDone = false;
#pragma GCC unroll 4
            for (size_t k = 0; k < K; ++k) {
                OrbitOf(row, m[k], &Zr[k], &Zi[k]);
                // DeepBlaLookup's first test but its validity: a run of two
                // starts at m (m odd; m - 1 is -1 at m = 0, a parked lane's
                // place) and lies within the table and the limit. The entry
                // is read in every lane, at 0 where there is none.
                const VI ix = hn::Sub(m[k], one);
                const VI s = hn::ShiftRight<1>(ix);
                fCandidate[k] = hn::And(hn::Eq(hn::And(ix, one), zeroI),
                                        hn::AndNot(hn::Gt(n[k], vLastRunStep), hn::Lt(s, vFirstSize)));
                firstR2[k] = FirstR2Of(first, hn::IfThenElseZero(fCandidate[k], s));
                ar[k] = Ops::Add(Zr[k], zr[k]);
                ai[k] = Ops::Add(Zi[k], zi[k]);
                r2[k] = Ops::Add(Ops::Mul(ar[k], ar[k]), Ops::Mul(ai[k], ai[k]));
                fDone[k] = hn::Or(hn::Not(Ops::Less(r2[k], four)), AsMaskD(hn::Eq(n[k], vNLast)));
                fAnyDone |= !hn::AllFalse(dd, fDone[k]);
            }
            if (fAnyDone) {
                for (size_t k = 0; k < K; ++k) {
                    Ops::Store(r2[k], &l.r2, k * N);
                    done |= MaskBits(fDone[k]) << (k * N);
                }
                break;
            }
#pragma GCC unroll 4
            for (size_t k = 0; k < K; ++k) {
                const size_t o = k * N;
                const Num z2 = Ops::Add(Ops::Mul(zr[k], zr[k]), Ops::Mul(zi[k], zi[k]));
                // The rebase: from Z_0 on, whose step is a plain one.
                const MD fRebase = hn::Or(Ops::Less(r2[k], z2), AsMaskD(hn::Eq(m[k], vLast)));
                zr[k] = Ops::Select(fRebase, ar[k], zr[k]);
                zi[k] = Ops::Select(fRebase, ai[k], zi[k]);
                Zr[k] = Ops::Select(fRebase, Z0r, Zr[k]);
                Zi[k] = Ops::Select(fRebase, Z0i, Zi[k]);
                m[k] = hn::IfThenZeroElse(AsMaskI(fRebase), m[k]);
                // Where the pixel stays at its place, the first level's run
                // is valid: it is taken, or a longer one.
                const MD fRun = hn::AndNot(fRebase, hn::And(AsMaskD(fCandidate[k]), Ops::Less(z2, firstR2[k])));
                // One step: z <- (2 Z + z) z + c.
                const Num cr = Ops::Load(l.cr, o), ci = Ops::Load(l.ci, o);
                const Num tr = Ops::Add(Ops::Two(Zr[k]), zr[k]);
                const Num ti = Ops::Add(Ops::Two(Zi[k]), zi[k]);
                Num nr = Ops::Add(Ops::Sub(Ops::Mul(tr, zr[k]), Ops::Mul(ti, zi[k])), cr);
                Num ni = Ops::Add(Ops::Add(Ops::Mul(tr, zi[k]), Ops::Mul(ti, zr[k])), ci);
                VI step = hn::Load(di, l.advance + o);
                if (hn::AllFalse(dd, fRun)) {
                    // No run: every lane's step is its single step.
                } else if constexpr (std::is_same_v<Ops, WideOps>) {
                    // The runs: each lane's entry found on its own, the
                    // steps of FloatExp (dearer than the search) taken on
                    // the vector.
                    LaneNums runZ2;
                    HWY_ALIGN int64_t runM[MAX_LANES], runN[MAX_LANES], flat[MAX_LANES] = {}, steps[MAX_LANES];
                    Ops::Store(z2, &runZ2, 0);
                    hn::Store(m[k], di, runM);
                    hn::Store(n[k], di, runN);
                    hn::Store(step, di, steps);
                    uint64_t runs = MaskBits(fRun);
                    while (runs != 0) {
                        const auto i = static_cast<size_t>(__builtin_ctzll(runs));
                        runs &= runs - 1;
                        steps[i] = LaneRunEntry(row, runM[i], runN[i], Ops::Get(runZ2, i), &flat[i]);
                    }
                    Num Ar, Ai, Br, Bi;
                    EntriesAt(row.entries, flat, &Ar, &Ai, &Br, &Bi);
                    const Num rr = Ops::Add(Ops::Sub(Ops::Mul(Ar, zr[k]), Ops::Mul(Ai, zi[k])),
                                            Ops::Sub(Ops::Mul(Br, cr), Ops::Mul(Bi, ci)));
                    const Num ri = Ops::Add(Ops::Add(Ops::Mul(Ar, zi[k]), Ops::Mul(Ai, zr[k])),
                                            Ops::Add(Ops::Mul(Br, ci), Ops::Mul(Bi, cr)));
                    nr = Ops::Select(fRun, rr, nr);
                    ni = Ops::Select(fRun, ri, ni);
                    step = hn::Load(di, steps);
                } else {
                    // The runs of doubles, lane by lane, out of the vectors:
                    // their steps too (bench/, BM_DeepBandLanes/e113: 46 ms
                    // with their steps on the vector, 41 without).
                    LaneNums runZr, runZi, runZ2;
                    HWY_ALIGN int64_t runM[MAX_LANES], runN[MAX_LANES];
                    Ops::Store(zr[k], &runZr, 0);
                    Ops::Store(zi[k], &runZi, 0);
                    Ops::Store(z2, &runZ2, 0);
                    hn::Store(m[k], di, runM);
                    hn::Store(n[k], di, runN);
                    uint64_t runs = MaskBits(fRun);
                    while (runs != 0) {
                        const auto i = static_cast<size_t>(__builtin_ctzll(runs));
                        runs &= runs - 1;
                        T rzr = Ops::Get(runZr, i), rzi = Ops::Get(runZi, i);
                        const int64_t length = LaneRun(row, &rzr, &rzi, Ops::Get(l.cr, o + i), Ops::Get(l.ci, o + i),
                                                       runM[i], runN[i], Ops::Get(runZ2, i));
                        // Into lane i: a store of one lane and a load of the
                        // whole vector would wait for the store to retire.
                        const auto fLane = hn::Eq(iota, hn::Set(di, static_cast<int64_t>(i)));
                        nr = Ops::Select(AsMaskD(fLane), Ops::Broadcast(rzr), nr);
                        ni = Ops::Select(AsMaskD(fLane), Ops::Broadcast(rzi), ni);
                        step = hn::IfThenElse(fLane, hn::Set(di, length), step);
                    }
                }
                zr[k] = nr;
                zi[k] = ni;
                m[k] = hn::Add(m[k], step);
                n[k] = hn::Add(n[k], step);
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
        active -= SettleAndRefill(row, l, done);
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
    r.entries = pTable ? pTable->Entries() : nullptr;
    r.levels = pTable ? std::min(pTable->Levels(), MAX_LEVELS) : 0;
    r.tableLevels = pTable ? pTable->Levels() : 0;
    r.longerR2 = pTable ? pTable->LongerR2(0) : nullptr;
    for (int32_t k = 1; k <= r.levels; ++k) {
        r.levelStart[k] = static_cast<int64_t>(pTable->Start(k));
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
    RunRowWithRunsAside<Ops, K>(r);
}

// Vectors in flight for each number type (measured in bench/).
constexpr size_t DOUBLE_VECTORS = 2;
constexpr size_t WIDE_VECTORS = 4;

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

// The lanes of doubles beat the turns with vectors of eight doubles or
// more (bench/, BM_DeepBand at 1e-113: on AVX-512 0.75 of the turns'
// time, on AVX2 1.3).
bool DoubleLanesWinImpl()
{
    return hn::Lanes(DD()) >= 8;
}

}  // namespace HWY_NAMESPACE
}  // namespace zentolo
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zentolo {
HWY_EXPORT(DeepRowCountsImpl);
HWY_EXPORT(DoubleLanesWinImpl);
}  // namespace zentolo

bool DeepLanesWinInDoubles()
{
    return HWY_DYNAMIC_DISPATCH(zentolo::DoubleLanesWinImpl)();
}

void DeepRowCounts(const DeepPicture& picture, int32_t row, const int32_t* cols, int32_t n, int32_t* counts,
                   double* r2s)
{
    HWY_DYNAMIC_DISPATCH(zentolo::DeepRowCountsImpl)(picture, row, cols, n, counts, r2s);
}
#endif
