#include "blockfind.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace {

constexpr uint64_t MAX_FILE_POSITION = 0x7FFFFFFF;  // what a LONG file position reaches

bool ReadExactly(HFILE hf, void* pBuffer, ULONG cb)
{
    ULONG cbDone = 0;
    return DosRead(hf, pBuffer, cb, &cbDone) == NO_ERROR && cbDone == cb;
}

bool ReadAt(HFILE hf, uint64_t at, void* pBuffer, ULONG cb)
{
    return at <= MAX_FILE_POSITION && DosSetFilePtr(hf, static_cast<LONG>(at), FILE_BEGIN, nullptr) == NO_ERROR &&
           ReadExactly(hf, pBuffer, cb);
}

ULONG Get32(const BYTE* p, bool fBigEndian)
{
    ULONG v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<ULONG>(p[fBigEndian ? 3 - i : i]) << (8 * i);
    return v;
}

// Whether the tag is asked for and not found yet.
bool Wanted(const BlockSearch& search, const BYTE* pbTag)
{
    RecordTag tag;
    std::memcpy(tag.data(), pbTag, 4);
    return std::find(search.wanted.begin(), search.wanted.end(), tag) != search.wanted.end() &&
           std::none_of(search.found.begin(), search.found.end(), [&](const FoundBlock& b) { return b.tag == tag; });
}

// The block whose head (8 bytes) was read at `at`, its data and CRC behind
// it: kept when the CRC (of the head and the data in a BMP, of the name and
// the data in a PNG) is right.
void TakeBlock(HFILE hf, const BYTE head[8], ULONG cbData, uint64_t at, bool fPng, BlockSearch* pSearch)
{
    const BYTE* pbTag = fPng ? head + 4 : head;
    if (cbData > RECORD_BLOCK_MAX || !Wanted(*pSearch, pbTag))
        return;
    std::vector<BYTE> data(cbData + 4);
    if (!ReadAt(hf, at + 8, data.data(), cbData + 4))
        return;
    const ULONG crc = fPng ? static_cast<ULONG>(crc32(crc32(0, pbTag, 4), data.data(), cbData))
                           : static_cast<ULONG>(crc32(crc32(0, head, 8), data.data(), cbData));
    if (crc != Get32(data.data() + cbData, fPng))
        return;
    data.resize(cbData);
    FoundBlock block;
    std::memcpy(block.tag.data(), pbTag, 4);
    block.data = std::move(data);
    pSearch->found.push_back(std::move(block));
}

}  // namespace

void FindBlockAttributes(HFILE hf, BlockSearch* pSearch)
{
    for (const RecordTag& tag : pSearch->wanted) {
        const RecordBlock named{{tag[0], tag[1], tag[2], tag[3]}, nullptr, 0};
        const std::string name = RecordBlockEaName(named);
        // The query: one GEA2 entry naming the attribute.
        std::vector<BYTE> query(4 + 5 + name.size() + 1, 0);
        query[0] = static_cast<BYTE>(query.size());
        query[8] = static_cast<BYTE>(name.size());
        std::memcpy(query.data() + 9, name.c_str(), name.size() + 1);
        // The answer: its FEA2 entry with room for the largest value.
        std::vector<BYTE> answer(4 + 8 + name.size() + 1 + RECORD_BLOCK_MAX + 4, 0);
        const auto cbAnswer = static_cast<ULONG>(answer.size());
        for (int i = 0; i < 4; ++i)
            answer[i] = static_cast<BYTE>(cbAnswer >> (8 * i));
        EAOP2 eaop{reinterpret_cast<GEA2LIST*>(query.data()), reinterpret_cast<FEA2LIST*>(answer.data()), 0};
        if (DosQueryFileInfo(hf, FIL_QUERYEASFROMLIST, &eaop, sizeof eaop) != NO_ERROR)
            continue;
        const ULONG cbValue = answer[10] | static_cast<ULONG>(answer[11]) << 8;
        if (cbValue == 0 || answer[9] != name.size() || !Wanted(*pSearch, reinterpret_cast<const BYTE*>(tag.data())))
            continue;  // absent: an attribute of no bytes is none
        const BYTE* pbValue = answer.data() + 12 + name.size() + 1;
        pSearch->found.push_back(FoundBlock{tag, std::vector<BYTE>(pbValue, pbValue + cbValue)});
    }
}

void FindBmpBlocks(HFILE hf, uint64_t at, uint64_t end, BlockSearch* pSearch)
{
    while (end - at >= 12 && end <= MAX_FILE_POSITION) {
        BYTE head[8];
        if (!ReadAt(hf, at, head, sizeof head))
            return;
        const ULONG cbData = Get32(head + 4, false);
        if (cbData > end - at - 12)
            return;
        TakeBlock(hf, head, cbData, at, false, pSearch);
        at += 12 + uint64_t{cbData};
    }
}

void FindPngBlocks(HFILE hf, uint64_t cbFile, BlockSearch* pSearch)
{
    uint64_t at = 8;  // behind the signature
    while (at + 12 <= cbFile && at <= MAX_FILE_POSITION) {
        BYTE head[8];
        if (!ReadAt(hf, at, head, sizeof head) || std::memcmp(head + 4, "IEND", 4) == 0)
            return;
        const ULONG cbData = Get32(head, true);
        if (cbData > cbFile - at - 12)
            return;
        TakeBlock(hf, head, cbData, at, true, pSearch);
        at += 12 + uint64_t{cbData};
    }
}
