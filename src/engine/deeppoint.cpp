// The scalar deep reference, and its pixels in doubles a few in turns,
// compiled without floating-point contraction: every operation of
// engine/deepstep.h is rounded as written.
#include "engine/deeppoint.h"

#include <algorithm>
#include <utility>

#include "engine/deepstep.h"
#include "engine/fastrow.h"
#include "engine/iterate.h"

namespace {

inline double AsDouble(double a)
{
    return a;
}
inline double AsDouble(FloatExp a)
{
    return FeToDouble(a);
}

template <typename T>
T Constant(double v);
template <>
inline double Constant<double>(double v)
{
    return v;
}
template <>
inline FloatExp Constant<FloatExp>(double v)
{
    return FeFromDouble(v);
}

// The deepest table the turns read: its levels are the orbit's length
// halved until one run is left (some 30 for a limit of 10^9), and a run's
// length, 2^k, must fit a pixel's step.
constexpr int32_t MAX_TURN_LEVELS = 62;

// One pixel in the middle of DeepPointCount's loop, for the turns.
struct TurnState {
    double zr, zi, cr, ci;
    int64_t m, n;
    int32_t k;  // the pixel's index in the row's list
};

// What every turn of a row reads.
struct TurnRow {
    const double* Z;
    int64_t last, nLast;
    int32_t limit;
    // The table's first level, with which every run the lookup finds
    // begins; a turn whose pixel has no valid run there takes its step
    // without searching the others. Without a table, one entry that is
    // never valid, and a size of 0.
    const BlaEntry<double>* first;
    uint64_t firstSize, firstLast;  // its entries, and the last one's index
    // Every level k >= 1 of the table: its entries and their number.
    int32_t levels;
    const BlaEntry<double>* level[MAX_TURN_LEVELS + 1];
    uint64_t levelSize[MAX_TURN_LEVELS + 1];
};

// A run's result: z after it, and its length.
struct RunTaken {
    double zr, zi;
    int64_t steps;
};

// A run of the table from m, whose first level is valid there: out of
// the turns' line, which most turns never take; its operands and results
// by value, so that the pixels' states stay in registers.
[[gnu::noinline]] RunTaken TakeRun(const TurnRow& row, double zr, double zi, double cr, double ci, int64_t m,
                                   int64_t n, double z2)
{
    // DeepBlaLookup from its second level on: the longest valid run.
    uint64_t ix = static_cast<uint64_t>(m - 1) >> 1;
    const BlaEntry<double>* e = row.level[1] + ix;
    int64_t steps = 2;
    const int64_t maxSteps = row.nLast - n;
    for (int32_t k = 2; k <= row.levels; ++k) {
        if ((ix & 1) != 0)
            break;  // no run of 2^k steps starts at m
        ix >>= 1;
        const int64_t length = int64_t{1} << k;
        if (length > maxSteps || ix >= row.levelSize[k] || !(z2 < row.level[k][ix].r2))
            break;
        e = row.level[k] + ix;
        steps = length;
    }
    DeepBlaStep(zr, zi, *e, cr, ci);
    return RunTaken{zr, zi, steps};
}

// One turn of DeepPointCount's loop: the same operations in the same
// order. True when the pixel is counted (*pCount, *pR2).
[[gnu::always_inline]] inline bool Turn(TurnState& s, const TurnRow& row, int32_t* pCount, double* pR2)
{
    const double* const Z = row.Z;
    const double Zr = Z[2 * s.m], Zi = Z[2 * s.m + 1];
    const double ar = Zr + s.zr, ai = Zi + s.zi;
    const double r2 = ar * ar + ai * ai;
    if (!(r2 < 4.0)) [[unlikely]] {
        *pCount = static_cast<int32_t>(s.n);
        *pR2 = r2;
        return true;
    }
    if (s.n == row.nLast) [[unlikely]] {
        *pCount = NoEscapeCount(row.limit);
        *pR2 = 0;
        return true;
    }
    const double z2 = s.zr * s.zr + s.zi * s.zi;
    if (r2 < z2 || s.m == row.last) [[unlikely]] {
        // The rebase: from Z_0 on, whose step is a plain one.
        s.zr = ar;
        s.zi = ai;
        DeepStep(s.zr, s.zi, Z[0], Z[1], s.cr, s.ci);
        s.m = 1;
        ++s.n;
        return false;
    }
    // DeepBlaLookup's first test, whose failure is its null: a run of two
    // starts at m (m odd), lies within the table and the limit, and is
    // valid. Its entry is read in any case, at a place within the table.
    const auto ix = static_cast<uint64_t>(s.m - 1);
    const uint64_t at = std::min(ix >> 1, row.firstLast);
    const bool fRun =
        ((ix & 1) == 0) & ((ix >> 1) < row.firstSize) & (2 <= row.nLast - s.n) & (z2 < row.first[at].r2);
    if (fRun) {
        const RunTaken run = TakeRun(row, s.zr, s.zi, s.cr, s.ci, s.m, s.n, z2);
        s.zr = run.zr;
        s.zi = run.zi;
        s.m += run.steps;
        s.n += run.steps;
        return false;
    }
    DeepStep(s.zr, s.zi, Zr, Zi, s.cr, s.ci);
    ++s.m;
    ++s.n;
    return false;
}

// The row's pixels as they are handed out, and their counts.
struct TurnFeed {
    const double* crs;
    double ci;
    const double* xs;
    double y;
    const int32_t* cols;
    int32_t n, next;
    int32_t limit;
    int32_t* counts;
    double* r2s;

