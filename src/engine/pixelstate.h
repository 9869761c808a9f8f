// The state of each pixel of a picture: one byte per pixel, row 0 (the
// bottom row) first. The engine computes the pixels in state PIX_NEW; the
// others it leaves alone.
#pragma once

#include <cstdint>

constexpr uint8_t PIX_NEW = 0;      // not computed; the next pass computes it
constexpr uint8_t PIX_ESCAPED = 1;  // escaped below the limit; shows its count's colour
constexpr uint8_t PIX_LIMIT = 2;    // no escape seen before the limit; black
constexpr uint8_t PIX_INSIDE = 3;   // inside by the cardioid or bulb test; black
constexpr uint8_t PIX_LOADED = 4;   // colour from a loaded file; no count

// The state a computed count gives its pixel (counts as IteratePoint gives
// them).
constexpr uint8_t StateOfCount(int32_t count, int32_t limit)
{
    return count == -1 ? PIX_INSIDE : count < limit ? PIX_ESCAPED : PIX_LIMIT;
}
