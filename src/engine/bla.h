// Bivariate linear approximation of the deep path: while a pixel's
// difference z from the reference is small enough, l steps from Z_m on are
// z <- A z + B c with A and B the same for every pixel. Single steps
// (A = 2 Z_m, B = 1, valid while |z| < R = eps |Z_m|) are merged in a
// binary tree: x then y gives A = A_y A_x, B = A_y B_x + B_y and
// R = max(0, min(R_x, (R_y - |B_x| |c|max) / |A_x|)).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/floatexp.h"

class ReferenceOrbit;

// The tolerance: the neglected square of a step is at most this part of
// the step. A pixel's single steps are those where its difference lies
// between this part of the orbit and the orbit itself, so each bit of
// tolerance costs a few steps of every orbit. Against plain perturbation on
// whole 1920x1080 frames (1e-113, and every 4th or 8th row at 1e-1000 and
// 1e-1086), 2^-53 moved 59, 0 and 23 counts, 2^-44 76, 0 and 23, all by less
// than 1 %; 2^-40 moved 172 at 1e-113, 4 of them by more, and 2^-24 13810.
constexpr int BLA_EPS_LOG2 = -44;

// The readable zeros after the table's rows of longer runs: a vector of
// the widest lanes Highway knows.
constexpr size_t LONGER_ROW_SLACK = 32;

// One merged run of 2^k steps; valid for |z|^2 < r2.
template <typename T>
struct BlaEntry {
    T ar, ai, br, bi, r2;
};

template <typename T>
class BlaTable {
public:
    // The runs of the orbit's steps from Z_1 to Z_last (last = Size() - 1),
    // for offsets c up to maxC in size, at tolerance 2^epsLog2. pfnStop,
    // when given, is asked every few milliseconds' merges (BLA_POLL_RUNS):
    // when it says stop, the table is left unfinished (Stopped()).
    BlaTable(const ReferenceOrbit& orbit, FloatExp maxC, int epsLog2 = BLA_EPS_LOG2,
             bool (*pfnStop)(void* pCtx) = nullptr, void* pCtx = nullptr);
    // The table was left unfinished: it must not be read.
    bool Stopped() const { return m_fStopped; }

    // Level k >= 1 (runs of 2^k steps): entry i starts at m = i 2^k + 1.
    int32_t Levels() const { return static_cast<int32_t>(m_starts.size()) - 1; }
    std::span<const BlaEntry<T>> Level(int32_t k) const
    {
        const auto k0 = static_cast<size_t>(k - 1);
        return std::span<const BlaEntry<T>>(m_entries).subspan(m_starts[k0], m_starts[k0 + 1] - m_starts[k0]);
    }
    // Every level's entries one after the other, level 1 first: level k's
    // at Start(k) on (so that vector lanes reach every entry from one base).
    const BlaEntry<T>* Entries() const { return m_entries.data(); }
    size_t Start(int32_t k) const { return m_starts[static_cast<size_t>(k - 1)]; }

    // The r2 of the longer runs from each start, side by side, so that a
    // search for the longest valid run from a place reads one cache line
    // instead of one line in each level (doubles only; empty for
    // FloatExp). The runs of level 1 start at the places s 2 + 1 of its
    // entries s; the runs of the levels k >= 2 that start at the same
    // place are those with s a multiple of 2^(k-1): from an even s,
    // LongerRuns(s) of them, their r2 from LongerR2(s) on, level 2 first
    // (0, never valid, where the table ends before the run does). At least
    // a vector's doubles beyond the last are readable.
    int32_t LongerRuns(int64_t s) const { return BlaLongerRuns(Levels(), s); }
    const T* LongerR2(int64_t s) const { return m_longerR2.data() + BlaLongerRow(Levels(), s); }

    // The rows' layout: the number of levels k >= 2 whose runs start at
    // entry s of level 1, and where its row begins (s even).
    static int32_t BlaLongerRuns(int32_t levels, int64_t s)
    {
        return s == 0 ? std::max(levels - 1, 0) : std::countr_zero(static_cast<uint64_t>(s));
    }
    static int64_t BlaLongerRow(int32_t levels, int64_t s)
    {
        // After the row of 0, the rows of 2 u for u = 1 .. t - 1, each of
        // 1 + (u's trailing zeros), whose sum is t - 1 + (t - 1 - the bits
        // set in t - 1).
        if (s == 0)
            return 0;
        const auto u = static_cast<uint64_t>(s / 2 - 1);
        return std::max(levels - 1, 0) + 2 * static_cast<int64_t>(u) - std::popcount(u);
    }

private:
    void MakeLongerRows();

    std::vector<BlaEntry<T>> m_entries;
    std::vector<T> m_longerR2;
    std::vector<size_t> m_starts{0};  // where each level starts, and the end
    bool m_fStopped = false;
};

// Merges between two looks at pfnStop: about 3 ms of them (an orbit of ten
// million steps takes about a second of merges).
constexpr int64_t BLA_POLL_RUNS = int64_t{1} << 15;

extern template class BlaTable<double>;
extern template class BlaTable<FloatExp>;
