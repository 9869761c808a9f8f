/*
 * Turns a deep region into a block of bytes and back, and tells whether a stored block still
 * belongs to the record around it. The encoder appends fields in a fixed order through Put and
 * PutNumber, and the decoder reads them in that same order through one Cursor, so the two must
 * change together. Decoding takes a number only in the one form the encoder writes. The record
 * check decodes the block, works out the picture's edges anew and compares them with the record's
 * doubles.
 */
#include "engine/deeplocation.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <gmp.h>

namespace {

// The spacing's exponent lies within this of zero: far beyond the deepest
// centre the block can hold, far within what the arithmetic on it takes.
constexpr int64_t MAX_SPACING_EXP = int64_t{1} << 24;
// A centre's k lies within this of zero for the same reason.
constexpr int64_t MAX_NUMBER_EXP = int64_t{1} << 32;

// Low byte first, whatever the machine: 0x0102 with cb = 4 appends 02 01 00 00. cb may be at most
// 8, or the shift would reach the width of v.
void Put(std::vector<uint8_t>* pOut, uint64_t v, int cb)
{
    for (int i = 0; i < cb; ++i)
        pOut->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An integer in GMP's keeping for the length of one call.
class Mpz {
public:
    Mpz() { mpz_init(m_z); }
    // A copy would share the limbs, and both destructors would free them.
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    ~Mpz() { mpz_clear(m_z); }
    mpz_ptr get() { return m_z; }

private:
    mpz_t m_z;
};

// Writes sign, exponent k, byte count and the digits of z, high byte first, for x = ±z * 2^k. x
// must be finite. For 12 the digits are the single byte 3 and k is 2.
void PutNumber(std::vector<uint8_t>* pOut, mpfr_srcptr x)
{
    Put(pOut, mpfr_signbit(x) ? 1 : 0, 1);
    if (mpfr_zero_p(x)) {
        Put(pOut, 0, 8);
        Put(pOut, 0, 4);
        return;
    }
    Mpz z;
    mpfr_exp_t k = mpfr_get_z_2exp(z.get(), x);
    mpz_abs(z.get(), z.get());
    // The one way to write it: z odd.
    const mp_bitcnt_t zeros = mpz_scan1(z.get(), 0);
    // Drops only zero bits, so the value stays exact. At 53 bits, 12 arrives as 3 * 2^51 with k =
    // -49; 51 zeros go and k becomes 2.
    mpz_tdiv_q_2exp(z.get(), z.get(), zeros);
    k += static_cast<mpfr_exp_t>(zeros);
    const size_t n = (mpz_sizeinbase(z.get(), 2) + 7) / 8;
    Put(pOut, static_cast<uint64_t>(static_cast<int64_t>(k)), 8);
    Put(pOut, n, 4);
    const size_t at = pOut->size();
    pOut->resize(at + n);
    size_t written = 0;
    mpz_export(pOut->data() + at, &written, 1, 1, 1, 0, z.get());
}

// Reads the block front to back; every read past its end fails.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    bool Get(uint64_t* pv, size_t cb)
    {
        // m_at never passes the size, so this difference can't wrap, as m_at + cb could. A failed
        // read moves nothing.
        if (m_bytes.size() - m_at < cb)
            return false;
        *pv = 0;
        for (size_t i = 0; i < cb; ++i)
            *pv |= static_cast<uint64_t>(m_bytes[m_at + i]) << (8 * i);
        m_at += cb;
        return true;
    }
    // The span points into the caller's block and lives no longer than it.
    bool Take(size_t cb, std::span<const uint8_t>* pSpan)
    {
        if (m_bytes.size() - m_at < cb)
            return false;
        *pSpan = m_bytes.subspan(m_at, cb);
        m_at += cb;
        return true;
    }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_at = 0;
};

// The precision of x must be set beforehand, as it limits the digits accepted. After a failure x
// may already have changed.
DeepLocationRead GetNumber(Cursor* pCursor, mpfr_ptr x)
{
    uint64_t sign = 0, k = 0, n = 0;
    std::span<const uint8_t> digits;
    if (!pCursor->Get(&sign, 1) || !pCursor->Get(&k, 8) || !pCursor->Get(&n, 4) || !pCursor->Take(n, &digits))
        return DeepLocationRead::Truncated;
    const auto exp = static_cast<int64_t>(k);
    if (sign > 1)
        return DeepLocationRead::BadNumber;
    // Zero has no digits and must have exponent 0; its sign is kept, so -0 comes back as -0. The
    // tests below need at least one digit.
    if (n == 0) {
        if (exp != 0)
            return DeepLocationRead::BadNumber;
        mpfr_set_zero(x, sign ? -1 : 1);
        return DeepLocationRead::Ok;
    }
    // Refuses a leading zero byte and an even z: 12 * 2^0 fails, since 3 * 2^2 is its form.
    if (digits.front() == 0 || (digits.back() & 1) == 0 || exp < -MAX_NUMBER_EXP || exp > MAX_NUMBER_EXP)
        return DeepLocationRead::BadNumber;
    Mpz z;
    mpz_import(z.get(), digits.size(), 1, 1, 1, 0, digits.data());
    if (mpz_sizeinbase(z.get(), 2) > static_cast<size_t>(mpfr_get_prec(x)))
        return DeepLocationRead::BadNumber;  // would be rounded
    // Exact, unless the exponent lies beyond MPFR's range.
    if (mpfr_set_z_2exp(x, z.get(), static_cast<mpfr_exp_t>(exp), MPFR_RNDN) != 0 || !mpfr_number_p(x) ||
        mpfr_zero_p(x))
        return DeepLocationRead::BadNumber;
    if (sign)
        mpfr_neg(x, x, MPFR_RNDN);
    return DeepLocationRead::Ok;
}

double EdgeDouble(mpfr_srcptr centre, FloatExp spacing, int32_t k)
{
    return DeepPointDouble(centre, FeFromDouble(static_cast<double>(k)) * spacing);
}

}  // namespace

