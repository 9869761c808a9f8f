// One vector of lanes, each lane a point of the row; after every block of
// ten steps the lanes that are done take the next point at once.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "worker/fastrow.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cmath>

#include "worker/fastrow.h"
#include "worker/iterate.h"

HWY_BEFORE_NAMESPACE();
namespace zentolo {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The count of an orbit that never escapes: the first block end at or above
// the limit.
int32_t NeverEscapes(int32_t limit)
{
    return limit > 0 ? ((limit + 9) / 10) * 10 : 0;
}

void IterateRowImpl(const double* xs, double y, int32_t limit, int32_t count, int32_t* out)
{
    const hn::ScalableTag<double> d;
    const size_t N = hn::Lanes(d);
    constexpr size_t MAX_LANES = 16;  // AVX-512 holds 8 doubles; room to spare
    HWY_ALIGN double a[MAX_LANES], b[MAX_LANES], cx[MAX_LANES], ka[MAX_LANES], kb[MAX_LANES];
    HWY_ALIGN double sa[MAX_LANES], sb[MAX_LANES];
    int32_t n[MAX_LANES], pixel[MAX_LANES], blocks[MAX_LANES], nextSave[MAX_LANES];
    int32_t next = 0;

    // Gives a lane the next point that needs iterating; false when none is left.
    auto refill = [&](size_t lane) {
        while (next < count) {
            const int32_t i = next++;
            if (InsideByTest(xs[i], y)) {
                out[i] = POINT_INSIDE;
                continue;
            }
            if (limit <= 0) {
                out[i] = 0;
                continue;
            }
            pixel[lane] = i;
            cx[lane] = xs[i];
            a[lane] = b[lane] = sa[lane] = sb[lane] = 0;
            n[lane] = 0;
            blocks[lane] = 0;
            nextSave[lane] = 1;
            return true;
        }
        pixel[lane] = -1;
        cx[lane] = a[lane] = b[lane] = 0;
        return false;
    };
    size_t active = 0;
    for (size_t lane = 0; lane < N; ++lane)
        active += refill(lane);

    const auto vy = hn::Set(d, y);
    while (active > 0) {
        // Ten steps in every lane, the copy kept after the first.
        auto va = hn::Load(d, a), vb = hn::Load(d, b);
        const auto vx = hn::Load(d, cx);
        for (int step = 0; step < 10; ++step) {
            // Every product and sum rounded as the reference rounds it.
            const auto a2 = hn::Mul(va, va), b2 = hn::Mul(vb, vb);
            vb = hn::Add(hn::Mul(hn::Add(va, va), vb), vy);
            va = hn::Add(hn::Sub(a2, b2), vx);
            if (step == 0) {
                hn::Store(va, d, ka);
                hn::Store(vb, d, kb);
            }
        }
        hn::Store(va, d, a);
        hn::Store(vb, d, b);
        // The test at the next block's start, lane by lane.
        for (size_t lane = 0; lane < N; ++lane) {
            if (pixel[lane] < 0)
                continue;
            n[lane] += 10;
            const double r2 = a[lane] * a[lane] + b[lane] * b[lane];
            int32_t result = -2;  // still running
            if (!(r2 < 4.0)) {
                result = n[lane] >= limit ? n[lane] : RecountEscape(ka[lane], kb[lane], cx[lane], y, n[lane]);
            } else if (n[lane] >= limit) {
                result = n[lane];
            } else if (a[lane] == sa[lane] && b[lane] == sb[lane]) {
                result = NeverEscapes(limit);  // the orbit is periodic: shortcut
            } else if (++blocks[lane] == nextSave[lane]) {
                // Brent's cycle search: remember the value at 1, 2, 4, 8 ... blocks.
                sa[lane] = a[lane];
                sb[lane] = b[lane];
                nextSave[lane] *= 2;
            }
            if (result != -2) {
                out[pixel[lane]] = result;
                active -= !refill(lane);
            }
        }
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace zentolo
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zentolo {
HWY_EXPORT(IterateRowImpl);
}  // namespace zentolo

void IterateRowFast(const double* xs, double y, int32_t limit, int32_t count, int32_t* out)
{
    HWY_DYNAMIC_DISPATCH(zentolo::IterateRowImpl)(xs, y, limit, count, out);
}
#endif
