#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imagefile.h"

namespace {

// The rows of a bitmap saved straight from its presentation space go out
// in writes of about this size: a few large writes, through a buffer that
// stays in the processor's cache between the copy and the write (a 4 MB
// one doubled their time at 4K), instead of a copy of the whole picture.
constexpr size_t SAVE_BAND_BYTES = size_t{1} << 20;

bool WriteAll(HFILE hf, const BYTE* pb, ULONG cb)
{
    ULONG cbDone = 0;
    return DosWrite(hf, pb, cb, &cbDone) == NO_ERROR && cbDone == cb;
}

}  // namespace

BOOL CopyImageRows(HPS hpsMem, LONG cx, LONG cy, ImageRows* pRows)
{
    *pRows = ImageRows{nullptr, cx, cy};
    if (SavedBmpSize(cx, cy) == 0)
        return FALSE;
    const size_t cbRows = static_cast<size_t>(cy) * FileRowBytes(cx);
    BYTE* pb = static_cast<BYTE*>(std::calloc(cbRows, 1));  // the padding bytes are 0
    if (!pb)
        return FALSE;
    // One transfer under the presentation space's lock: a resize or a
    // preview that the window makes meanwhile comes wholly before or after.
    const BITMAPINFO2 bmi = Row24Info(cx);
    if (GpiQueryBitmapBits(hpsMem, 0, cy, pb, &bmi) != cy) {
        std::free(pb);
        return FALSE;
    }
    pRows->pbRows = pb;
    return TRUE;
}

void FreeImageRows(ImageRows* pRows)
{
    std::free(pRows->pbRows);
    pRows->pbRows = nullptr;
}

namespace {

// Creates the hidden file beside pszBeside with its attributes (the
// parameters', and the blocks' if any) and its final size.
BOOL CreatePendingImage(PCSZ pszBeside, LONG cx, LONG cy, const SavedParams& params, std::span<const RecordBlock> blocks,
                        ULONG cbBlocks, HiddenFile* pFile)
{
    std::memset(pFile, 0, sizeof *pFile);
    const ULONG cbFile = SavedBmpSize(cx, cy, cbBlocks);
    if (cbFile == 0 || !AreRecordBlocksValid(blocks))
        return FALSE;
    return CreateHiddenPicture(pszBeside, cbFile, params, blocks, pFile);
}

}  // namespace

BOOL BeginBitmapSave(PCSZ pszName, LONG cx, LONG cy, const SavedParams& params, BitmapSave* pSave,
                     std::span<const RecordBlock> blocks)
{
    *pSave = BitmapSave{};
    pSave->blocks = BmpRecordBlocks(blocks);
    if (!CreatePendingImage(pszName, cx, cy, params, blocks, static_cast<ULONG>(pSave->blocks.size()), &pSave->file))
        return FALSE;
    const size_t cbRow = FileRowBytes(cx);
    pSave->cx = cx;
    pSave->cy = cy;
    pSave->params = params;
    pSave->cBandRows = static_cast<LONG>(std::clamp<size_t>(SAVE_BAND_BYTES / cbRow, 1, static_cast<size_t>(cy)));
    // The rows sit at the same place in the buffer in every band, so the
    // padding bytes that no transfer writes stay 0.
    pSave->buffer.reset(new (std::nothrow)
                            BYTE[BMP_HEADER_LEN + pSave->cBandRows * cbRow + pSave->blocks.size() + BMP_TRAILER_LEN]());
    if (!pSave->buffer) {
        CloseHiddenFile(&pSave->file);
        return FALSE;
    }
    BuildBmpHeader(cx, cy, pSave->buffer.get(), static_cast<ULONG>(pSave->blocks.size()));
    return TRUE;
}

