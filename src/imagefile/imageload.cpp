#include <algorithm>
#include <cstring>
#include <new>

#include "blockfind.h"
#include "imagefile.h"
#include "pngload.h"

namespace {

constexpr ULONG LOAD_OPEN_FLAGS = OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
constexpr ULONG LOAD_OPEN_MODE = OPEN_FLAGS_SEQUENTIAL | OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY;

bool ReadExactly(HFILE hf, void* pBuffer, ULONG cb)
{
    ULONG cbDone = 0;
    return DosRead(hf, pBuffer, cb, &cbDone) == NO_ERROR && cbDone == cb;
}

ULONG Get32LE(const BYTE* p)
{
    return static_cast<ULONG>(p[0]) | static_cast<ULONG>(p[1]) << 8 | static_cast<ULONG>(p[2]) << 16 |
           static_cast<ULONG>(p[3]) << 24;
}

LONG QueryParams(HFILE hf, SavedParams* pParams)
{
    BYTE query[QUERY_EA_LIST_LEN];
    BYTE answer[ANSWER_EA_LIST_LEN];
    BuildQueryEaList(query);
    BuildAnswerEaList(answer);
    EAOP2 eaop{reinterpret_cast<GEA2LIST*>(query), reinterpret_cast<FEA2LIST*>(answer), 0};
    if (DosQueryFileInfo(hf, FIL_QUERYEASFROMLIST, &eaop, sizeof eaop) != NO_ERROR)
        return LOAD_NO_PARAMS;
    return ParamsFromAnswer(answer, pParams);
}

static_assert(14 + HEADER_STORE_LEN + 3 * MAX_IMAGE_PIXELS + 3 * uint64_t{MAX_IMAGE_SIDE} < 0x7FFFFFFF,
              "the rows of every picture the reader takes end where a LONG file position reaches");

// The BMP's signature is read; the rest of its headers, its length and its
// trailer are checked here. Without the attribute (fParams false) the
// parameters come from the trailer, which only a whole file can have.
LONG CheckBmp(HFILE hf, bool fParams, ImageReader* pReader, BlockSearch* pSearch)
{
    BYTE fileHeaderRest[12];
    if (!ReadExactly(hf, fileHeaderRest, sizeof fileHeaderRest))
        return LOAD_TRUNCATED;  // size and row offset are not interpreted

    BYTE store[HEADER_STORE_LEN] = {};
    if (!ReadExactly(hf, store, 4))
        return LOAD_TRUNCATED;
    const ULONG cbFix = Get32LE(store);
    if (cbFix < MIN_INFO_HEADER_LEN || cbFix > HEADER_STORE_LEN)
        return LOAD_BAD_HEADER;
    if (!ReadExactly(hf, store + 4, cbFix - 4))
        return LOAD_TRUNCATED;

    LONG rc = CheckInfoHeader(store, &pReader->cx, &pReader->cy);
    if (rc != LOAD_OK)
        return rc;

    FILESTATUS3 fs;
    if (DosQueryFileInfo(hf, FIL_STANDARD, &fs, sizeof fs) != NO_ERROR)
        return LOAD_CANT_OPEN;
    const uint64_t cbNeeded = 14 + static_cast<uint64_t>(cbFix) +
                              static_cast<uint64_t>(pReader->cy) * FileRowBytes(pReader->cx);
    if (fs.cbFile < cbNeeded)
        return LOAD_TRUNCATED;
    pReader->cbFix = cbFix;

    // What follows the rows: a later version's blocks, then the trailer
    // as the file's last bytes. The first bytes tell today's trailer cut
    // short; the blocks between are skipped unread.
    const uint64_t cbBehind = fs.cbFile - cbNeeded;
    BYTE head[4] = {};
    BYTE tail[BMP_TRAILER_LEN] = {};
    const ULONG cbHead = static_cast<ULONG>(std::min<uint64_t>(cbBehind, sizeof head));
    const ULONG cbTail = static_cast<ULONG>(std::min<uint64_t>(cbBehind, sizeof tail));
    // The rows of a picture the reader takes end below 2 GB; the tail is
    // found from the end, however long the file.
    if (DosSetFilePtr(hf, static_cast<LONG>(cbNeeded), FILE_BEGIN, nullptr) != NO_ERROR ||
        !ReadExactly(hf, head, cbHead) ||
        DosSetFilePtr(hf, -static_cast<LONG>(cbTail), FILE_END, nullptr) != NO_ERROR || !ReadExactly(hf, tail, cbTail))
        return fParams ? LOAD_CANT_OPEN : LOAD_NO_PARAMS;
    // A file whose size field counts a trailer that is not there, or not
    // whole (a killed writer's reserved bytes read as zeros), is damaged,
    // whatever its attribute says.
    const ULONG cbAnnounced = Get32LE(fileHeaderRest);
    if (cbAnnounced >= cbNeeded + BMP_TRAILER_LEN &&
        (fs.cbFile < cbAnnounced || !IsBmpTrailer(tail, cbTail)))
        return LOAD_DAMAGED;
    if (!fParams) {
        rc = ParamsFromTrailer(head, cbHead, tail, cbTail, &pReader->params);
        if (rc != LOAD_OK)
            return rc;
    }
    if (IsBmpTrailer(tail, cbTail))
        FindBmpBlocks(hf, cbNeeded, fs.cbFile - BMP_TRAILER_LEN, pSearch);
    return DosSetFilePtr(hf, static_cast<LONG>(14 + cbFix), FILE_BEGIN, nullptr) == NO_ERROR ? LOAD_OK
                                                                                            : LOAD_CANT_OPEN;
}

LONG CheckFile(HFILE hf, ImageReader* pReader, BlockSearch* pSearch)
{
    // The attribute first, as the program has always read it; a file that
    // lacks it may carry the parameters itself.
    const LONG rcAttribute = QueryParams(hf, &pReader->params);
    const bool fParams = rcAttribute == LOAD_OK;
    FindBlockAttributes(hf, pSearch);

    BYTE signature[sizeof PNG_SIGNATURE] = {};
    ReadExactly(hf, signature, 2);  // a shorter file keeps the zeros: no "BM"
    if (signature[0] == 'B' && signature[1] == 'M') {
        const LONG rc = CheckBmp(hf, fParams, pReader, pSearch);
        // Without the attribute a BMP that cannot show its trailer is one
        // without parameters, as it has always been, unless it is ours and
        // damaged.
        return fParams || rc == LOAD_OK || rc == LOAD_BAD_PARAMS || rc == LOAD_DAMAGED ? rc : LOAD_NO_PARAMS;
    }
    if (signature[0] == PNG_SIGNATURE[0] && signature[1] == PNG_SIGNATURE[1] &&
        ReadExactly(hf, signature + 2, sizeof signature - 2) &&
        std::memcmp(signature, PNG_SIGNATURE, sizeof signature) == 0)
        return CheckPngFile(hf, fParams, pReader, pSearch);
    return fParams ? LOAD_NOT_BMP : rcAttribute;
}

}  // namespace

