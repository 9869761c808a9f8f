#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

// Writes header, rows and trailer of the bitmap in hpsMem a band of rows
// at a time. The rows sit at the same place in the buffer in every band,
// so the padding bytes that no transfer writes stay 0.
bool WriteBitmapBands(HFILE hf, HPS hpsMem, LONG cx, LONG cy, const SavedParams& params)
{
    const size_t cbRow = FileRowBytes(cx);
    const LONG cBandRows = static_cast<LONG>(std::clamp<size_t>(SAVE_BAND_BYTES / cbRow, 1, static_cast<size_t>(cy)));
    const std::unique_ptr<BYTE, decltype(&std::free)> buffer(
        static_cast<BYTE*>(std::calloc(BMP_HEADER_LEN + cBandRows * cbRow + BMP_TRAILER_LEN, 1)), &std::free);
    if (!buffer)
        return false;
    BYTE* const pbRows = buffer.get() + BMP_HEADER_LEN;
    BuildBmpHeader(cx, cy, buffer.get());
    const BITMAPINFO2 bmi = Row24Info(cx);
    for (LONG y = 0; y < cy;) {
        const LONG cRows = std::min(cBandRows, cy - y);
        if (GpiQueryBitmapBits(hpsMem, y, cRows, pbRows, &bmi) != cRows)
            return false;  // the bitmap has fewer rows than the picture
        const BYTE* pbFrom = y == 0 ? buffer.get() : pbRows;
        BYTE* pbEnd = pbRows + cRows * cbRow;
        y += cRows;
        if (y == cy) {
            BuildBmpTrailer(params, pbEnd);
            pbEnd += BMP_TRAILER_LEN;
        }
        if (!WriteAll(hf, pbFrom, static_cast<ULONG>(pbEnd - pbFrom)))
            return false;
    }
    return true;
}

}  // namespace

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
    const char* pszSlash = std::strrchr(pszName, '/');
    const std::string dir = pszSlash ? std::string(pszName, pszSlash + 1) : std::string();
    PendingImage image;
    if (!CreatePendingImage(dir.c_str(), cx, cy, params, &image))
        return SaveOutcome::Failed;
    if (!WriteBitmapBands(image.hf, hpsMem, cx, cy, params)) {
        ClosePendingImage(&image);  // a picture that is not whole is no picture
        return SaveOutcome::Failed;
    }
    const SaveOutcome outcome = NamePendingImage(&image, pszName);
    ClosePendingImage(&image);
    return outcome;
}
