// The clipboard line of a location, read and written.
#include "region.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <vector>

#include <mpfr.h>

#include "deepplace.h"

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

// An edge of a deep place in decimal, to within an eighth of 2^q (the
// place's quantum): the digits from its top bit down to there and two
// more, trailing zeros dropped.
std::string DeepText(mpfr_srcptr x, int64_t q)
{
    if (mpfr_zero_p(x))
        return "0";
    const double bits = static_cast<double>(mpfr_get_exp(x) - (q - 3));
    const auto digits = static_cast<size_t>(std::ceil(std::max(bits, 1.0) * std::log10(2.0))) + 2;
    mpfr_exp_t exp10 = 0;
    char* psz = mpfr_get_str(nullptr, &exp10, 10, digits, x, MPFR_RNDN);
    std::string s(psz);
    mpfr_free_str(psz);
    std::string sign;
    if (s[0] == '-') {
        sign = "-";
        s.erase(0, 1);
    }
    while (s.size() > 1 && s.back() == '0')
        s.pop_back();
    // 0.d1d2... * 10^exp10: within a few places of the point as it stands
    // (0.000d1d2... or d1.d2...), beyond as d1.d2... e(exp10 - 1).
    std::string out = sign;
    if (exp10 <= 0 && exp10 >= -3) {
        out.append("0.");
        out.append(static_cast<size_t>(-exp10), '0');
        out.append(s);
    } else {
        out.push_back(s[0]);
        if (s.size() > 1) {
            out.push_back('.');
            out.append(s, 1, std::string::npos);
        }
        if (exp10 != 1) {
            out.push_back('e');
            out.append(std::to_string(static_cast<long long>(exp10) - 1));
        }
    }
    return out;
}

bool ReadDouble(const std::string& s, double* pd)
{
    const auto r = std::from_chars(s.data(), s.data() + s.size(), *pd);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(*pd);
}

// A decimal as the doubles' reader takes it: a sign, digits with a point
// among or after them, an exponent.
bool IsDecimal(const std::string& s)
{
    size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
    size_t digits = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
        ++digits;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        size_t expDigits = 0;
        for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
            ++expDigits;
        if (expDigits == 0 || expDigits > 9)
            return false;
    }
    return i == s.size();
}

// The bits of a decimal's digits (an upper bound: its length).
mpfr_prec_t LengthBits(const std::string& s)
{
    return static_cast<mpfr_prec_t>(std::ceil(static_cast<double>(s.size()) * std::log2(10.0))) + 64;
}

// The decimal at that many bits, the whole word a number.
bool ReadDeep(const std::string& s, mpfr_prec_t bits, MpfrValue* pv)
{
    if (!IsDecimal(s))
        return false;
    *pv = MpfrValue(bits);
    char* pEnd = nullptr;
    mpfr_strtofr(pv->get(), s.c_str(), &pEnd, 10, MPFR_RNDN);
    return pEnd == s.c_str() + s.size() && mpfr_number_p(pv->get());
}