// Only re's bit count is stored and the decoder gives it to both parts, so im's digits must fit in
// it too.
std::vector<uint8_t> EncodeDeepLocation(const DeepRegion& region)
{
    std::vector<uint8_t> out;
    Put(&out, DEEP_LOCATION_VERSION, 1);
    Put(&out, static_cast<uint32_t>(region.cx), 4);
    Put(&out, static_cast<uint32_t>(region.cy), 4);
    Put(&out, std::bit_cast<uint64_t>(region.spacing.m), 8);
    Put(&out, static_cast<uint64_t>(region.spacing.e), 8);
    Put(&out, static_cast<uint64_t>(region.re.Bits()), 4);
    PutNumber(&out, region.re.get());
    PutNumber(&out, region.im.get());
    return out;
}

// Leaves *pRegion untouched unless the whole block passes.
DeepLocationRead DecodeDeepLocation(std::span<const uint8_t> block, DeepRegion* pRegion)
{
    Cursor cursor(block);
    uint64_t version = 0, cx = 0, cy = 0, m = 0, e = 0, bits = 0;
    if (!cursor.Get(&version, 1))
        return DeepLocationRead::Truncated;
    if (version != DEEP_LOCATION_VERSION)
        return DeepLocationRead::UnknownVersion;
    if (!cursor.Get(&cx, 4) || !cursor.Get(&cy, 4) || !cursor.Get(&m, 8) || !cursor.Get(&e, 8) ||
        !cursor.Get(&bits, 4))
        return DeepLocationRead::Truncated;
    const auto cols = static_cast<int32_t>(static_cast<uint32_t>(cx));
    const auto rows = static_cast<int32_t>(static_cast<uint32_t>(cy));
    if (cols < 1 || rows < 1)
        return DeepLocationRead::BadSize;
    const FloatExp spacing{std::bit_cast<double>(m), static_cast<int64_t>(e)};
    // Stated as a negation so that a NaN mantissa fails too.
    if (!(spacing.m >= 1.0 && spacing.m < 2.0) || spacing.e < -MAX_SPACING_EXP || spacing.e > MAX_SPACING_EXP)
        return DeepLocationRead::BadSpacing;
    // Checked before the numbers are made, since their precision sets how much memory they take.
    if (bits < MPFR_PREC_MIN || bits > DEEP_LOCATION_MAX_BITS)
        return DeepLocationRead::BadBits;
    MpfrValue re(static_cast<mpfr_prec_t>(bits)), im(static_cast<mpfr_prec_t>(bits));
    for (mpfr_ptr x : {re.get(), im.get()})
        if (const DeepLocationRead rc = GetNumber(&cursor, x); rc != DeepLocationRead::Ok)
            return rc;
    if (!cursor.AtEnd())
        return DeepLocationRead::TrailingBytes;
    pRegion->re = re;
    pRegion->im = im;
    pRegion->spacing = spacing;
    pRegion->cx = cols;
    pRegion->cy = rows;
    return DeepLocationRead::Ok;
}

// The halves add up to the full size for odd counts too: cx = 5 gives -2 and 3, cx = 4 gives -2
// and 2.
RoundedEdges DeepRegionEdges(const DeepRegion& region)
{
    const int32_t cx = region.cx, cy = region.cy;
    return RoundedEdges{EdgeDouble(region.re.get(), region.spacing, -(cx / 2)),
                        EdgeDouble(region.re.get(), region.spacing, cx - cx / 2),
                        EdgeDouble(region.im.get(), region.spacing, -(cy / 2)),
                        EdgeDouble(region.im.get(), region.spacing, cy - cy / 2)};
}

bool DeepRegionOfRecord(std::span<const uint8_t> block, double reLeft, double reRight, double imBottom, double imTop,
                        DeepRegion* pRegion)
{
    DeepRegion region;
    if (DecodeDeepLocation(block, &region) != DeepLocationRead::Ok)
        return false;
    const RoundedEdges edges = DeepRegionEdges(region);
    // Bit for bit: a record that another program rewrote, however little,
    // is that program's region.
    const auto same = [](double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); };
    // Comparing bits tells -0 from 0. A region that is shallow by its edges and size is refused
    // even when they match.
    if (!same(edges.reLeft, reLeft) || !same(edges.reRight, reRight) || !same(edges.imBottom, imBottom) ||
        !same(edges.imTop, imTop) || RegionIsShallow(reLeft, reRight, imBottom, imTop, region.cx, region.cy))
        return false;
    *pRegion = region;
    return true;
}
