// One point's count in arithmetic as exact as its precision allows: the
// orbit z <- z^2 + c at a chosen number of bits, with the count rule of the
// renderer's scalar reference.
#pragma once

#include <cstdint>

#include <mpfr.h>

// The scratch values of one orbit, made once for a thread and a precision,
// so that the steps allocate nothing.
class ExactOrbit {
public:
    explicit ExactOrbit(mpfr_prec_t bits);
    ~ExactOrbit();
    ExactOrbit(const ExactOrbit&) = delete;
    ExactOrbit& operator=(const ExactOrbit&) = delete;

    mpfr_prec_t Bits() const { return bits_; }

    // IteratePoint's answer for c = (cre, cim), taken exactly as given:
    // POINT_INSIDE when the cardioid or bulb test takes c rounded to
    // doubles; otherwise the blocks of ten steps with the test before each
    // block, NoEscapeCount(limit) once a block end reaches the limit, and
    // the recount from the value kept after the failing block's first step.
    int32_t Count(mpfr_srcptr cre, mpfr_srcptr cim, int32_t limit);

private:
    // |z|^2 into r2_, with z's squares kept in x2_ and y2_ for the step.
    void Squares();
    // z <- z^2 + c from the squares of the current z.
    void Step(mpfr_srcptr cre, mpfr_srcptr cim);
    bool Escaped() const { return mpfr_cmp_ui(r2_, 4) >= 0; }

    mpfr_prec_t bits_;
    mpfr_t x_, y_, x2_, y2_, r2_, sum_, xKept_, yKept_;
};
