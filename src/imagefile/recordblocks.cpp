/*
 * Encodes record blocks in two forms: a run of bytes for a BMP file, and entries chained behind
 * the parameters' own in the attribute list a file is created with. Neither encoder checks its
 * blocks; the validity test is a separate call. The hidden picture is created with the attribute
 * form.
 */
#include "recordblocks.h"

#include <cstring>
#include <zlib.h>

namespace {

bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}

bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

void Put32(BYTE* p, ULONG v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

// An FEA2 entry's length: its head, its name and a zero, its value.
ULONG EntryBytes(size_t cchName, ULONG cbValue)
{
    return static_cast<ULONG>(8 + cchName + 1 + cbValue);
}

ULONG Align4(ULONG cb)
{
    return (cb + 3) & ~3u;
}

}  // namespace

// The letter cases make the tag a private, ancillary PNG chunk name, and the parameters' own tag
// is refused. Null data passes only with length 0.
bool IsRecordBlockValid(const RecordBlock& b)
{
    const char* t = b.tag;
    return IsLower(t[0]) && IsLower(t[1]) && IsUpper(t[2]) && (IsLower(t[3]) || IsUpper(t[3])) &&
           std::memcmp(t, PNG_PARAMS_CHUNK, 4) != 0 && b.cbData <= RECORD_BLOCK_MAX && (b.pbData || b.cbData == 0);
}

bool AreRecordBlocksValid(std::span<const RecordBlock> blocks)
{
    for (const RecordBlock& b : blocks)
        if (!IsRecordBlockValid(b))
            return false;
    return true;
}

std::vector<BYTE> BmpRecordBlocks(std::span<const RecordBlock> blocks)
{
    std::vector<BYTE> out;
    for (const RecordBlock& b : blocks) {
        const size_t at = out.size();
        out.resize(at + 12 + b.cbData);
        BYTE* p = out.data() + at;
        std::memcpy(p, b.tag, 4);
        Put32(p + 4, b.cbData);
        if (b.cbData != 0)
            std::memcpy(p + 8, b.pbData, b.cbData);
        // The checksum covers tag, length and data, where a PNG chunk's leaves out the length.
        // With 5 data bytes it lies at offset 13 and the block takes 17.
        Put32(p + 8 + b.cbData, static_cast<ULONG>(crc32(0, p, 8 + b.cbData)));
    }
    return out;
}

std::string RecordBlockEaName(const RecordBlock& b)
{
    return std::string(RECORD_BLOCK_EA_PREFIX) + std::string(b.tag, 4);
}

std::vector<BYTE> BuildCreateEaListWith(const SavedParams& params, std::span<const RecordBlock> blocks)
{
    std::vector<BYTE> list(CREATE_EA_LIST_LEN);
    BuildCreateEaList(params, list.data());
    if (blocks.empty())
        return list;
    // Each entry begins on 4 bytes, as the file system lays lists out.
    ULONG offEntry = 4;
    ULONG cbEntry = EntryBytes(PARAMS_EA_NAME_LEN, PARAMS_VALUE_LEN);
    for (const RecordBlock& b : blocks) {
        const std::string name = RecordBlockEaName(b);
        const ULONG offNext = offEntry + Align4(cbEntry);
        // The link counts from its own entry: one of 30 bytes at offset 4 is padded to 32, so the
        // next begins at 36 and the link is 32.
        Put32(list.data() + offEntry, offNext - offEntry);
        cbEntry = EntryBytes(name.size(), b.cbData);
        list.resize(offNext);  // the padding of the entry before: zeros
        list.resize(offNext + cbEntry);
        BYTE* e = list.data() + offNext;
        // 0 marks the last entry; a further block overwrites it with a link.
        Put32(e, 0);
        e[4] = 0;  // fEA
        e[5] = static_cast<BYTE>(name.size());
        e[6] = static_cast<BYTE>(b.cbData);
        e[7] = static_cast<BYTE>(b.cbData >> 8);
        std::memcpy(e + 8, name.c_str(), name.size() + 1);
        if (b.cbData != 0)
            std::memcpy(e + 8 + name.size() + 1, b.pbData, b.cbData);
        offEntry = offNext;
    }
    // The total is known only now, with the last entry in place.
    Put32(list.data(), static_cast<ULONG>(list.size()));
    return list;
}

BOOL CreateHiddenPicture(PCSZ pszBeside, ULONG cbFile, const SavedParams& params, std::span<const RecordBlock> blocks,
                         HiddenFile* pFile)
{
    std::vector<BYTE> eaList = BuildCreateEaListWith(params, blocks);
    if (CreateHiddenFile(pszBeside, cbFile, reinterpret_cast<FEA2LIST*>(eaList.data()), pFile))
        return TRUE;
    if (blocks.empty())
        return FALSE;
    // Any failure of the first try leads here, so TRUE doesn't prove that the attributes hold the
    // blocks.
    eaList = BuildCreateEaListWith(params, {});
    return CreateHiddenFile(pszBeside, cbFile, reinterpret_cast<FEA2LIST*>(eaList.data()), pFile);
}
