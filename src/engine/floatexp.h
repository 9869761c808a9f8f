// A number with a double's 53-bit mantissa and an exponent far wider than
// a double's: the differences from the reference orbit below about 1e-270,
// where a double would lose its bits to underflow.
//
// The value is m * 2^e with 1 <= |m| < 2 (or m = 0, e = FLOATEXP_ZERO_EXP).
// Every operation below is the exact result rounded once, to nearest with
// ties to even, to 53 bits: the same as a double's where a double holds
// the operands and the result, without its range. The exponent is kept by
// bit operations on the mantissa, never by frexp or ldexp; exponents stay
// below 2^60 in size (a picture deeper than that cannot be described).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

struct FloatExp {
    double m;
    int64_t e;
};

// Zero's exponent lies so far below every other that a sum with zero, a
// product with zero and a comparison with zero need no case of their own.
constexpr int64_t FLOATEXP_ZERO_EXP = INT64_MIN / 4;

namespace floatexp_detail {

constexpr uint64_t EXP_MASK = uint64_t{0x7ff} << 52;
constexpr uint64_t EXP_ONE = uint64_t{1023} << 52;

// 2^d for -1022 <= d <= 1023, and 0 for any d below: built from its bits.
inline double Pow2(int64_t d)
{
    const int64_t biased = d < -1022 ? 0 : d + 1023;
    return std::bit_cast<double>(static_cast<uint64_t>(biased) << 52);
}

}  // namespace floatexp_detail

// m * 2^e for a finite m that is 0 or a normal double (not subnormal).
inline FloatExp FeNormalise(double m, int64_t e)
{
    using namespace floatexp_detail;
    const auto bits = std::bit_cast<uint64_t>(m);
    const auto biased = static_cast<int64_t>((bits & EXP_MASK) >> 52);
    if (biased == 0)
        return FloatExp{m, FLOATEXP_ZERO_EXP};
    return FloatExp{std::bit_cast<double>((bits & ~EXP_MASK) | EXP_ONE), e + biased - 1023};
}

// Any finite double, subnormals included, exactly.
inline FloatExp FeFromDouble(double x)
{
    if (x != 0 && std::fabs(x) < std::numeric_limits<double>::min())
        return FeNormalise(x * 0x1p64, -64);  // a subnormal: made normal, exactly
    return FeNormalise(x, 0);
}

// Rounded to nearest: below the doubles' range to a subnormal or 0, above
// it to an infinity.
inline double FeToDouble(FloatExp a)
{
    if (a.e >= -1022 && a.e <= 1023)
        return a.m * floatexp_detail::Pow2(a.e);  // exact
    if (a.e > 1023)
        return std::copysign(std::numeric_limits<double>::infinity(), a.m);
    // A subnormal or zero: the one rounding is the library's, correct.
    return std::ldexp(a.m, static_cast<int>(a.e < -1100 ? -1100 : a.e));
}

inline FloatExp operator-(FloatExp a)
{
    return FloatExp{-a.m, a.e};
}

inline FloatExp operator+(FloatExp a, FloatExp b)
{
    // b's mantissa scaled to a's exponent, the larger, is exact while the
    // shift is at most 1022; beyond it b is far below half of a's last
    // bit and leaves a's rounding as it is.
    if (a.e < b.e) {
        const FloatExp t = a;
        a = b;
        b = t;
    }
    return FeNormalise(a.m + b.m * floatexp_detail::Pow2(b.e - a.e), a.e);
}

inline FloatExp operator-(FloatExp a, FloatExp b)
{
    return a + -b;
}

inline FloatExp operator*(FloatExp a, FloatExp b)
{
    return FeNormalise(a.m * b.m, a.e + b.e);
}

// a * 2^k, exactly.
inline FloatExp FeTimesPow2(FloatExp a, int64_t k)
{
    return a.m == 0 ? a : FloatExp{a.m, a.e + k};
}

// The order of two values of any sign.
inline bool operator<(FloatExp a, FloatExp b)
{
    const int sa = (a.m > 0) - (a.m < 0);
    const int sb = (b.m > 0) - (b.m < 0);
    if (sa != sb)
        return sa < sb;
    if (sa == 0)
        return false;
    if (a.e != b.e)
        return (a.e < b.e) == (sa > 0);
    return a.m < b.m;
}

// The order of two values known not to be negative (the squares of sizes
// that the orbit's tests compare): zero's exponent puts it below all.
inline bool FeLessNonNegative(FloatExp a, FloatExp b)
{
    return a.e < b.e || (a.e == b.e && a.m < b.m);
}

// For code written once for double and FloatExp.
inline bool LessNonNegative(double a, double b)
{
    return a < b;
}
inline bool LessNonNegative(FloatExp a, FloatExp b)
{
    return FeLessNonNegative(a, b);
}
