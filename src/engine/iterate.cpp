// The reference arithmetic of the renderer. This file is compiled without
// floating-point contraction, so every product and sum is rounded as written.
#include "engine/iterate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The recount, leaving the escape step's value in (a, b).
inline int32_t Recount(double& a, double& b, double x, double y, int32_t nBlockEnd)
{
    // The same arithmetic saw |z|^2 >= 4 nine steps after the kept copy, so
    // the recount is bounded by the block's end.
    int32_t n = nBlockEnd - 9;
    while (n < nBlockEnd && a * a + b * b < 4.0) {
        const double a2 = a * a, b2 = b * b;
        b = 2 * a * b + y;
        a = a2 - b2 + x;
        ++n;
    }
    return n;
}

// The classification of IteratePoint; with pR2, also |z|^2 at the escape.
// Inlined into both callers, so the plain count pays nothing for it.
inline int32_t Classify(double x, double y, int32_t limit, double* pR2)
{
    if (pR2)
        *pR2 = 0;
    if (InsideByTest(x, y))
        return POINT_INSIDE;

    double a = 0, b = 0;
    double aKept = 0, bKept = 0;
    // Counted in 64 bits: the block end after a limit near INT32_MAX does
    // not fit in 32.
    int64_t n = 0;
    // Blocks of ten steps with one escape test before each block. A NaN
    // (after overflow) fails the test and counts as escaped.
    while (n < limit && a * a + b * b < 4.0) {
        for (int step = 0; step < 10; ++step) {
            const double a2 = a * a, b2 = b * b;
            b = 2 * a * b + y;
            a = a2 - b2 + x;
            if (step == 0) {
                aKept = a;
                bKept = b;
            }
        }
        n += 10;
    }
    if (n >= limit)
        return NoEscapeCount(limit);  // no test after the last block: a late escape is not seen

    const int32_t count = Recount(aKept, bKept, x, y, static_cast<int32_t>(n));  // below the limit
    if (pR2)
        *pR2 = aKept * aKept + bKept * bKept;
    return count;
}

}  // namespace

int32_t RecountEscape(double a, double b, double x, double y, int32_t nBlockEnd)
{
    return Recount(a, b, x, y, nBlockEnd);
}

bool InsideByTest(double x, double y)
{
    // Main cardioid: a region wholly inside the set.
    const double q = (x + 0.115) * (x + 0.115) + y * y;
    const double threshold = x > 0 ? 0.4 * (1.1 * std::fabs(y) + 0.32) : 0.4;  // NaN x takes 0.4
    if (q < threshold)
        return true;
    // Period-2 bulb.
    return (x + 1) * (x + 1) + y * y < 0.062;
}

int32_t NoEscapeCount(int32_t limit)
{
    if (limit <= 0)
        return 0;
    const int64_t blockEnd = (static_cast<int64_t>(limit) + 9) / 10 * 10;
    return static_cast<int32_t>(std::min<int64_t>(blockEnd, INT32_MAX));
}

int32_t IteratePoint(double x, double y, int32_t limit)
{
    return Classify(x, y, limit, nullptr);
}

int32_t IteratePointSmooth(double x, double y, int32_t limit, double* pR2)
{
    return Classify(x, y, limit, pR2);
}

double ContinuousCount(int32_t n, double r2)
{
    if (!(r2 >= 4.0 && r2 <= std::numeric_limits<double>::max()))
        return n;
    // log2 |z| = log2(r2) / 2
    const double mu = n + 1 - std::log2(0.5 * std::log2(r2));
    return mu > 0 ? mu : 0;
}
