// The shape of a palette: one triangle wave a colour channel, which the
// worker's state keeps and the palette builds and reads.
#pragma once

#include <cstdint>

// One channel's triangle wave over the phase k.
struct ChannelWave {
    int32_t period;  // 7 to 106 phase steps
    int32_t half;    // period / 2
    int32_t slope;   // 512 / period
};

// The three waves in the order red, green, blue.
constexpr int PAL_RED = 0;
constexpr int PAL_GREEN = 1;
constexpr int PAL_BLUE = 2;
