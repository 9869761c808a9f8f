// The scalar deep reference: the count of one pixel from its difference
// from the reference orbit (the arithmetic of engine/deepstep.h).
#pragma once

#include <cstdint>

#include "engine/bla.h"
#include "engine/floatexp.h"

// The orbit a pixel iterates against: Z_0 .. Z_last as (re, im) pairs,
// 2 (last + 1) values of the pixels' type.
template <typename T>
struct DeepOrbit {
    const T* z;
    int64_t last;
};

// One pixel: c = C + (cr, ci), (x, y) c rounded to doubles for the
// cardioid and bulb tests. The count is IteratePoint's for c, and *pR2
// (when given) |z|^2 at the escape for a count below the limit, else 0.
// With a table, runs of steps are approximated (BLA); without one, every
// step is taken.
template <typename T>
int32_t DeepPointCount(const DeepOrbit<T>& orbit, const BlaTable<T>* pTable, T cr, T ci, double x, double y,
                       int32_t limit, double* pR2);

extern template int32_t DeepPointCount<double>(const DeepOrbit<double>&, const BlaTable<double>*, double, double,
                                               double, double, int32_t, double*);
extern template int32_t DeepPointCount<FloatExp>(const DeepOrbit<FloatExp>&, const BlaTable<FloatExp>*, FloatExp,
                                                 FloatExp, double, double, int32_t, double*);

// The pixels k < n of one row, pixel k c = C + (crs[cols[k]], ci) and
// (xs[cols[k]], y) c rounded to doubles: counts[k] and, with r2s, r2s[k] as
// DeepPointCount gives them, bit for bit. A few pixels are iterated in
// turns, one loop turn of each in a row: one pixel's turns are one chain of
// dependent roundings, which leaves the processor idle while it waits for
// each; the others' turns fill the wait. A pixel that finishes hands its
// place to the row's next one at once. Doubles only: FloatExp pixels go to
// the deep lanes.
void DeepPointCountsInTurns(const DeepOrbit<double>& orbit, const BlaTable<double>* pTable, const double* crs,
                            double ci, const double* xs, double y, const int32_t* cols, int32_t n, int32_t limit,
                            int32_t* counts, double* r2s);