    // Gives s the row's next pixel that needs iterating, settling those
    // that need none; false when none is left.
    bool Take(TurnState& s)
    {
        while (next < n) {
            const int32_t k = next++;
            const int32_t col = cols[k];
            int32_t trivial = 0;
            if (TrivialCount(xs[col], y, limit, &trivial)) {
                Settle(k, trivial, 0);
                continue;
            }
            s = TurnState{0.0, 0.0, crs[col], ci, 0, 0, k};
            return true;
        }
        return false;
    }
    void Settle(int32_t k, int32_t count, double r2)
    {
        counts[k] = count;
        if (r2s)
            r2s[k] = r2;
    }
};

// Pixels in turns (bench/, BM_DeepBandTurns against BM_DeepBandScalar at
// 1e-113: two took 0.8 of the scalar reference's time; one 1.07, three
// 0.95 and four 1.15, their states no longer all in registers).
constexpr size_t TURNS = 2;

// The turns of TURNS pixels while there are pixels to take, each state
// held in registers (every index a constant); then the last few.
template <size_t... I>
void InTurns(std::index_sequence<I...>, const TurnRow& row, TurnFeed& feed)
{
    constexpr int K = sizeof...(I);
    TurnState s[K];
    int taken = 0;
    ((taken == static_cast<int>(I) && feed.Take(s[I]) ? ++taken : 0), ...);
    int empty = -1;
    if (taken == K) {
        // One place left without a pixel ends the turns of every place.
        const auto turn = [&](TurnState& t, int i) {
            int32_t count = 0;
            double r2 = 0;
            if (empty < 0 && Turn(t, row, &count, &r2)) [[unlikely]] {
                feed.Settle(t.k, count, r2);
                if (!feed.Take(t))
                    empty = i;
            }
        };
        while (empty < 0)
            (turn(s[I], static_cast<int>(I)), ...);
    }
    // The last few: the places taken but the empty one, the same turns,
    // their number shrinking.
    TurnState rest[K];
    int live = 0;
    ((static_cast<int>(I) < taken && static_cast<int>(I) != empty ? (rest[live++] = s[I], 0) : 0), ...);
    while (live > 0) {
        for (int i = 0; i < live;) {
            int32_t count = 0;
            double r2 = 0;
            if (Turn(rest[i], row, &count, &r2)) {
                feed.Settle(rest[i].k, count, r2);
                rest[i] = rest[--live];
                continue;
            }
            ++i;
        }
    }
}

}  // namespace

template <typename T>
int32_t DeepPointCount(const DeepOrbit<T>& orbit, const BlaTable<T>* pTable, T cr, T ci, double x, double y,
                       int32_t limit, double* pR2)
{
    if (pR2)
        *pR2 = 0;
    int32_t trivial = 0;
    if (TrivialCount(x, y, limit, &trivial))
        return trivial;
    const int64_t nLast = LastCountedStep(limit);
    const T four = Constant<T>(4.0);
    const T* const Z = orbit.z;
    T zr = Constant<T>(0.0), zi = zr;
    int64_t m = 0, n = 0;
    for (;;) {
        const T ar = Z[2 * m] + zr, ai = Z[2 * m + 1] + zi;
        const T r2 = ar * ar + ai * ai;
        if (!LessNonNegative(r2, four)) {
            if (pR2)
                *pR2 = AsDouble(r2);
            return static_cast<int32_t>(n);
        }
        if (n == nLast)
            return NoEscapeCount(limit);
        T z2 = zr * zr + zi * zi;
        if (LessNonNegative(r2, z2) || m == orbit.last) {
            zr = ar;
            zi = ai;
            z2 = r2;
            m = 0;
        }
        if (pTable && m >= 1) {
            int64_t steps = 0;
            if (const BlaEntry<T>* e = DeepBlaLookup(*pTable, m, z2, nLast - n, &steps)) {
                DeepBlaStep(zr, zi, *e, cr, ci);
                m += steps;
                n += steps;
                continue;
            }
        }
        DeepStep(zr, zi, Z[2 * m], Z[2 * m + 1], cr, ci);
        ++m;
        ++n;
    }
}

template int32_t DeepPointCount<double>(const DeepOrbit<double>&, const BlaTable<double>*, double, double, double,
                                        double, int32_t, double*);
template int32_t DeepPointCount<FloatExp>(const DeepOrbit<FloatExp>&, const BlaTable<FloatExp>*, FloatExp,
                                          FloatExp, double, double, int32_t, double*);

void DeepPointCountsInTurns(const DeepOrbit<double>& orbit, const BlaTable<double>* pTable, const double* crs,
                            double ci, const double* xs, double y, const int32_t* cols, int32_t n, int32_t limit,
                            int32_t* counts, double* r2s)
{
    static constexpr BlaEntry<double> NEVER{0, 0, 0, 0, 0};
    TurnRow row{orbit.z, orbit.last, LastCountedStep(limit), limit, &NEVER, 0, 0, 0, {}, {}};
    if (pTable && pTable->Levels() >= 1 && !pTable->Level(1).empty()) {
        row.first = pTable->Level(1).data();
        row.firstSize = pTable->Level(1).size();
        row.firstLast = row.firstSize - 1;
        row.levels = std::min(pTable->Levels(), MAX_TURN_LEVELS);
        for (int32_t k = 1; k <= row.levels; ++k) {
            row.level[k] = pTable->Level(k).data();
            row.levelSize[k] = pTable->Level(k).size();
        }
    }
    TurnFeed feed{crs, ci, xs, y, cols, n, 0, limit, counts, r2s};
    InTurns(std::make_index_sequence<TURNS>(), row, feed);
}
