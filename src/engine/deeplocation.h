// The deep location as a block of a picture's record (imagefile's
// recordblocks.h carries it unread): enough to restore a DeepRegion
// exactly, beside the 48-byte record that holds its region rounded to
// doubles for every reader that knows no deeper place.
//
// Version 1, every number little-endian:
//   1 byte   version (1)
//   4 + 4    cx, cy: the whole picture's columns and rows (a tile's too)
//   8 + 8    the pixel spacing m * 2^e: m's IEEE double bits, e (int64)
//   4        the centre's precision in bits
//   twice    the centre's real part, then its imaginary part:
//            1 byte sign (0 or 1), 8 bytes k (int64), 4 bytes n, then n
//            bytes of z most significant first: the value (-1)^sign z 2^k,
//            z odd and its first byte not 0, or n = 0 and k = 0 for zero.
// The centre is binary, not decimal: a p-bit number is then p/8 bytes,
// exactly, where its exact decimal needs a digit for each bit below its
// point (about 6700 digits at 1e-2000 against 840 bytes).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/deepregion.h"

// The block's tag (a private, ancillary PNG chunk's name) and version.
constexpr char DEEP_LOCATION_TAG[4] = {'z', 'm', 'D', 'p'};
constexpr uint8_t DEEP_LOCATION_VERSION = 1;
// The most bits a centre may have: its block is then at most 65535 bytes,
// the most a record's block holds (a spacing down to about 2^-261808,
// 1e-78812).
constexpr uint32_t DEEP_LOCATION_MAX_BITS = 8 * 32736;

enum class DeepLocationRead {
    Ok,
    Truncated,       // the block ends inside a field
    UnknownVersion,  // a version this reader does not know
    BadSize,         // cx or cy below 1
    BadSpacing,      // not a positive normalised FloatExp of a sane exponent
    BadBits,         // a precision MPFR cannot take, or beyond the largest
    BadNumber,       // a centre that is not written the one way, or needs more bits than its precision
    TrailingBytes,   // bytes behind the imaginary part
};

// The block of a region whose centre has at most DEEP_LOCATION_MAX_BITS
// bits and is a number.
std::vector<uint8_t> EncodeDeepLocation(const DeepRegion& region);

// The region a block names, exactly; *pRegion is unchanged unless Ok.
DeepLocationRead DecodeDeepLocation(std::span<const uint8_t> block, DeepRegion* pRegion);

// The region's edges rounded to doubles, the 48-byte record's four values:
// the centre's pixel's column (row) less cx/2 (cy/2) columns (rows), and
// the one behind the last, each point centre + k * spacing rounded once.
struct RoundedEdges {
    double reLeft, reRight, imBottom, imTop;
};
RoundedEdges DeepRegionEdges(const DeepRegion& region);

// The deep region of a picture's file: the block's region when it decodes,
// rounds to the record's four doubles exactly and those doubles are deep
// (RegionIsShallow false), so that the path stays the one the record
// alone gives. False otherwise: the picture is the record's shallow one.
bool DeepRegionOfRecord(std::span<const uint8_t> block, double reLeft, double reRight, double imBottom, double imTop,
                        DeepRegion* pRegion);
