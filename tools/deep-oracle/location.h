// A deep location as the .loc files give it: the centre as decimal
// strings, the log2 pixel spacing of a 1920x1080 frame and its limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct DeepLocation {
    std::string re, im;
    long log2Spacing = 0;
    int32_t limit = 0;
};

// key=value lines, '#' comments and blank lines; other keys are left for
// later readers. All four keys are needed; a fault returns false with a
// message naming the line.
bool ParseLocation(std::string_view text, DeepLocation* pLocation, std::string* pError);

// Whether a decimal string is a number MPFR reads whole (e.g. "-1.5e-1000").
bool IsDecimalNumber(const std::string& text);
