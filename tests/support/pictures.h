// Pixels of picture files, and the box filter, worked out independently of
// the program's writers for tests that compare pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Pixels {
    int64_t cx = 0, cy = 0;
    std::vector<uint8_t> bgr;  // 3 bytes a pixel, blue, green, red, top row first
};

// A 24-bit BMP's or an 8-bit RGB PNG's pixels; cx 0 when the file is neither.
Pixels ReadPicturePixels(const std::string& path);

// Each output pixel the average of its ss by ss block, rounded to nearest
// (halves up).
Pixels BoxFilter(const Pixels& in, int ss);
