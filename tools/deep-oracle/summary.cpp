/*
 * Sorts a crop's counts into escaped, not seen to escape and inside, with the range of the
 * escaping ones, and words the result as one line.
 */
#include "summary.h"

#include <algorithm>

#include "engine/iterate.h"

CountSummary Summarise(const std::vector<int32_t>& counts, int32_t limit)
{
    CountSummary s;
    const int32_t notSeen = NoEscapeCount(limit);
    bool any = false;
    for (const int32_t n : counts) {
        if (n == POINT_INSIDE) {
            ++s.inside;
        } else if (n == notSeen) {
            ++s.notSeen;
        } else {
            ++s.escaped;
            // The first escaping count sets both ends. Compared with the initial 0 instead, the
            // minimum would stay 0 for positive counts.
            s.minEscape = any ? std::min(s.minEscape, n) : n;
            s.maxEscape = any ? std::max(s.maxEscape, n) : n;
            any = true;
        }
    }
    return s;
}

std::string SummaryLine(const CountSummary& s)
{
    std::string line = std::to_string(s.escaped) + " escape";
    // With no escaping pixel the range is only its initial 0, 0, so it is left out.
    if (s.escaped > 0)
        line += " (counts " + std::to_string(s.minEscape) + ".." + std::to_string(s.maxEscape) + ")";
    line += ", " + std::to_string(s.notSeen) + " not seen to escape (NoEscapeCount), " + std::to_string(s.inside) +
            " inside by the test";
    return line;
}
