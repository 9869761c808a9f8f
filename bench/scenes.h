// The scenes of the speed measurements: a centre and a width, the height
// from the picture's aspect.
#pragma once

#include <cstdint>

struct Scene {
    double reCentre, imCentre, width;
    int32_t limit;
};

struct SceneRegion {
    double reLeft, reRight, imBottom, imTop;
};

inline SceneRegion RegionOf(const Scene& s, int cx, int cy)
{
    const double height = s.width * cy / cx;
    return {s.reCentre - s.width / 2, s.reCentre + s.width / 2, s.imCentre - height / 2, s.imCentre + height / 2};
}

constexpr Scene FULL_1000{-0.5, 0, 3.5, 1000};
constexpr Scene FULL_10000{-0.5, 0, 3.5, 10000};
constexpr Scene SEAHORSE_1000{-0.743643887, 0.131825904, 1e-4, 1000};
constexpr Scene SEAHORSE_10000{-0.743643887, 0.131825904, 1e-4, 10000};
constexpr Scene SEAHORSE_100000{-0.743643887, 0.131825904, 1e-4, 100000};
constexpr Scene INTERIOR_100000{-0.1225, 0.7449, 0.06, 100000};
