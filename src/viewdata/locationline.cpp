// The clipboard line of a location, read and written.
#include "region.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <vector>

namespace {

// The words of the line, in order; after each one its numbers.
constexpr const char* WORD_TAG = "zentolo";

// Shortest text that reads back as the same double; independent of the
// locale the toolkit may have set.
std::string DoubleText(double d)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

bool ReadDouble(const std::string& s, double* pd)
{
    const auto r = std::from_chars(s.data(), s.data() + s.size(), *pd);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(*pd);
}

bool ReadLong(const std::string& s, LONG lo, LONG hi, LONG* pl)
{
    int64_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi)
        return false;
    *pl = static_cast<LONG>(v);
    return true;
}

}  // namespace

std::string FormatLocation(const Location& st)
{
    return std::string(WORD_TAG) + " re " + DoubleText(st.region.reLeft) + " " + DoubleText(st.region.reRight) +
           " im " + DoubleText(st.region.imBottom) + " " + DoubleText(st.region.imTop) +
           " limit " + std::to_string(st.maxIter) + " mode " + std::to_string(st.colorMode) +
           " seed " + std::to_string(st.seed) + " change " + std::to_string(st.colorChange);
}

bool ParseLocation(const std::string& text, Location* pst)
{
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string word; in >> word;)
        w.push_back(word);
    if (w.size() != 15 || w[0] != WORD_TAG || w[1] != "re" || w[4] != "im" || w[7] != "limit" || w[9] != "mode" ||
        w[11] != "seed" || w[13] != "change")
        return false;
    Location st{};
    if (!ReadDouble(w[2], &st.region.reLeft) || !ReadDouble(w[3], &st.region.reRight) ||
        !ReadDouble(w[5], &st.region.imBottom) || !ReadDouble(w[6], &st.region.imTop))
        return false;
    if (!RegionIsSound(st.region))
        return false;
    // The settings as a view may hold them, from a file or a profile: any
    // 32-bit value (bits of the mode the program does not know are ignored
    // where it is used), so that every line a copy writes reads back.
    if (!ReadLong(w[8], INT32_MIN, INT32_MAX, &st.maxIter) || !ReadLong(w[10], INT32_MIN, INT32_MAX, &st.colorMode) ||
        !ReadLong(w[12], INT32_MIN, INT32_MAX, &st.seed) || !ReadLong(w[14], INT32_MIN, INT32_MAX, &st.colorChange))
        return false;
    *pst = st;
    return true;
}
