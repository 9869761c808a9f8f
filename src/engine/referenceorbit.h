// The reference orbit of the deep path: Z_0 = 0, Z_{m+1} = Z_m^2 + C at
// the deep region's bits, from which every pixel iterates its difference.
// It is computed in chunks, with a look between them at whether its owner
// wants it to stop (the engine knows no queue: the owner's poll does), and
// kept: a higher limit extends it from where it stopped.
//
// The orbit carries at least the centre's bits. It also keeps a bound on
// its own rounding error, which grows as the orbit's derivative does; a
// centre far closer to the set than its bits say (a point of a deep
// location in a picture less deep) has a derivative that outgrows them,
// and the orbit then starts again with more bits (up to twice the centre's
// and 256 more), so that its values, and the count of the pixel at the
// centre, stay right to the doubles' last bit.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/floatexp.h"
#include "engine/mpfrvalue.h"

class ReferenceOrbit {
public:
    // The orbit of centre (re, im) (exactly; re's bits for both).
    ReferenceOrbit(mpfr_srcptr re, mpfr_srcptr im);

    // Iterations between two polls: small enough that a poll comes every
    // few milliseconds even at thousands of bits.
    static constexpr int32_t CHUNK = 1024;

    // Extends the orbit until it holds Z_0 .. Z_length, or until it has
    // escaped (its last value then is the first with |Z|^2 >= 4), asking
    // pfnStop after each chunk of iterations (chunk, or CHUNK). Returns
    // true when the orbit is that long or has escaped; false when pfnStop
    // said stop, with every value computed so far kept for the next call.
    bool Extend(int64_t length, bool (*pfnStop)(void* pCtx), void* pCtx, int32_t chunk = CHUNK);

    // The values held: Z_0 .. Z_{Size() - 1}.
    int64_t Size() const { return static_cast<int64_t>(m_points.size() / 2); }
    // Whether the last value held is the orbit's escape.
    bool Escaped() const { return m_fEscaped; }
    // Z_m rounded to doubles, re at 2m and im at 2m + 1 (0 or subnormal
    // where |Z_m| is tiny).
    const double* Points() const { return m_points.data(); }
    double Re(int64_t m) const { return m_points[static_cast<size_t>(2 * m)]; }
    double Im(int64_t m) const { return m_points[static_cast<size_t>(2 * m + 1)]; }
    // Z_m as FloatExp, laid out as Points(): held once some |Z_m| falls
    // below 2^-1000, where doubles would lose its bits, or once MakeWide
    // asked for it; else empty.
    const std::vector<FloatExp>& Wide() const { return m_wide; }
    // Holds the orbit as FloatExp from now on (for pixels of that type).
    void MakeWide();
    // The steps this orbit has taken, restarts included: what a kept orbit
    // saves is seen in it.
    int64_t StepsTaken() const { return m_steps; }
    // The bits the orbit is computed at now.
    long Bits() const { return static_cast<long>(m_x.Bits()); }

private:
    void Store();
    // One step, Z_n to Z_{n+1}, and the error bound's.
    void Step();
    // Starts again from Z_0 at more bits.
    void Restart(mpfr_prec_t bits);

    MpfrValue m_cr, m_ci, m_x, m_y;
    // The step's temporaries, made once.
    MpfrValue m_x2, m_y2, m_xy;
    std::vector<double> m_points;
    std::vector<FloatExp> m_wide;
    bool m_fEscaped = false;
    mpfr_prec_t m_maxBits;
    FloatExp m_error{0.0, FLOATEXP_ZERO_EXP};  // a bound on |Z_n - the exact Z_n|
    double m_cSize;                            // |C|
    int64_t m_steps = 0;
};
