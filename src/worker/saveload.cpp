#include "saveload.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "deepfile.h"
#include "imagefile/imagefile.h"
#include "viewdata/deepplace.h"

namespace {

constexpr const char* SAVE_NAME_PATTERN = "Fract%d.bmp";

// The full path of the file goes to *ppszPath (heap) when it is saved.
LONG SaveLowestFreeName(WorkerState* pws, char** ppszPath)
{
    // Nothing to save without an image.
    if (pws->cx <= 0 || pws->cy <= 0)
        return SAVE_CANT_CREATE;
    const SavedParams params{pws->region, pws->maxIter, pws->colorMode, pws->seed, pws->colorChange};
    // The picture as it is now, whatever the window does to the bitmap
    // while the file is written.
    ImageRows rows;
    if (!CopyImageRows(pws->pParams->hpsMem, pws->cx, pws->cy, &rows))
        return SAVE_CANT_CREATE;
    // Below the doubles the place goes beside its rounded edges.
    const DeepBlock block(pws->deep.get());
    HiddenFile file;
    LONG rc = SAVE_CANT_CREATE;
    if (WritePendingImage("", rows, params, &file, block.Blocks())) {
        // The whole file takes the lowest free number, filling gaps.
        const SaveOutcome outcome = PublishHiddenFileNumbered(&file, SAVE_NAME_PATTERN, 1);
        if (outcome == SaveOutcome::Saved)
            *ppszPath = realpath(file.szName, nullptr);
        if (CloseHiddenFile(&file) && outcome == SaveOutcome::Saved)
            rc = SAVE_OK;
        if (rc != SAVE_OK) {
            std::free(*ppszPath);
            *ppszPath = nullptr;
        }
    }
    FreeImageRows(&rows);
    return rc;
}

// The load's wait: every message taken off the queue before UM_CONTINUE
// is discarded.
void AwaitContinue(WorkerState* pws)
{
    QMSG qmsg;
    do {
        WinGetMsg(pws->hab, &qmsg, NULLHANDLE, 0, 0);
        // A discarded load request gives its file name back to the window,
        // which releases it and leaves menu, title and the user alone: the
        // load in progress is not over.
        if (qmsg.msg == UM_LOAD)
            WinPostMsg(pws->pParams->hwndClient, UM_LOAD_DONE, MPFROMLONG(LOAD_DISCARDED), qmsg.mp1);
        // A place the window sent meanwhile is the worker's to release.
        if (qmsg.msg == UM_SET_DEEP)
            delete static_cast<DeepPlaceRef*>(qmsg.mp1);
    } while (qmsg.msg != UM_CONTINUE);
}

LONG Load(WorkerState* pws, const char* pszName)
{
    ImageReader reader;
    LONG rc = OpenImageFile(pszName, &reader, {&DEEP_BLOCK_TAG, 1});
    if (rc == LOAD_OK && (reader.cx > MAX_SHOWN_SIDE || reader.cy > MAX_SHOWN_SIDE)) {
        CloseImageFile(&reader);
        rc = LOAD_TOO_LARGE;
    }
    // The place below the doubles that the file names, if any. Deep
    // enough, its rounded edges meet: then the file is shown only where
    // its place is whole.
    DeepPlaceRef place;
    if (rc == LOAD_OK) {
        place = DeepPlaceOfFile(reader);
        if (!place && !RegionIsSound(reader.params.region)) {
            CloseImageFile(&reader);
            rc = LOAD_BAD_LOCATION;
        }
    }
    if (rc != LOAD_OK) {
        // Every check comes before anything is adopted: a refused file
        // changes nothing. A view that never got its start-up requests (its
        // start-up file failed) computes the default region as if none had
        // been named; it is the only one without a palette.
        if (!pws->fPalette) {
            WinPostQueueMsg(pws->hmq, UM_SET_REGION, nullptr, MPFROMULONG(pws->idPlace));
            WinPostQueueMsg(pws->hmq, UM_MAKE_PALETTE, nullptr, nullptr);
            WinPostQueueMsg(pws->hmq, UM_RESIZE, nullptr, nullptr);
        }
        return rc;
    }
    CalcParams* p = pws->pParams;
    const SavedParams& sp = reader.params;
    // The window hears of the place (null: a picture of doubles) before
    // the picture's size, with the number of the place it posted last: a
    // place it posts while the load waits is discarded, and the window
    // then takes the load's place and number instead.
    auto* pPlace = place ? new DeepPlaceRef(place) : nullptr;
    if (!WinPostMsg(p->hwndClient, UM_DEEP_PLACE, pPlace, MPFROMULONG(pws->idPlace | PLACE_OF_LOAD)))
        delete pPlace;
    // The shared doubles are the place's rounded edges (the record's, when
    // its block named the place).
    const Region region = place ? RegionOfPlace(*place) : sp.region;
    pws->deep = std::move(place);
    StoreRegion(*p, region);
    SharedStore(p->maxIter, sp.maxIter);
    pws->region = region;
    pws->maxIter = sp.maxIter;
    SharedStore(p->colorMode, sp.colorMode);
    SharedStore(p->seed, sp.seed);
    SharedStore(p->colorChange, sp.colorChange);

    const ULONG size = (static_cast<ULONG>(reader.cx) & 0xFFFF) | (static_cast<ULONG>(reader.cy) << 16);
    WinPostMsg(p->hwndClient, UM_IMAGE_SIZE, MPFROMULONG(size), nullptr);
    AwaitContinue(pws);

    pws->cx = reader.cx;
    pws->cy = reader.cy;
    AllocWorkerBuffers(pws);
    if (pws->pbPixelState) {
        std::fill(pws->pbPixelState, pws->pbPixelState + static_cast<size_t>(pws->cx) * pws->cy, PIX_LOADED);
        // A BMP comes bottom row first, a PNG top row first; the rows
        // appear in bands of ten as they come.
        const LONG cy = pws->cy;
        for (LONG i = 0; i < cy; ++i) {
            if (!ReadImageRow(&reader, pws->pbScanline))
                break;  // the file shrank after its checks: the rest stays black
            const LONG y = reader.fTopFirst ? cy - 1 - i : i;
            GpiSetBitmapBits(p->hpsMem, y, 1, pws->pbScanline, pws->pbmiRow);
            if (i % 10 == 9) {
                const RECTL rcl = reader.fTopFirst ? RECTL{0, y, pws->cx, y + 10} : RECTL{0, y - 9, pws->cx, y + 1};
                WinInvalidateRect(p->hwndClient, &rcl, FALSE);
            }
        }
        const LONG cyLast = cy - (cy / 10) * 10;  // the rows of the last, incomplete band
        const RECTL rcl = reader.fTopFirst ? RECTL{0, 0, pws->cx, cyLast} : RECTL{0, cy - cyLast, pws->cx, cy};
        WinInvalidateRect(p->hwndClient, &rcl, FALSE);
    }
    CloseImageFile(&reader);
    WinPostQueueMsg(pws->hmq, UM_MAKE_PALETTE, MPFROMLONG(1), nullptr);
    return LOAD_OK;
}

}  // namespace

