// The deep count fixture: a small crop of counts with the exact place it
// samples, as plain text that the engine's tests read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CountFixture {
    std::string origin;  // the header's one line: where the counts come from
    std::string name;
    std::string re, im;  // the centre as decimal strings, rounded to `bits` bits
    long bits = 0;
    long log2Spacing = 0;  // the pixel spacing is exactly 2^log2Spacing
    int width = 0, height = 0;
    int32_t limit = 0;
    std::vector<int32_t> counts;  // width * height, the bottom row first
};

// The file's text: the header, "counts", then one line per row.
std::string FormatFixture(const CountFixture& fixture);

// Reads a fixture's text; on a fault returns false with a message naming
// the line.
bool ParseFixture(std::string_view text, CountFixture* pFixture, std::string* pError);
