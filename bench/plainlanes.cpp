// The plain SIMD kernel the fast path is read against: the reference's
// arithmetic (blocks of ten steps, one escape test before each block, the
// same two interior tests, every product and sum rounded as written) on
// whole vectors, without anything of the fast path: no feed, no refill of
// a finished lane, no cycle search, no cardioid test of its own. A group of
// vectors runs until its last lane is done. Compiled without contraction.
// Its second form adds the fast path's exact cardioid and bulb test alone
// (AttractedByTest), whose points get the loop's count without a step.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "plainlanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "plainlanes.h"
#include "engine/fastrow.h"
#include "engine/iterate.h"

HWY_BEFORE_NAMESPACE();
namespace plain {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Vectors stepped together: enough to hide a step's latency, as any
// straightforward kernel would.
constexpr size_t GROUP = 4;

int64_t PlainRowImpl(const double* xs, double y, int32_t limit, int32_t cx, int32_t* out, bool fAttracted)
{
    using D = hn::ScalableTag<double>;
    const D d;
    const size_t N = hn::Lanes(d);
    const size_t W = GROUP * N;
    HWY_ALIGN double px[GROUP * HWY_MAX_BYTES / sizeof(double)];
    HWY_ALIGN double ka[GROUP * HWY_MAX_BYTES / sizeof(double)], kb[GROUP * HWY_MAX_BYTES / sizeof(double)];
    HWY_ALIGN double nn[GROUP * HWY_MAX_BYTES / sizeof(double)], in[GROUP * HWY_MAX_BYTES / sizeof(double)];
    bool attracted[GROUP * HWY_MAX_BYTES / sizeof(double)];
    const auto four = hn::Set(d, 4.0), ten = hn::Set(d, 10.0), vy = hn::Set(d, y);
    const auto vlimit = hn::Set(d, static_cast<double>(limit));
    int64_t iterations = 0;
    for (int32_t col = 0; col < cx; col += static_cast<int32_t>(W)) {
        const size_t count = std::min<size_t>(W, static_cast<size_t>(cx - col));
        for (size_t i = 0; i < W; ++i) {
            px[i] = i < count ? xs[col + i] : 0.0;
            in[i] = i < count && !InsideByTest(px[i], y) ? 1.0 : 0.0;
            attracted[i] = fAttracted && in[i] != 0 && AttractedByTest(px[i], y);
            if (attracted[i])
                in[i] = 0.0;
        }
        hn::Vec<D> va[GROUP], vb[GROUP], vx[GROUP], vn[GROUP], vka[GROUP], vkb[GROUP];
        hn::Mask<D> live[GROUP];
        for (size_t k = 0; k < GROUP; ++k) {
            va[k] = vb[k] = vn[k] = vka[k] = vkb[k] = hn::Zero(d);
            vx[k] = hn::Load(d, px + k * N);
            live[k] = hn::Gt(hn::Load(d, in + k * N), hn::Zero(d));
        }
        for (;;) {
            bool fAny = false;
            for (size_t k = 0; k < GROUP; ++k) {
                const auto r2 = hn::Add(hn::Mul(va[k], va[k]), hn::Mul(vb[k], vb[k]));
                live[k] = hn::And(live[k], hn::And(hn::Lt(vn[k], vlimit), hn::Lt(r2, four)));
                fAny |= !hn::AllFalse(d, live[k]);
            }
            if (!fAny)
                break;
            hn::Vec<D> a[GROUP], b[GROUP];
            for (size_t k = 0; k < GROUP; ++k) {
                a[k] = va[k];
                b[k] = vb[k];
            }
            for (int step = 0; step < 10; ++step) {
                for (size_t k = 0; k < GROUP; ++k) {
                    const auto a2 = hn::Mul(a[k], a[k]), b2 = hn::Mul(b[k], b[k]);
                    b[k] = hn::Add(hn::Mul(hn::Add(a[k], a[k]), b[k]), vy);
                    a[k] = hn::Add(hn::Sub(a2, b2), vx[k]);
                }
                if (step == 0) {
                    for (size_t k = 0; k < GROUP; ++k) {
                        vka[k] = hn::IfThenElse(live[k], a[k], vka[k]);
                        vkb[k] = hn::IfThenElse(live[k], b[k], vkb[k]);
                    }
                }
            }
            for (size_t k = 0; k < GROUP; ++k) {
                va[k] = hn::IfThenElse(live[k], a[k], va[k]);
                vb[k] = hn::IfThenElse(live[k], b[k], vb[k]);
                vn[k] = hn::IfThenElse(live[k], hn::Add(vn[k], ten), vn[k]);
            }
        }
        for (size_t k = 0; k < GROUP; ++k) {
            hn::Store(vka[k], d, ka + k * N);
            hn::Store(vkb[k], d, kb + k * N);
            hn::Store(vn[k], d, nn + k * N);
        }
        for (size_t i = 0; i < count; ++i) {
            int32_t n;
            if (attracted[i])
                n = NoEscapeCount(limit);
            else if (in[i] == 0)
                n = POINT_INSIDE;
            else if (limit <= 0)
                n = 0;
            else if (nn[i] >= limit)
                n = NoEscapeCount(limit);
            else
                n = RecountEscape(ka[i], kb[i], px[i], y, static_cast<int32_t>(nn[i]));
            out[col + i] = n;
            iterations += std::max(n, 0);
        }
    }
    return iterations;
}

}  // namespace HWY_NAMESPACE
}  // namespace plain
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace plain {
HWY_EXPORT(PlainRowImpl);
}  // namespace plain

int64_t PlainRow(const double* xs, double y, int32_t limit, int32_t cx, int32_t* out)
{
    return HWY_DYNAMIC_DISPATCH(plain::PlainRowImpl)(xs, y, limit, cx, out, false);
}

int64_t PlainRowAttracted(const double* xs, double y, int32_t limit, int32_t cx, int32_t* out)
{
    return HWY_DYNAMIC_DISPATCH(plain::PlainRowImpl)(xs, y, limit, cx, out, true);
}
#endif
