// The deep location's block: regions at every depth restored exactly,
// broken blocks refused with their reason, and the rule that a block
// counts only where it rounds to the file's record of doubles.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/deeplocation.h"

namespace {

// A decimal of `digits` digits after "0.", from a fixed sequence.
std::string Digits(const char* pszLead, int digits, uint32_t seed)
{
    // The lead is kept as it stands and the digits are appended to it, so a lead such as "-0.7436"
    // adds its own decimals to the count asked for.
    std::string s = pszLead;
    for (int i = 0; i < digits; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same digits on every
        // platform. The digit comes from the top byte because the low bits of such a generator
        // repeat after short periods: the lowest one merely alternates.
        seed = seed * 1664525u + 1013904223u;
        s += static_cast<char>('0' + (seed >> 24) % 10);
    }
    return s;
}

// The region of a picture cx wide and 10^-depth across, as zentolo-render
// reads --width: the spacing the one rounding of width / cx.
DeepRegion RegionAt(const std::string& re, const std::string& im, int depth, int32_t cx, int32_t cy)
{
    // The width carries 256 bits so that its own rounding from decimal lies far below the 53 bits
    // of the spacing. At depth 20 and 640 columns the spacing comes to 1e-20 / 640 = 1.5625e-23.
    MpfrValue width(256), spacing(53);
    mpfr_set_str(width.get(), ("1e-" + std::to_string(depth)).c_str(), 10, MPFR_RNDN);
    mpfr_div_si(spacing.get(), width.get(), cx, MPFR_RNDN);
    DeepRegion region;
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and so compiles only
    // in functions returning void.
    EXPECT_TRUE(SetDeepRegion(&region, re.c_str(), im.c_str(), FeFromMpfr(spacing.get()), cx, cy)) << depth;
    return region;
}

// Two regions are the same here only if precision, value, sign and picture size all agree, a
// stricter test than numeric equality.
void ExpectSameRegion(const DeepRegion& a, const DeepRegion& b, const std::string& what)
{
    // mpfr_equal_p compares values alone, so a centre restored at another precision would pass it.
    // The precisions are therefore compared on their own.
    EXPECT_EQ(a.re.Bits(), b.re.Bits()) << what;
    EXPECT_EQ(a.im.Bits(), b.im.Bits()) << what;
    // MPFR holds +0 and -0 equal, so the sign bit is compared too; without it the "-0" centre
    // could lose its sign unnoticed.
    EXPECT_TRUE(mpfr_equal_p(a.re.get(), b.re.get()) && mpfr_signbit(a.re.get()) == mpfr_signbit(b.re.get())) << what;
    EXPECT_TRUE(mpfr_equal_p(a.im.get(), b.im.get()) && mpfr_signbit(a.im.get()) == mpfr_signbit(b.im.get())) << what;
    EXPECT_EQ(std::bit_cast<uint64_t>(a.spacing.m), std::bit_cast<uint64_t>(b.spacing.m)) << what;
    EXPECT_EQ(a.spacing.e, b.spacing.e) << what;
    EXPECT_EQ(a.cx, b.cx) << what;
    EXPECT_EQ(a.cy, b.cy) << what;
}

TEST(DeepLocation, EveryDepthComesBackExactly)
{
    // Depths are the powers of ten of the width. The long centres carry digits beyond their depth,
    // the short ones need few bits of a high precision, and zeros have no leading bit at all.
    struct {
        int depth;
        std::string re, im;
    } const table[] = {
        {20, Digits("-0.7436438870371587047", 20, 1), Digits("0.1318259042053119704", 20, 2)},
        {300, Digits("-1.", 320, 3), Digits("-0.0", 320, 4)},
        {1000, Digits("0.2", 1020, 5), Digits("0.5", 1020, 6)},
        {2000, Digits("-1.7", 2030, 7), Digits("0.0000", 2030, 8)},
        {2000, "-2", "0"},   // short centres: few bytes
        {1000, "0", "-0"},   // a zero of either sign
        {300, "1.5", "-0.25"},
    };
    for (const auto& c : table) {
        const std::string what = "1e-" + std::to_string(c.depth) + " at " + c.re.substr(0, 12) + "," + c.im.substr(0, 12);
        const DeepRegion region = RegionAt(c.re, c.im, c.depth, 640, 480);
        const std::vector<uint8_t> block = EncodeDeepLocation(region);
        // Two numbers of at most their bits, and 29 + 2 * 13 bytes besides.
        EXPECT_LE(block.size(), 55 + 2 * ((region.re.Bits() + 7) / 8)) << what;
        DeepRegion back;
        // Fatal, because the comparisons below mean nothing if the decoder left the region
        // unfilled.
        ASSERT_EQ(DecodeDeepLocation(block, &back), DeepLocationRead::Ok) << what;
        ExpectSameRegion(back, region, what);
        EXPECT_EQ(EncodeDeepLocation(back), block) << what << ": one way to write a region";
    }
}

// Offsets in the block of a centre with n bytes of real part.
constexpr size_t AT_CX = 1, AT_CY = 5, AT_M = 9, AT_E = 17, AT_BITS = 25, AT_RE = 29;

// Overwrites cb bytes at an offset, lowest byte first, as the block stores its integers. The
// vector does not grow, so at + cb must lie within it, and cb may be at most 8, the width of v.
void Set(std::vector<uint8_t>* p, size_t at, uint64_t v, int cb)
{
    for (int i = 0; i < cb; ++i)
        (*p)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The deepest centre a block takes, every bit of it set: the block stays
// within a record block's 65535 bytes, and one bit more is refused.
TEST(DeepLocation, TheLargestCentreFitsABlock)
{
    DeepRegion region;
    region.re = MpfrValue(DEEP_LOCATION_MAX_BITS);
    region.im = MpfrValue(DEEP_LOCATION_MAX_BITS);
    for (mpfr_ptr x : {region.re.get(), region.im.get()}) {
        // With p bits the next number below 1 is 1 - 2^-p; for p = 3 that is 0.111 in binary,
        // 0.875. The negation after it is exact, as source and target are the same variable.
        mpfr_set_ui(x, 1, MPFR_RNDN);
        mpfr_nextbelow(x);  // 1 - 2^-bits: every bit 1
        mpfr_neg(x, x, MPFR_RNDN);
    }
    // The centre's last bit is worth 2^-bits, so this spacing leaves 80 binary places of the
    // centre below one pixel.
    region.spacing = FloatExp{1.0, -static_cast<int64_t>(DEEP_LOCATION_MAX_BITS) + 80};
    region.cx = 1920;
    region.cy = 1080;
    std::vector<uint8_t> block = EncodeDeepLocation(region);
    EXPECT_LE(block.size(), 0xFFFFu);
    DeepRegion back;
    ASSERT_EQ(DecodeDeepLocation(block, &back), DeepLocationRead::Ok);
    ExpectSameRegion(back, region, "the largest");
    // Only the field of the precision changes; the numbers behind it still fit, so the refusal
    // comes from the limit itself.
    Set(&block, AT_BITS, DEEP_LOCATION_MAX_BITS + 1, 4);
    EXPECT_EQ(DecodeDeepLocation(block, &back), DeepLocationRead::BadBits);
}

TEST(DeepLocation, BrokenBlocksAreRefusedWithTheirReason)
{
    const DeepRegion region = RegionAt(Digits("-0.7", 40, 9), Digits("0.1", 40, 10), 30, 64, 48);
    const std::vector<uint8_t> good = EncodeDeepLocation(region);
    // A number is a sign byte, eight bytes of exponent, four of length, then its magnitude, so the
    // length starts 9 bytes in. Its two low bytes suffice for a centre of some 40 digits.
    const size_t cbRe = good[AT_RE + 9] | static_cast<size_t>(good[AT_RE + 10]) << 8;
    const size_t atIm = AT_RE + 13 + cbRe;
    // The edit that lowers the precision to 16 bits is an error only if the real part needs more
    // than two bytes.
    ASSERT_GT(cbRe, 2u);
    // Proves that the offsets describe the block to its last byte, since the edits write through
    // them blindly.
    ASSERT_EQ(good.size(), atIm + 13 + (good[atIm + 9] | static_cast<size_t>(good[atIm + 10]) << 8));

    using Edit = void (*)(std::vector<uint8_t>*, size_t, size_t);
    // An edit receives the block, the length of the real part's magnitude and the offset of the
    // imaginary part, which is also one past the real part's last byte.
    struct {
        const char* what;
        Edit edit;
        DeepLocationRead expected;
    } const table[] = {
        {"version 0", [](auto* b, size_t, size_t) { (*b)[0] = 0; }, DeepLocationRead::UnknownVersion},
        {"version 2", [](auto* b, size_t, size_t) { (*b)[0] = 2; }, DeepLocationRead::UnknownVersion},
        {"no columns", [](auto* b, size_t, size_t) { Set(b, AT_CX, 0, 4); }, DeepLocationRead::BadSize},
        {"negative rows", [](auto* b, size_t, size_t) { Set(b, AT_CY, 0xFFFFFFFF, 4); }, DeepLocationRead::BadSize},
        {"spacing 0", [](auto* b, size_t, size_t) { Set(b, AT_M, 0, 8); }, DeepLocationRead::BadSpacing},
        {"spacing negative",
         [](auto* b, size_t, size_t) { Set(b, AT_M, std::bit_cast<uint64_t>(-1.5), 8); }, DeepLocationRead::BadSpacing},
        {"mantissa 2",
         [](auto* b, size_t, size_t) { Set(b, AT_M, std::bit_cast<uint64_t>(2.0), 8); }, DeepLocationRead::BadSpacing},
        {"mantissa 0.75",
         [](auto* b, size_t, size_t) { Set(b, AT_M, std::bit_cast<uint64_t>(0.75), 8); }, DeepLocationRead::BadSpacing},
        {"mantissa NaN",
         [](auto* b, size_t, size_t) { Set(b, AT_M, std::bit_cast<uint64_t>(std::nan("")), 8); }, DeepLocationRead::BadSpacing},
        {"spacing 2^-(2^40)",
         [](auto* b, size_t, size_t) { Set(b, AT_E, static_cast<uint64_t>(-(int64_t{1} << 40)), 8); },
         DeepLocationRead::BadSpacing},
        {"no bits", [](auto* b, size_t, size_t) { Set(b, AT_BITS, 0, 4); }, DeepLocationRead::BadBits},
        {"bits beyond the largest",
         [](auto* b, size_t, size_t) { Set(b, AT_BITS, DEEP_LOCATION_MAX_BITS + 1, 4); }, DeepLocationRead::BadBits},
        {"bits 2^32 - 1", [](auto* b, size_t, size_t) { Set(b, AT_BITS, 0xFFFFFFFF, 4); }, DeepLocationRead::BadBits},
        {"fewer bits than the real part has",
         [](auto* b, size_t, size_t) { Set(b, AT_BITS, 16, 4); }, DeepLocationRead::BadNumber},
        {"sign 2", [](auto* b, size_t, size_t) { (*b)[AT_RE] = 2; }, DeepLocationRead::BadNumber},
        {"real part even",
         [](auto* b, size_t, size_t at) { (*b)[at - 1] ^= 1; }, DeepLocationRead::BadNumber},
        {"real part led by a zero byte",
         [](auto* b, size_t cb, size_t) {
             // Magnitudes run from the highest byte down, so a zero in front leaves the value
             // alone. It must still be refused, or one region could be written in two ways.
             b->insert(b->begin() + AT_RE + 13, 0);
             // The length grows with the inserted byte, so the imaginary part is still found where
             // it now starts and the zero byte is the only thing wrong.
             Set(b, AT_RE + 9, cb + 1, 4);
         },
         DeepLocationRead::BadNumber},
        {"real part longer than the block",
         [](auto* b, size_t, size_t) { Set(b, AT_RE + 9, 0xFFFFFFFF, 4); }, DeepLocationRead::Truncated},
        {"real part beyond MPFR's exponents",
         [](auto* b, size_t, size_t) { Set(b, AT_RE + 1, int64_t{1} << 31, 8); }, DeepLocationRead::BadNumber},
        {"real part 2^(2^40)",
         [](auto* b, size_t, size_t) { Set(b, AT_RE + 1, int64_t{1} << 40, 8); }, DeepLocationRead::BadNumber},
        {"a zero with an exponent",
         [](auto* b, size_t, size_t at) {
             // An empty magnitude stands for zero. The bytes go first and the length follows; both
             // fields lie before the erased range, so their offsets hold.
             b->erase(b->begin() + AT_RE + 13, b->begin() + static_cast<std::ptrdiff_t>(at));
             Set(b, AT_RE + 9, 0, 4);
             Set(b, AT_RE + 1, 5, 8);
         },
         DeepLocationRead::BadNumber},
        {"a byte behind", [](auto* b, size_t, size_t) { b->push_back(0); }, DeepLocationRead::TrailingBytes},
    };
    // The 7 is a mark no block here carries (the good one has 64 columns), so a decoder that
    // writes its output before it has checked everything is caught.
    DeepRegion untouched;
    untouched.cx = 7;
    for (const auto& c : table) {
        // Each row starts from a fresh copy, so edits never add up.
        std::vector<uint8_t> block = good;
        c.edit(&block, cbRe, atIm);
        DeepRegion out = untouched;
        EXPECT_EQ(DecodeDeepLocation(block, &out), c.expected) << c.what;
        EXPECT_EQ(out.cx, 7) << c.what << ": the region stays as it was";
    }
    // Cut short anywhere.
    for (size_t cb = 0; cb < good.size(); ++cb) {
        DeepRegion out = untouched;
        // Covers the empty block as well: a prefix of a good block is reported as cut short, not
        // as some other fault.
        EXPECT_EQ(DecodeDeepLocation(std::span(good.data(), cb), &out), DeepLocationRead::Truncated) << cb << " bytes";
        EXPECT_EQ(out.cx, 7) << cb << " bytes";
    }
}

// A block is accepted when it decodes, its edges round to the record's four doubles, and the
// picture is too fine for doubles. Each refusal below breaks one of these and keeps the others.
TEST(DeepRegionOfRecord, OnlyABlockThatRoundsToADeepRecordCounts)
{
    const DeepRegion region = RegionAt(Digits("-1.4798157761324732607", 60, 11), Digits("-0.000639", 60, 12), 40, 48, 32);
    const std::vector<uint8_t> block = EncodeDeepLocation(region);
    const RoundedEdges edges = DeepRegionEdges(region);
    DeepRegion back;
    ASSERT_TRUE(DeepRegionOfRecord(block, edges.reLeft, edges.reRight, edges.imBottom, edges.imTop, &back));
    ExpectSameRegion(back, region, "the record's own block");

    // Any edge one double off: a record another program changed.
    for (int edge = 0; edge < 4; ++edge) {
        double e[4] = {edges.reLeft, edges.reRight, edges.imBottom, edges.imTop};
        // Near -1.48 neighbouring doubles lie 2^-52, about 2.2e-16, apart, while the whole picture
        // is 1e-40 across; even the smallest change to an edge moves it far outside the region.
        e[edge] = std::nextafter(e[edge], INFINITY);
        DeepRegion out;
        out.cx = 7;
        EXPECT_FALSE(DeepRegionOfRecord(block, e[0], e[1], e[2], e[3], &out)) << "edge " << edge;
        EXPECT_EQ(out.cx, 7);
    }
    // A region that rounds exactly but that doubles resolve: today's path.
    DeepRegion shallow;
    // The spacing is 2^-6, so 192 columns span 3 and the left edge is -0.5 - 1.5 = -2, exact in
    // doubles. The refusal thus cannot come from edges that fail to match.
    ASSERT_TRUE(SetDeepRegion(&shallow, "-0.5", "0", FloatExp{1.0, -6}, 192, 144));
    const RoundedEdges wide = DeepRegionEdges(shallow);
    ASSERT_EQ(wide.reLeft, -0.5 - 1.5);
    DeepRegion out;
    EXPECT_FALSE(DeepRegionOfRecord(EncodeDeepLocation(shallow), wide.reLeft, wide.reRight, wide.imBottom, wide.imTop,
                                    &out));
    // A damaged block beside a right record.
    std::vector<uint8_t> broken = block;
    // One byte less makes the block truncated while the edges stay right, so only the decoding can
    // refuse it.
    broken.pop_back();
    EXPECT_FALSE(DeepRegionOfRecord(broken, edges.reLeft, edges.reRight, edges.imBottom, edges.imTop, &out));
}

}  // namespace
