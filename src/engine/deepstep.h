// The arithmetic of one deep pixel, written once for its two number types
// (double while the pixel spacing is at least 2^-900, FloatExp below).
// This is the scalar deep reference: every other deep kernel (the SIMD
// lanes among them) must give the same counts and |z|^2 bit for bit, and
// so must do exactly these operations in exactly this order, each one
// rounded to nearest (ties to even) to 53 bits, no two fused into one
// (every file that includes this one is compiled with -ffp-contract=off).
// FloatExp's operations are rounded as a double's with an unbounded
// exponent.
//
// The pixel is c = C + (cr, ci), C the reference orbit's centre; z is its
// difference from the orbit, Z_m + z its value after n steps. In doubles,
// Z_m is ReferenceOrbit::Points() and cr, ci the offsets (i - cx/2) spacing
// and (j - cy/2) spacing rounded once to FloatExp, then to doubles; in
// FloatExp, Z_m is ReferenceOrbit::Wide() and cr, ci the offsets as they
// are (DeepPicture holds both). last is the orbit's last index.
//   z = 0, m = 0, n = 0
//   loop:
//     ar = Zr_m + zr;  ai = Zi_m + zi;  r2 = ar*ar + ai*ai
//     if not r2 < 4:  count n, |z|^2 r2 (escaped; a NaN counts as escaped)
//     if n == nLast:  count NoEscapeCount(limit)
//     z2 = zr*zr + zi*zi
//     if r2 < z2 or m == last:  zr = ar; zi = ai; z2 = r2; m = 0   (rebase)
//     if a table is given, m >= 1, and its level k >= 1 entry that starts
//     at m is valid (z2 < r2 of the entry) for k = 1 .. K, with 2^K <=
//     nLast - n, the largest such K:
//       zr' = (Ar*zr - Ai*zi) + (Br*cr - Bi*ci)
//       zi' = (Ar*zi + Ai*zr) + (Br*ci + Bi*cr);   m += 2^K; n += 2^K
//     else (one step, z <- (2 Z_m + z) z + c):
//       tr = 2*Zr_m + zr;  ti = 2*Zi_m + zi      (2*Z exact)
//       zr' = (tr*zr - ti*zi) + cr;  zi' = (tr*zi + ti*zr) + ci;  m += 1; n += 1
// nLast is the last block end below the limit, 10 ((limit - 1) / 10): an
// escape is counted where IteratePoint counts it, at its first |z|^2 >= 4
// when the block of ten it falls in ends below the limit, and otherwise
// the count is the loop's for no escape. A point that the cardioid and bulb
// tests put inside (on c rounded to doubles) is POINT_INSIDE, one well
// inside a cycle NoEscapeCount (TrivialCount); neither is iterated.
// Every comparison of r2, z2 and an entry's r2 is between values that are
// not negative (LessNonNegative).
#pragma once

#include <cstdint>

#include "engine/bla.h"
#include "engine/floatexp.h"

// The last block end below the limit: the last step whose escape the
// blocks of ten see (0 for a limit of 10 or less).
constexpr int32_t LastCountedStep(int32_t limit)
{
    return limit <= 0 ? 0 : (limit - 1) / 10 * 10;
}

template <typename T>
T DeepTwo(T a);
template <>
inline double DeepTwo<double>(double a)
{
    return 2 * a;
}
template <>
inline FloatExp DeepTwo<FloatExp>(FloatExp a)
{
    return FeTimesPow2(a, 1);
}

// One step: z <- (2 Z + z) z + c.
template <typename T>
inline void DeepStep(T& zr, T& zi, T Zr, T Zi, T cr, T ci)
{
    const T tr = DeepTwo(Zr) + zr;
    const T ti = DeepTwo(Zi) + zi;
    const T nr = (tr * zr - ti * zi) + cr;
    const T ni = (tr * zi + ti * zr) + ci;
    zr = nr;
    zi = ni;
}

// 2^k steps at once: z <- A z + B c.
template <typename T>
inline void DeepBlaStep(T& zr, T& zi, const BlaEntry<T>& e, T cr, T ci)
{
    const T nr = (e.ar * zr - e.ai * zi) + (e.br * cr - e.bi * ci);
    const T ni = (e.ar * zi + e.ai * zr) + (e.br * ci + e.bi * cr);
    zr = nr;
    zi = ni;
}

// The longest valid entry of the table starting at m (m >= 1), of at most
// maxSteps steps; null for none (and *pSteps unchanged).
template <typename T>
inline const BlaEntry<T>* DeepBlaLookup(const BlaTable<T>& table, int64_t m, T z2, int64_t maxSteps, int64_t* pSteps)
{
    const BlaEntry<T>* best = nullptr;
    int64_t ix = m - 1;  // the index of the single step at m
    for (int32_t k = 1; k <= table.Levels(); ++k) {
        if ((ix & 1) != 0)
            break;  // no run of 2^k steps starts at m
        ix >>= 1;
        const int64_t steps = int64_t{1} << k;
        const std::span<const BlaEntry<T>> level = table.Level(k);
        if (steps > maxSteps || ix >= static_cast<int64_t>(level.size()) || !LessNonNegative(z2, level[ix].r2))
            break;
        best = &level[ix];
        *pSteps = steps;
    }
    return best;
}