// The four edges of a deep line (left, right, bottom, top) at the bits the
// place needs. Few digits may take many bits (a tenth has no end in
// binary): an edge typed short, or written with its trailing zeros
// dropped, read at its length's bits would move the centre by more than
// its quantum, or leave the width to the rounding. So the edges are read
// again until every edge's rounding lies below the quantum of the spacing
// they give; edges that stay within their rounding of each other are read
// at twice the bits, up to those of the floor's quantum.
bool ReadDeepEdges(const std::string* words[4], LONG cx, MpfrValue edges[4])
{
    mpfr_prec_t bits = 0;
    for (int k = 0; k < 4; ++k)
        bits = std::max(bits, LengthBits(*words[k]));
    for (int pass = 0; pass < 64; ++pass) {
        int64_t top = INT64_MIN / 8;  // the highest edge's top bit
        for (int k = 0; k < 4; ++k) {
            if (!ReadDeep(*words[k], bits, &edges[k]))
                return false;
            if (!mpfr_zero_p(edges[k].get()))
                top = std::max<int64_t>(top, mpfr_get_exp(edges[k].get()));
        }
        const int64_t rounding = top - bits;  // each edge within 2^rounding
        MpfrValue width(bits + 64), height(bits + 64);
        mpfr_sub(width.get(), edges[1].get(), edges[0].get(), MPFR_RNDN);
        mpfr_sub(height.get(), edges[3].get(), edges[2].get(), MPFR_RNDN);
        const auto apart = [&](const MpfrValue& d) {
            return mpfr_zero_p(d.get()) ? false : mpfr_get_exp(d.get()) > rounding + 2;
        };
        if (!apart(width) || !apart(height)) {
            // Not told apart at these bits: at more, unless even the
            // floor's quantum is coarser than the rounding already.
            if (rounding < DEEP_FLOOR_EXP - 64 - 80)
                return true;  // the place is refused for what they are
            bits *= 2;
            continue;
        }
        mpfr_div_si(width.get(), width.get(), cx, MPFR_RNDN);
        const int64_t quantum = DeepQuantumExp(FeFromMpfr(width.get()));
        // Past the floor the place is refused whatever its bits.
        if (rounding < quantum - 8 || quantum < DEEP_FLOOR_EXP - 64 - 80)
            return true;
        bits = static_cast<mpfr_prec_t>(top - (quantum - 8)) + 64;
    }
    return true;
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

// The line for a view of cx by cy (0 by 0: doubles only).
bool ParseFor(const std::string& text, LONG cx, LONG cy, Location* pst)
{
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string word; in >> word;)
        w.push_back(word);
    if (w.size() != 15 || w[0] != WORD_TAG || w[1] != "re" || w[4] != "im" || w[7] != "limit" || w[9] != "mode" ||
        w[11] != "seed" || w[13] != "change")
        return false;
    Location st{};
    const bool fDoubles = ReadDouble(w[2], &st.region.reLeft) && ReadDouble(w[3], &st.region.reRight) &&
                          ReadDouble(w[5], &st.region.imBottom) && ReadDouble(w[6], &st.region.imTop) &&
                          RegionIsSound(st.region);
    const Region& r = st.region;
    // Edges the doubles cannot hold apart, or whose pixels they do not
    // resolve at the view's size, are the view's place below them.
    const bool fDeep = cx >= 1 && cy >= 1 &&
                       (!fDoubles || !RegionIsShallow(r.reLeft, r.reRight, r.imBottom, r.imTop, cx, cy));
    if (!fDoubles && !fDeep)
        return false;
    // The settings as a view may hold them, from a file or a profile: any
    // 32-bit value (bits of the mode the program does not know are ignored
    // where it is used), so that every line a copy writes reads back.
    if (!ReadLong(w[8], INT32_MIN, INT32_MAX, &st.maxIter) || !ReadLong(w[10], INT32_MIN, INT32_MAX, &st.colorMode) ||
        !ReadLong(w[12], INT32_MIN, INT32_MAX, &st.seed) || !ReadLong(w[14], INT32_MIN, INT32_MAX, &st.colorChange))
        return false;
    if (fDeep) {
        const std::string* words[4] = {&w[2], &w[3], &w[5], &w[6]};
        MpfrValue e[4] = {MpfrValue(64), MpfrValue(64), MpfrValue(64), MpfrValue(64)};
        if (!ReadDeepEdges(words, cx, e))
            return false;
        const DeepPlaceRef place = DeepPlaceOfEdges(e[0].get(), e[1].get(), e[2].get(), e[3].get(), cx, cy);
        if (!place || PlaceIsPastDeepFloor(*place))
            return false;
        st.region = RegionOfPlace(*place);
        if (!PlaceIsShallow(*place))
            st.deep = place;
    }
    *pst = st;
    return true;
}

}  // namespace

std::string FormatLocation(const Location& st)
{
    std::string edges;
    if (st.deep) {
        const DeepEdges e = DeepPlaceEdges(*st.deep);
        const int64_t q = DeepQuantumExp(st.deep->spacing);
        edges = " re " + DeepText(e.reLeft.get(), q) + " " + DeepText(e.reRight.get(), q) + " im " +
                DeepText(e.imBottom.get(), q) + " " + DeepText(e.imTop.get(), q);
    } else {
        edges = " re " + DoubleText(st.region.reLeft) + " " + DoubleText(st.region.reRight) + " im " +
                DoubleText(st.region.imBottom) + " " + DoubleText(st.region.imTop);
    }
    return std::string(WORD_TAG) + edges + " limit " + std::to_string(st.maxIter) + " mode " +
           std::to_string(st.colorMode) + " seed " + std::to_string(st.seed) + " change " +
           std::to_string(st.colorChange);
}

bool ParseLocation(const std::string& text, Location* pst)
{
    return ParseFor(text, 0, 0, pst);
}

bool ParseLocationFor(const std::string& text, LONG cx, LONG cy, Location* pst)
{
    return ParseFor(text, cx, cy, pst);
}