LONG OpenImageFile(PCSZ pszName, ImageReader* pReader, std::span<const RecordTag> wanted)
{
    *pReader = ImageReader{};
    HFILE hf;
    ULONG ulAction;
    if (DosOpen(pszName, &hf, &ulAction, 0, FILE_NORMAL, LOAD_OPEN_FLAGS, LOAD_OPEN_MODE, nullptr) != NO_ERROR)
        return LOAD_CANT_OPEN;
    BlockSearch search{wanted, {}};
    LONG rc = CheckFile(hf, pReader, &search);
    if (rc == LOAD_OK && !search.found.empty()) {
        pReader->pBlocks = new (std::nothrow) std::vector<FoundBlock>(std::move(search.found));
        if (!pReader->pBlocks)
            rc = LOAD_BAD_SIZE;
    }
    if (rc != LOAD_OK) {
        FreePngSource(pReader->pPng);
        DosClose(hf);
        *pReader = ImageReader{};
        return rc;
    }
    pReader->hf = hf;
    return LOAD_OK;
}

BOOL ReadImageRow(ImageReader* pReader, BYTE* pbRow)
{
    if (pReader->pPng)
        return ReadPngRow(pReader->pPng, pbRow);
    return ReadExactly(pReader->hf, pbRow, FileRowBytes(pReader->cx)) ? TRUE : FALSE;
}

const FoundBlock* FindImageBlock(const ImageReader& reader, RecordTag tag)
{
    if (!reader.pBlocks)
        return nullptr;
    for (const FoundBlock& block : *reader.pBlocks)
        if (block.tag == tag)
            return &block;
    return nullptr;
}

void CloseImageFile(ImageReader* pReader)
{
    delete pReader->pBlocks;
    pReader->pBlocks = nullptr;
    FreePngSource(pReader->pPng);
    pReader->pPng = nullptr;
    if (pReader->hf != 0)
        DosClose(pReader->hf);
    pReader->hf = 0;
}