void SaveRequest(WorkerState* pws)
{
    WinPostMsg(pws->pParams->hwndClient, UM_SAVE_STARTED, nullptr, nullptr);
    char* pszPath = nullptr;
    DosClearSystemError();
    const LONG rc = SaveLowestFreeName(pws, &pszPath);
    // A save that failed in a file call tells the system's reason instead
    // (a full disk, a file-size limit, a directory that cannot be written).
    if (rc != SAVE_OK && DosLastSystemError() != 0)
        pszPath = strdup(std::strerror(DosLastSystemError()));
    // The window shows where the picture went, or why it did not, and
    // releases the text.
    if (!WinPostMsg(pws->pParams->hwndClient, UM_SAVE_DONE, MPFROMLONG(rc), pszPath))
        std::free(pszPath);
}

void LoadRequest(WorkerState* pws, MPARAM mp1)
{
    WinPostMsg(pws->pParams->hwndClient, UM_LOAD_STARTED, nullptr, nullptr);
    const auto* pszName = static_cast<const char*>(mp1);
    const LONG rc = pszName ? Load(pws, pszName) : LOAD_CANT_OPEN;
    // Why the file could not be opened, for the box that says so.
    if (rc == LOAD_CANT_OPEN && pszName && DosLastSystemError() != 0)
        WinPostMsg(pws->pParams->hwndClient, UM_LOAD_REASON, MPFROMLONG(DosLastSystemError()), nullptr);
    // The name goes back to the window, which releases it.
    WinPostMsg(pws->pParams->hwndClient, UM_LOAD_DONE, MPFROMLONG(rc), mp1);
}
