// Small crafted picture files for the reader's checks.
#pragma once

#include <cstring>
#include <string>
#include <zlib.h>

#include "imagefile/imageformat.h"

struct CraftedBmp {
    LONG cx = 3;
    LONG cy = 2;
    ULONG cbFix = 40;
    USHORT planes = 1;
    USHORT bits = 24;
    ULONG offBits = 54;      // the offset field; the reader ignores it
    long rowsToWrite = -1;   // -1: all cy rows
    std::string signature = "BM";
    std::string after;       // bytes behind the last row written
    // The file-size field: -1 for the headers and rows, as a plain BMP has
    // it; -2 for the whole file, `after` included, as the program writes it.
    long sizeField = -1;
};

inline void PutLE(std::string& s, size_t at, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i));
}

// Pixel (x, y) has the bytes (x, y, 0x33); padding bytes are 0xEE so that
// a reader that shows them would be caught.
inline std::string CraftBmp(const CraftedBmp& c)
{
    std::string s(14 + c.cbFix, '\0');
    s.replace(0, 2, c.signature.substr(0, 2));
    PutLE(s, 2, 14 + c.cbFix + static_cast<uint64_t>(c.cy > 0 ? c.cy : 0) * FileRowBytes(c.cx), 4);
    PutLE(s, 10, c.offBits, 4);
    if (c.cbFix >= 4)
        PutLE(s, 14, c.cbFix, 4);
    if (c.cbFix >= 16) {
        PutLE(s, 18, static_cast<uint32_t>(c.cx), 4);
        PutLE(s, 22, static_cast<uint32_t>(c.cy), 4);
        PutLE(s, 26, c.planes, 2);
        PutLE(s, 28, c.bits, 2);
    }
    const long rows = c.rowsToWrite >= 0 ? c.rowsToWrite : c.cy;
    for (long y = 0; y < rows; ++y) {
        std::string row(FileRowBytes(c.cx), '\xEE');
        for (LONG x = 0; x < c.cx; ++x) {
            row[3 * x] = static_cast<char>(x);
            row[3 * x + 1] = static_cast<char>(y);
            row[3 * x + 2] = 0x33;
        }
        s += row;
    }
    s += c.after;
    if (c.sizeField == -2)
        PutLE(s, 2, s.size(), 4);
    else if (c.sizeField >= 0)
        PutLE(s, 2, static_cast<uint64_t>(c.sizeField), 4);
    return s;
}

inline std::string ParamsValue(const SavedParams& p)
{
    BYTE value[PARAMS_VALUE_LEN];
    PackSavedParams(p, value);
    return std::string(reinterpret_cast<const char*>(value), PARAMS_VALUE_LEN);
}

// The trailer a written BMP ends with.
inline std::string TrailerBytes(const SavedParams& p)
{
    BYTE trailer[BMP_TRAILER_LEN];
    BuildBmpTrailer(p, trailer);
    return std::string(reinterpret_cast<const char*>(trailer), BMP_TRAILER_LEN);
}

// A block of a later version's record, as it lies between the last row and
// the trailer: tag, length (little-endian), data, and the CRC-32 of them.
inline std::string RecordBlockBytes(const std::string& tag, const std::string& data)
{
    std::string s = tag.substr(0, 4) + std::string(4, '\0') + data + std::string(4, '\0');
    PutLE(s, 4, data.size(), 4);
    PutLE(s, 8 + data.size(), crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(8 + data.size())), 4);
    return s;
}

inline const SavedParams SAMPLE_PARAMS{-0.75, -0.25, 0.3, -0.1, 1000, 3, 7, 15};
