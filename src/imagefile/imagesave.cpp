#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

#include "imagefile.h"

namespace {

constexpr ULONG SAVE_OPEN_FLAGS = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS;
constexpr ULONG SAVE_OPEN_MODE = OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_WRITEONLY;
constexpr int TEMP_NAME_TRIES = 100;
// The rows of a bitmap saved straight from its presentation space go out
// in writes of about this size: a few large writes, through a buffer that
// stays in the processor's cache between the copy and the write (a 4 MB
// one doubled their time at 4K), instead of a copy of the whole picture.
constexpr size_t SAVE_BAND_BYTES = size_t{1} << 20;

std::atomic<unsigned> g_nTemp{0};  // makes the temporary names of one process differ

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

// Creates the hidden file in pszDir with the parameter attribute and its
// final size.
BOOL CreatePendingImage(PCSZ pszDir, LONG cx, LONG cy, const SavedParams& params, PendingImage* pImage)
{
    std::memset(pImage, 0, sizeof *pImage);
    const ULONG cbFile = SavedBmpSize(cx, cy);
    if (cbFile == 0)
        return FALSE;
    BYTE eaList[CREATE_EA_LIST_LEN];
    BuildCreateEaList(params, eaList);
    EAOP2 eaop{nullptr, reinterpret_cast<FEA2LIST*>(eaList), 0};
    APIRET rc = ERROR_OPEN_FAILED;
    // Hidden, and no picture by its name: what a killed program leaves is
    // never taken for one.
    for (int i = 0; i < TEMP_NAME_TRIES && rc == ERROR_OPEN_FAILED; ++i) {
        const int cch = std::snprintf(pImage->szTemp, sizeof pImage->szTemp, "%s.zentolo-%d-%u.part", pszDir,
                                      static_cast<int>(getpid()), g_nTemp.fetch_add(1));
        if (cch < 0 || static_cast<size_t>(cch) >= sizeof pImage->szTemp)
            return FALSE;
        ULONG ulAction;
        rc = DosOpen(pImage->szTemp, &pImage->hf, &ulAction, cbFile, FILE_NORMAL, SAVE_OPEN_FLAGS, SAVE_OPEN_MODE,
                     &eaop);
    }
    if (rc != NO_ERROR) {
        pImage->hf = 0;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

BOOL BeginBitmapSave(PCSZ pszName, LONG cx, LONG cy, const SavedParams& params, BitmapSave* pSave)
{
    *pSave = BitmapSave{};
    const char* pszSlash = std::strrchr(pszName, '/');
    const std::string dir = pszSlash ? std::string(pszName, pszSlash + 1) : std::string();
    if (!CreatePendingImage(dir.c_str(), cx, cy, params, &pSave->image))
        return FALSE;
    const size_t cbRow = FileRowBytes(cx);
    pSave->cx = cx;
    pSave->cy = cy;
    pSave->params = params;
    pSave->cBandRows = static_cast<LONG>(std::clamp<size_t>(SAVE_BAND_BYTES / cbRow, 1, static_cast<size_t>(cy)));
    // The rows sit at the same place in the buffer in every band, so the
    // padding bytes that no transfer writes stay 0.
    pSave->buffer.reset(new (std::nothrow) BYTE[BMP_HEADER_LEN + pSave->cBandRows * cbRow + BMP_TRAILER_LEN]());
    if (!pSave->buffer) {
        ClosePendingImage(&pSave->image);
        return FALSE;
    }
    BuildBmpHeader(cx, cy, pSave->buffer.get());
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
            BuildBmpTrailer(pSave->params, pbEnd);
            pbEnd += BMP_TRAILER_LEN;
        }
        if (!WriteAll(pSave->image.hf, pbFrom, static_cast<ULONG>(pbEnd - pbFrom))) {
            pSave->fFailed = true;
            return FALSE;
        }
        pSave->yDone = y + cRows;
    }
    return TRUE;
}

SaveOutcome EndBitmapSave(BitmapSave* pSave, PCSZ pszName)
{
    SaveOutcome outcome = SaveOutcome::Failed;
    if (pSave->image.hf != 0 && !pSave->fFailed && pSave->yDone == pSave->cy)
        outcome = NamePendingImage(&pSave->image, pszName);
    ClosePendingImage(&pSave->image);  // a picture that is not whole is no picture
    pSave->buffer.reset();
    return outcome;
}

BOOL WritePendingImage(PCSZ pszDir, const ImageRows& rows, const SavedParams& params, PendingImage* pImage)
{
    if (!rows.pbRows) {
        std::memset(pImage, 0, sizeof *pImage);
        return FALSE;
    }
    if (!CreatePendingImage(pszDir, rows.cx, rows.cy, params, pImage))
        return FALSE;
    const ULONG cbFile = SavedBmpSize(rows.cx, rows.cy);
    BYTE header[BMP_HEADER_LEN];
    BuildBmpHeader(rows.cx, rows.cy, header);
    BYTE trailer[BMP_TRAILER_LEN];
    BuildBmpTrailer(params, trailer);
    if (!WriteAll(pImage->hf, header, BMP_HEADER_LEN) ||
        !WriteAll(pImage->hf, rows.pbRows, cbFile - BMP_HEADER_LEN - BMP_TRAILER_LEN) ||
        !WriteAll(pImage->hf, trailer, BMP_TRAILER_LEN)) {
        ClosePendingImage(pImage);  // a picture that is not whole is no picture
        return FALSE;
    }
    return TRUE;
}

SaveOutcome NamePendingImage(PendingImage* pImage, PCSZ pszName)
{
    const APIRET rc = DosMove(pImage->szTemp, pszName);
    if (rc == ERROR_ALREADY_EXISTS)
        return SaveOutcome::NameTaken;
    if (rc != NO_ERROR)
        return SaveOutcome::Failed;
    pImage->fNamed = true;
    std::snprintf(pImage->szName, sizeof pImage->szName, "%s", pszName);
    return SaveOutcome::Saved;
}

SaveOutcome NamePendingImageNumbered(PendingImage* pImage, PCSZ pszPattern, int nFirst)
{
    // A number taken meanwhile is passed over, never replaced; the last
    // number is tried too, and the count never runs past it.
    for (int n = nFirst;; ++n) {
        char szName[sizeof pImage->szTemp];
        const int cch = std::snprintf(szName, sizeof szName, pszPattern, n);
        if (cch < 0 || static_cast<size_t>(cch) >= sizeof szName)
            return SaveOutcome::Failed;
        const SaveOutcome outcome = NamePendingImage(pImage, szName);
        if (outcome != SaveOutcome::NameTaken || n == INT_MAX)
            return outcome;
    }
}

void ClosePendingImage(PendingImage* pImage)
{
    if (pImage->hf == 0)
        return;
    // Closed after it got its name: until then a signal removes it.
    DosClose(pImage->hf);
    pImage->hf = 0;
    if (!pImage->fNamed)
        DosDelete(pImage->szTemp);
}

SaveOutcome SaveImageAs(PCSZ pszName, HPS hpsMem, LONG cx, LONG cy, const SavedParams& params)
{
    BitmapSave save;
    if (!BeginBitmapSave(pszName, cx, cy, params, &save))
        return SaveOutcome::Failed;
    SaveBitmapRows(&save, hpsMem, cy);
    return EndBitmapSave(&save, pszName);
}
