/*
 * Maps the pixels of a crop to exact points and counts each point's orbit at chosen precisions.
 * CropPoints works out once per plan how many bits a point needs, and the values handed to Point
 * must have that precision. CountCrop shares one CropPoints among its threads, which draw pixel
 * indices from an atomic counter and write only to result slots and lists of their own, so they
 * take no lock.
 */
#include "crop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "exactorbit.h"

namespace {

// The exponent of a centre coordinate, or of the crop's own extent for 0.
mpfr_exp_t ExponentOr(mpfr_srcptr v, mpfr_exp_t otherwise)
{
    // MPFR defines no exponent for zero, so mpfr_get_exp must not see one.
    return mpfr_zero_p(v) ? otherwise : mpfr_get_exp(v);
}

}  // namespace

CropPoints::CropPoints(const CropPlan& plan) : plan_(plan)
{
    mpfr_inits2(plan.bits, centreRe_, centreIm_, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_str(centreRe_, plan.re.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(centreIm_, plan.im.c_str(), 10, MPFR_RNDN);
    // A sum holds exactly from its lowest bit (the centre's last or the
    // spacing) to one above its largest part (the centre or the offset,
    // below 2^16 spacings).
    const long offsetTop = plan.log2Spacing + 16;
    const long top = std::max({static_cast<long>(ExponentOr(centreRe_, offsetTop)),
                               static_cast<long>(ExponentOr(centreIm_, offsetTop)), offsetTop}) + 1;
    const long bottom = std::min({static_cast<long>(ExponentOr(centreRe_, offsetTop)) - plan.bits,
                                  static_cast<long>(ExponentOr(centreIm_, offsetTop)) - plan.bits, plan.log2Spacing});
    // With 64 bits, both centre exponents 0 and a spacing of 2^-100, top is 1 and bottom is -100,
    // which makes 102 bits.
    exactBits_ = top - bottom + 1;
}

CropPoints::~CropPoints()
{
    mpfr_clears(centreRe_, centreIm_, static_cast<mpfr_ptr>(nullptr));
}

bool CropPoints::Point(int i, int j, mpfr_ptr cre, mpfr_ptr cim) const
{
    // The halves are truncated: a width of 5 gives offsets -2 to 2, a width of 4 gives -2 to 1.
    mpfr_set_si_2exp(cre, i - plan_.width / 2, plan_.log2Spacing, MPFR_RNDN);
    mpfr_set_si_2exp(cim, j - plan_.height / 2, plan_.log2Spacing, MPFR_RNDN);
    // mpfr_add returns 0 only for an exact sum. The offsets need no such check: ExactBits() is at
    // least 18, enough for a value below 2^16.
    const int roundRe = mpfr_add(cre, cre, centreRe_, MPFR_RNDN);
    const int roundIm = mpfr_add(cim, cim, centreIm_, MPFR_RNDN);
    return roundRe == 0 && roundIm == 0;
}

bool CountPixel(const CropPlan& plan, int i, int j, const std::vector<long>& bits, std::vector<int32_t>* pCounts)
{
    const CropPoints points(plan);
    mpfr_t cre, cim;
    mpfr_inits2(points.ExactBits(), cre, cim, static_cast<mpfr_ptr>(nullptr));
    const bool exact = points.Point(i, j, cre, cim);
    pCounts->clear();
    for (const long b : bits) {
        ExactOrbit orbit(b);
        pCounts->push_back(orbit.Count(cre, cim, plan.limit));
    }
    mpfr_clears(cre, cim, static_cast<mpfr_ptr>(nullptr));
    return exact;
}

CropCounts CountCrop(const CropPlan& plan, long iterBits, long checkBits, int threads, bool progress)
{
    const CropPoints points(plan);
    const int nPixels = plan.width * plan.height;
    CropCounts result;
    result.counts.assign(static_cast<size_t>(nPixels), 0);
    std::vector<std::vector<Disagreement>> found(static_cast<size_t>(threads));
    std::atomic<int> next{0}, done{0};
    std::atomic<bool> exact{true};
    const auto start = std::chrono::steady_clock::now();

    auto work = [&](int thread) {
        mpfr_t cre, cim;
        mpfr_inits2(points.ExactBits(), cre, cim, static_cast<mpfr_ptr>(nullptr));
        ExactOrbit first(iterBits);
        ExactOrbit second(iterBits + std::max(checkBits, 0L));
        // fetch_add hands each index to one thread, and a thread ends at its first index past the
        // last pixel. With a width of 5, k = 7 is pixel (2, 1).
        for (int k; (k = next.fetch_add(1)) < nPixels;) {
            const int i = k % plan.width, j = k / plan.width;
            if (!points.Point(i, j, cre, cim))
                exact = false;
            int32_t count = first.Count(cre, cim, plan.limit);
            if (checkBits > 0) {
                // With iterBits 100 and checkBits 10, the precisions run 100, 110, 130, 170.
                // Counts 5, 7, 7 enter the loop once and are all recorded, the agreeing last one
                // after the loop; if the first two agree, d keeps one entry and is dropped.
                Disagreement d{i, j, {iterBits}, {count}};
                int32_t higher = second.Count(cre, cim, plan.limit);
                long extra = checkBits;
                long bits = iterBits + extra;
                while (higher != count) {
                    d.bits.push_back(bits);
                    d.counts.push_back(higher);
                    count = higher;
                    extra *= 2;
                    bits += extra;
                    ExactOrbit more(bits);
                    higher = more.Count(cre, cim, plan.limit);
                }
                if (d.bits.size() > 1) {
                    d.bits.push_back(bits);
                    d.counts.push_back(higher);
                    found[static_cast<size_t>(thread)].push_back(d);
                }
            }
            result.counts[static_cast<size_t>(k)] = count;
            // Counts finished pixels, not k, so one thread alone sees the final value. The max
            // keeps the modulo from dividing by zero below 20 pixels.
            const int nDone = done.fetch_add(1) + 1;
            if (progress && (nDone % std::max(1, nPixels / 20) == 0 || nDone == nPixels)) {
                const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                std::fprintf(stderr, "deep-oracle: %d of %d pixels after %.1f s\n", nDone, nPixels, secs);
            }
        }
        mpfr_clears(cre, cim, static_cast<mpfr_ptr>(nullptr));
    };
    std::vector<std::thread> team;
    for (int t = 0; t < threads; ++t)
        team.emplace_back(work, t);
    for (std::thread& t : team)
        t.join();
    for (auto& list : found)
        result.disagreements.insert(result.disagreements.end(), list.begin(), list.end());
    // Which thread met which pixel varies from run to run; sorting by row, then column, makes the
    // order repeatable.
    std::sort(result.disagreements.begin(), result.disagreements.end(),
              [](const Disagreement& a, const Disagreement& b) { return a.j != b.j ? a.j < b.j : a.i < b.i; });
    result.pointsExact = exact;
    return result;
}
