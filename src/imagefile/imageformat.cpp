/*
 * Translates a picture's parameters and sizes to and from the exact bytes stored on disk: BMP
 * headers, the trailer, the PNG chunk's data and the extended-attribute lists. All three carriers
 * hold the same 48-byte record, which PackSavedParams alone lays out and UnpackSavedParams alone
 * reads, so the two must change together. Bytes are placed one by one in little-endian order,
 * independent of the processor's order and alignment. The functions share no state and do no file
 * access; callers supply buffers of the declared lengths. Readers fill their outputs only when
 * they return LOAD_OK.
 */
#include "imageformat.h"

#include <bit>
#include <cstring>
#include <zlib.h>

namespace {

void Put16(BYTE* p, uint32_t v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

void Put32(BYTE* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

void Put64(BYTE* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

uint32_t Get16(const BYTE* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

uint32_t Get32(const BYTE* p)
{
    // Get16 returns an unsigned 32-bit value, so shifting the upper half by 16 cannot run into a
    // sign bit.
    return Get16(p) | Get16(p + 2) << 16;
}

uint64_t Get64(const BYTE* p)
{
    return static_cast<uint64_t>(Get32(p)) | static_cast<uint64_t>(Get32(p + 4)) << 32;
}

}  // namespace

ULONG ImageFileSize(LONG cx, LONG cy)
{
    if (cx <= 0 || cy <= 0)
        return 0;
    // Computed in 64 bits so that a large picture is detected instead of wrapping. For 5 by 2
    // pixels a row is 15 bytes padded to 16, which gives 54 + 2 * 16 = 86.
    const uint64_t cb = BMP_HEADER_LEN + static_cast<uint64_t>(cy) * FileRowBytes(cx);
    return cb > 0xFFFFFFFFu ? 0 : static_cast<ULONG>(cb);
}

ULONG SavedBmpSize(LONG cx, LONG cy, ULONG cbBlocks)
{
    const ULONG cbImage = ImageFileSize(cx, cy);
    const uint64_t cb = static_cast<uint64_t>(cbImage) + cbBlocks + BMP_TRAILER_LEN;
    // A picture size of 0 means "does not fit" and must stay 0, not become the size of blocks and
    // trailer alone. The 86-byte example without blocks gives 86 + 56 = 142.
    return cbImage == 0 || cb > 0xFFFFFFFFu ? 0 : static_cast<ULONG>(cb);
}

namespace {

ULONG Crc32(ULONG crc, const BYTE* pb, ULONG cb)
{
    return static_cast<ULONG>(crc32(crc, pb, cb));
}

}  // namespace

void BuildBmpTrailer(const SavedParams& params, BYTE trailer[BMP_TRAILER_LEN])
{
    std::memcpy(trailer, BMP_TRAILER_TAG, 4);
    PackSavedParams(params, trailer + 4);
    // The CRC covers the first 52 bytes, tag and record, and is stored at offset 52.
    Put32(trailer + 4 + PARAMS_VALUE_LEN, Crc32(0, trailer, 4 + PARAMS_VALUE_LEN));
}

bool IsBmpTrailer(const BYTE* pbTail, ULONG cbTail)
{
    // The length is compared first, so a shorter tail is never read as a tag.
    return cbTail == BMP_TRAILER_LEN && std::memcmp(pbTail, BMP_TRAILER_TAG, 4) == 0;
}

LONG ParamsFromTrailer(const BYTE* pbHead, ULONG cbHead, const BYTE* pbTail, ULONG cbTail, SavedParams* pParams)
{
    // With 30 bytes left of a trailer behind the rows, the tail is too short but the head still
    // shows the tag: damaged, not absent.
    if (!IsBmpTrailer(pbTail, cbTail))
        return cbHead == 4 && std::memcmp(pbHead, BMP_TRAILER_TAG, 4) == 0 ? LOAD_BAD_PARAMS : LOAD_NO_PARAMS;
    if (Get32(pbTail + 4 + PARAMS_VALUE_LEN) != Crc32(0, pbTail, 4 + PARAMS_VALUE_LEN))
        return LOAD_BAD_PARAMS;
    *pParams = UnpackSavedParams(pbTail + 4);
    return LOAD_OK;
}

LONG ParamsFromPngChunk(const BYTE* pbData, ULONG cbData, ULONG crcStored, SavedParams* pParams)
{
    if (cbData != PARAMS_VALUE_LEN)
        return LOAD_BAD_PARAMS;
    // The chunk's type starts the CRC and the data continue it, as if both lay in one buffer.
    ULONG crc = Crc32(0, reinterpret_cast<const BYTE*>(PNG_PARAMS_CHUNK), 4);
    if (Crc32(crc, pbData, cbData) != crcStored)
        return LOAD_BAD_PARAMS;
    *pParams = UnpackSavedParams(pbData);
    return LOAD_OK;
}

void PackSavedParams(const SavedParams& params, BYTE value[PARAMS_VALUE_LEN])
{
    // The doubles travel as their bit patterns, so they come back exactly, with no rounding
    // through text.
    Put64(value + 0, std::bit_cast<uint64_t>(params.region.reLeft));
    Put64(value + 8, std::bit_cast<uint64_t>(params.region.reRight));
    Put64(value + 16, std::bit_cast<uint64_t>(params.region.imTop));
    Put64(value + 24, std::bit_cast<uint64_t>(params.region.imBottom));
    Put32(value + 32, static_cast<uint32_t>(params.maxIter));
    Put32(value + 36, static_cast<uint32_t>(params.colorMode));
    Put32(value + 40, static_cast<uint32_t>(params.seed));
    Put32(value + 44, static_cast<uint32_t>(params.colorChange));
}

SavedParams UnpackSavedParams(const BYTE value[PARAMS_VALUE_LEN])
{
    SavedParams params;
    params.region.reLeft = std::bit_cast<double>(Get64(value + 0));
    params.region.reRight = std::bit_cast<double>(Get64(value + 8));
    params.region.imTop = std::bit_cast<double>(Get64(value + 16));
    params.region.imBottom = std::bit_cast<double>(Get64(value + 24));
    // The cast to signed restores negative numbers: -1 is stored as 0xFFFFFFFF and read back as
    // -1.
    params.maxIter = static_cast<LONG>(Get32(value + 32));
    params.colorMode = static_cast<LONG>(Get32(value + 36));
    params.seed = static_cast<LONG>(Get32(value + 40));
    params.colorChange = static_cast<LONG>(Get32(value + 44));
    return params;
}

void BuildCreateEaList(const SavedParams& params, BYTE list[CREATE_EA_LIST_LEN])
{
    std::memset(list, 0, CREATE_EA_LIST_LEN);
    Put32(list + 0, CREATE_EA_LIST_LEN);  // cbList
    Put32(list + 4, 0);                   // oNextEntryOffset: the only entry
    list[8] = 0;                          // fEA
    list[9] = PARAMS_EA_NAME_LEN;         // cbName
    Put16(list + 10, PARAMS_VALUE_LEN);   // cbValue
    // The name takes 20 bytes and its terminating zero one, so the value starts at 33 and ends at
    // 81; the last of the 82 bytes stays zero.
    std::memcpy(list + 12, PARAMS_EA_NAME, PARAMS_EA_NAME_LEN + 1);
    PackSavedParams(params, list + 12 + PARAMS_EA_NAME_LEN + 1);
}

void BuildQueryEaList(BYTE list[QUERY_EA_LIST_LEN])
{
    std::memset(list, 0, QUERY_EA_LIST_LEN);
    Put32(list + 0, QUERY_EA_LIST_LEN);
    Put32(list + 4, 0);
    list[8] = PARAMS_EA_NAME_LEN;
    std::memcpy(list + 9, PARAMS_EA_NAME, PARAMS_EA_NAME_LEN + 1);
}

void BuildAnswerEaList(BYTE list[ANSWER_EA_LIST_LEN])
{
    std::memset(list, 0, ANSWER_EA_LIST_LEN);
    Put32(list + 0, ANSWER_EA_LIST_LEN);
}

LONG ParamsFromAnswer(const BYTE list[ANSWER_EA_LIST_LEN], SavedParams* pParams)
{
    const ULONG cbName = list[9];
    const ULONG cbValue = Get16(list + 10);
    // The value's place follows from the name length in the answer: 12 + 20 + 1 = 33. The bound
    // below keeps the 48 bytes inside the list; a name length of 22 would end at 83 and is
    // refused.
    const ULONG offValue = 12 + cbName + 1;
    if (cbValue != PARAMS_VALUE_LEN || offValue + PARAMS_VALUE_LEN > ANSWER_EA_LIST_LEN)
        return LOAD_NO_PARAMS;
    *pParams = UnpackSavedParams(list + offValue);
    return LOAD_OK;
}

void BuildBmpHeader(LONG cx, LONG cy, BYTE header[BMP_HEADER_LEN], ULONG cbBlocks)
{
    std::memset(header, 0, BMP_HEADER_LEN);
    header[0] = 'B';
    header[1] = 'M';
    // CheckBmp compares this field with the file's real length to recognise a file cut short, so
    // it must count blocks and trailer too.
    Put32(header + 2, SavedBmpSize(cx, cy, cbBlocks));  // the whole file, trailer included
    Put32(header + 10, BMP_HEADER_LEN);  // rows follow the headers
    Put32(header + 14, 40);              // cbFix
    Put32(header + 18, static_cast<uint32_t>(cx));
    Put32(header + 22, static_cast<uint32_t>(cy));  // positive: bottom row first
    Put16(header + 26, 1);                           // planes
    Put16(header + 28, 24);                          // bits per pixel
}

LONG CheckInfoHeader(const BYTE store[HEADER_STORE_LEN], LONG* pcx, LONG* pcy)
{
    // The store begins at the information header, 14 bytes into the file, so these are the fields
    // BuildBmpHeader writes at 26 and 28.
    if (Get16(store + 12) != 1 || Get16(store + 14) != 24)
        return LOAD_NOT_RGB;
    const LONG cx = static_cast<LONG>(Get32(store + 4));
    const LONG cy = static_cast<LONG>(Get32(store + 8));
    // The signs are checked before the casts to unsigned, which would turn a negative side into a
    // huge one. Both sides can pass while the product fails: 16384 by 8192 is exactly the limit,
    // one more row is refused.
    if (cx <= 0 || cy <= 0 || cx > MAX_IMAGE_SIDE || cy > MAX_IMAGE_SIDE ||
        static_cast<uint64_t>(cx) * static_cast<uint64_t>(cy) > MAX_IMAGE_PIXELS)
        return LOAD_BAD_SIZE;
    *pcx = cx;
    *pcy = cy;
    return LOAD_OK;
}
