#include <cstring>

#include "imagefile.h"

namespace {

constexpr ULONG LOAD_OPEN_FLAGS = OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
constexpr ULONG LOAD_OPEN_MODE = OPEN_FLAGS_SEQUENTIAL | OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY;

bool ReadExactly(HFILE hf, void* pBuffer, ULONG cb)
{
    ULONG cbDone = 0;
    return DosRead(hf, pBuffer, cb, &cbDone) == NO_ERROR && cbDone == cb;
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

LONG CheckFile(HFILE hf, ImageReader* pReader)
{
    LONG rc = QueryParams(hf, &pReader->params);
    if (rc != LOAD_OK)
        return rc;

    BYTE signature[2] = {0, 0};
    ReadExactly(hf, signature, 2);  // a shorter file keeps the zeros: no "BM"
    if (signature[0] != 'B' || signature[1] != 'M')
        return LOAD_NOT_BMP;
    BYTE fileHeaderRest[12];
    if (!ReadExactly(hf, fileHeaderRest, sizeof fileHeaderRest))
        return LOAD_TRUNCATED;  // size and row offset are not interpreted

    BYTE store[HEADER_STORE_LEN] = {};
    if (!ReadExactly(hf, store, 4))
        return LOAD_TRUNCATED;
    const ULONG cbFix = static_cast<ULONG>(store[0]) | static_cast<ULONG>(store[1]) << 8 |
                        static_cast<ULONG>(store[2]) << 16 | static_cast<ULONG>(store[3]) << 24;
    if (cbFix < MIN_INFO_HEADER_LEN || cbFix > HEADER_STORE_LEN)
        return LOAD_BAD_HEADER;
    if (!ReadExactly(hf, store + 4, cbFix - 4))
        return LOAD_TRUNCATED;

    rc = CheckInfoHeader(store, &pReader->cx, &pReader->cy);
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
    return LOAD_OK;
}

}  // namespace

LONG OpenImageFile(PCSZ pszName, ImageReader* pReader)
{
    std::memset(pReader, 0, sizeof *pReader);
    HFILE hf;
    ULONG ulAction;
    if (DosOpen(pszName, &hf, &ulAction, 0, FILE_NORMAL, LOAD_OPEN_FLAGS, LOAD_OPEN_MODE, nullptr) != NO_ERROR)
        return LOAD_CANT_OPEN;
    const LONG rc = CheckFile(hf, pReader);
    if (rc != LOAD_OK) {
        DosClose(hf);
        std::memset(pReader, 0, sizeof *pReader);
        return rc;
    }
    pReader->hf = hf;
    return LOAD_OK;
}

BOOL ReadImageRow(ImageReader* pReader, BYTE* pbRow)
{
    return ReadExactly(pReader->hf, pbRow, FileRowBytes(pReader->cx)) ? TRUE : FALSE;
}

void CloseImageFile(ImageReader* pReader)
{
    if (pReader->hf != 0)
        DosClose(pReader->hf);
    pReader->hf = 0;
}
