// The scalar deep reference, compiled without floating-point contraction:
// every operation of engine/deepstep.h is rounded as written.
#include "engine/deeppoint.h"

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