BOOL SaveBitmapRows(BitmapSave* pSave, HPS hpsMem, LONG yEnd)
{
    if (pSave->fFailed || !pSave->buffer)
        return FALSE;
    const size_t cbRow = FileRowBytes(pSave->cx);
    BYTE* const pbRows = pSave->buffer.get() + BMP_HEADER_LEN;
    const BITMAPINFO2 bmi = Row24Info(pSave->cx);
    yEnd = std::min(yEnd, pSave->cy);
    // Whole bands only, but for the last one.
    while (pSave->yDone < yEnd && (yEnd - pSave->yDone >= pSave->cBandRows || yEnd == pSave->cy)) {
        const LONG y = pSave->yDone;
        const LONG cRows = std::min(pSave->cBandRows, pSave->cy - y);
        if (GpiQueryBitmapBits(hpsMem, y, cRows, pbRows, &bmi) != cRows) {
            pSave->fFailed = true;  // the bitmap has fewer rows than the picture
            return FALSE;
        }
        const BYTE* pbFrom = y == 0 ? pSave->buffer.get() : pbRows;
        BYTE* pbEnd = pbRows + cRows * cbRow;
        if (y + cRows == pSave->cy) {
            if (!pSave->blocks.empty())
                std::memcpy(pbEnd, pSave->blocks.data(), pSave->blocks.size());
            pbEnd += pSave->blocks.size();
            BuildBmpTrailer(pSave->params, pbEnd);
            pbEnd += BMP_TRAILER_LEN;
        }
        if (!WriteAll(pSave->file.hf, pbFrom, static_cast<ULONG>(pbEnd - pbFrom))) {
            pSave->fFailed = true;
            return FALSE;
        }
        pSave->yDone = y + cRows;
    }
    return TRUE;
}

SaveOutcome EndBitmapSave(BitmapSave* pSave, PCSZ pszName, Replace replace)
{
    SaveOutcome outcome = SaveOutcome::Failed;
    if (pSave->file.hf != 0 && !pSave->fFailed && pSave->yDone == pSave->cy)
        outcome = PublishHiddenFile(&pSave->file, pszName, replace);
    // A picture that is not whole is no picture.
    if (!CloseHiddenFile(&pSave->file))
        outcome = SaveOutcome::Failed;
    pSave->buffer.reset();
    return outcome;
}

BOOL WritePendingImage(PCSZ pszDir, const ImageRows& rows, const SavedParams& params, HiddenFile* pFile,
                       std::span<const RecordBlock> blocks)
{
    if (!rows.pbRows) {
        std::memset(pFile, 0, sizeof *pFile);
        return FALSE;
    }
    const std::vector<BYTE> blockBytes = BmpRecordBlocks(blocks);
    const ULONG cbBlocks = static_cast<ULONG>(blockBytes.size());
    if (!CreatePendingImage(pszDir, rows.cx, rows.cy, params, blocks, cbBlocks, pFile))
        return FALSE;
    const ULONG cbFile = SavedBmpSize(rows.cx, rows.cy, cbBlocks);
    BYTE header[BMP_HEADER_LEN];
    BuildBmpHeader(rows.cx, rows.cy, header, cbBlocks);
    BYTE trailer[BMP_TRAILER_LEN];
    BuildBmpTrailer(params, trailer);
    if (!WriteAll(pFile->hf, header, BMP_HEADER_LEN) ||
        !WriteAll(pFile->hf, rows.pbRows, cbFile - BMP_HEADER_LEN - cbBlocks - BMP_TRAILER_LEN) ||
        (cbBlocks != 0 && !WriteAll(pFile->hf, blockBytes.data(), cbBlocks)) ||
        !WriteAll(pFile->hf, trailer, BMP_TRAILER_LEN)) {
        CloseHiddenFile(pFile);  // a picture that is not whole is no picture
        return FALSE;
    }
    return TRUE;
}

SaveOutcome SaveImageAs(PCSZ pszName, HPS hpsMem, LONG cx, LONG cy, const SavedParams& params, Replace replace,
                        std::span<const RecordBlock> blocks)
{
    BitmapSave save;
    if (!BeginBitmapSave(pszName, cx, cy, params, &save, blocks))
        return SaveOutcome::Failed;
    SaveBitmapRows(&save, hpsMem, cy);
    return EndBitmapSave(&save, pszName, replace);
}
