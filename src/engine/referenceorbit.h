// The reference orbit of the deep path: Z_0 = 0, Z_{m+1} = Z_m^2 + C at
// the deep region's bits, from which every pixel iterates its difference.
// It is computed in chunks, with a look between them at whether its owner
// wants it to stop (the engine knows no queue: the owner's poll does), and
// kept: a higher limit extends it from where it stopped.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/floatexp.h"
#include "engine/mpfrvalue.h"

struct OrbitPoint {
    double re, im;
};

class ReferenceOrbit {
public:
    // The orbit of centre (re, im), carried at the centre's bits.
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
    int64_t Size() const { return static_cast<int64_t>(m_points.size()); }
    // Whether the last value held is the orbit's escape.
    bool Escaped() const { return m_fEscaped; }
    // Z_m rounded to doubles (0 or a subnormal where |Z_m| is tiny).
    const OrbitPoint* Points() const { return m_points.data(); }
    // Z_m as FloatExp (re, im at 2m, 2m + 1), held once some |Z_m| falls
    // below 2^-1000, where doubles would lose its bits; else empty.
    const std::vector<FloatExp>& Wide() const { return m_wide; }
    long Bits() const { return static_cast<long>(m_x.Bits()); }

private:
    void Store();

    MpfrValue m_cr, m_ci, m_x, m_y;
    // The step's temporaries, made once.
    MpfrValue m_x2, m_y2, m_xy;
    std::vector<OrbitPoint> m_points;
    std::vector<FloatExp> m_wide;
    bool m_fEscaped = false;
};
