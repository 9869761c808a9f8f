// Settings that only an edited profile or a file from elsewhere can carry,
// for every place where such values enter the program: the ends of each
// 32-bit field, the limits around the last whole block below INT32_MAX, and
// colour modes with bits the program does not know.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/pmtypes.h"

struct ExtremeSettings {
    const char* name;
    LONG maxIter, colorMode, seed, colorChange;
};

inline constexpr ExtremeSettings EXTREME_SETTINGS[] = {
    {"largestLimit", INT32_MAX, 3, 32, 10},
    {"limitPastTheLastWholeBlock", 2147483641, 2, 32, 10},
    {"limitAtTheLastWholeBlock", 2147483640, 0, 32, 10},
    {"smallestLimit", INT32_MIN, 2, 32, 10},
    {"smallestChangeLinear", 1000, 2, 32, INT32_MIN},
    {"smallestChangeRoot", 1000, 1, 32, INT32_MIN},
    {"largestChangeLinear", 1000, 0, 32, INT32_MAX},
    {"largestChangeRoot", 1000, 3, 32, INT32_MAX},
    {"smallestSeed", 1000, 2, INT32_MIN, 10},
    {"largestSeed", 1000, 3, INT32_MAX, 10},
    {"unknownModeBit", 1000, 8 | 2, 32, 10},
    {"smoothSmallestChangeLinear", 1000, 4 | 2, 32, INT32_MIN},
    {"smoothLargestChangeRoot", 1000, 4 | 1, 32, INT32_MAX},
    {"smallestMode", 1000, INT32_MIN, 32, 10},
    {"largestMode", 1000, INT32_MAX, 32, 10},
    {"everyFieldAtItsEnd", INT32_MAX, INT32_MIN | 3, INT32_MIN, INT32_MAX},
};

// Picture sizes at the ends of what a picture may have.
struct ExtremeSize {
    LONG cx, cy;
};
inline constexpr ExtremeSize EXTREME_SIZES[] = {{1, 1}, {65535, 1}, {1, 65535}};

// A small region where every limit is quick to compute: the period-3
// component near -1.7548, whose orbits turn periodic, and points above it
// that escape early. None of its points escapes between step 99990 and
// INT32_MAX, so its picture under a larger limit is the picture under
// 100000, which the step-by-step reference computes quickly.
constexpr double EXTREME_RE_LEFT = -1.7552, EXTREME_RE_RIGHT = -1.7544;
constexpr double EXTREME_IM_BOTTOM = -0.0004, EXTREME_IM_TOP = 0.06;
inline LONG ReferenceLimit(LONG limit)
{
    return std::min<LONG>(limit, 100000);
}
