// What a crop of counts holds, as the oracle prints it beside a fixture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CountSummary {
    int32_t minEscape = 0, maxEscape = 0;  // over the escaping pixels (0, 0 if none)
    int escaped = 0, notSeen = 0, inside = 0;
};

// Pixels below the limit's block end escape, NoEscapeCount(limit) ones are
// not seen to escape, POINT_INSIDE ones are inside by the test.
CountSummary Summarise(const std::vector<int32_t>& counts, int32_t limit);

std::string SummaryLine(const CountSummary& summary);
