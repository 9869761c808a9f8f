// The calculation loop: rows bottom first, only PIX_NEW pixels, each row
// written and invalidated, the queue looked at after every row.
#include <vector>

#include "engine/iterate.h"
#include "engine/rowteam.h"
#include "workerstate.h"

namespace {

// The colours of a count, on the team's threads. The worker's colour
// settings and palette do not change while a pass runs.
void ColourCount(const void* pCtx, int32_t count, double r2, uint8_t* pbPixel)
{
    if (count == POINT_INSIDE)
        pbPixel[0] = pbPixel[1] = pbPixel[2] = 0;
    else
        ColourPoint(*static_cast<const WorkerState*>(pCtx), count, r2, pbPixel);
}

// Writes the row's computed pixels over the colours the bitmap holds and
// their states; false when the row had no PIX_NEW pixel.
bool WriteRow(WorkerState* pws, LONG row, const int32_t* counts, const uint8_t* colours)
{
    const HPS hpsMem = pws->pParams->hpsMem;
    BYTE* pbState = pws->pbPixelState + static_cast<size_t>(row) * pws->cx;
    LONG col = 0;
    while (col < pws->cx && pbState[col] != PIX_NEW)
        ++col;
    if (col == pws->cx)
        return false;
    // Pixels that are not computed keep the colours the bitmap holds.
    GpiQueryBitmapBits(hpsMem, row, 1, pws->pbScanline, pws->pbmiRow);
    for (; col < pws->cx; ++col) {
        if (pbState[col] != PIX_NEW)
            continue;
        const int32_t r = counts[col];
        BYTE* pbPixel = pws->pbScanline + 3 * static_cast<size_t>(col);
        const uint8_t* pbColour = colours + 3 * static_cast<size_t>(col);
        pbPixel[0] = pbColour[0];
        pbPixel[1] = pbColour[1];
        pbPixel[2] = pbColour[2];
        pbState[col] = r == POINT_INSIDE ? PIX_INSIDE : r < pws->maxIter ? PIX_ESCAPED : PIX_LIMIT;
    }
    GpiSetBitmapBits(hpsMem, row, 1, pws->pbScanline, pws->pbmiRow);
    return true;
}

}  // namespace

void CalculationLoop(WorkerState* pws)
{
    // Without an image, a limit or a palette there is nothing to compute
    // (the palette can be missing only after a failed start-up load).
    if (pws->cx == 0 || pws->maxIter == 0 || !pws->fPalette || !pws->pbPixelState)
        return;
    const HWND hwndClient = pws->pParams->hwndClient;
    WinPostMsg(hwndClient, UM_CALC_STARTED, nullptr, nullptr);

    // The x of every column by repeated addition, as the pixels are laid
    // out; the rows' points go to the team of the worker's priority class.
    RowPassInput in;
    in.xs = ColumnXs(pws->reLeft, pws->reRight, pws->cx);
    in.cy = pws->cy;
    in.imTop = pws->imTop;
    in.imBottom = pws->imBottom;
    in.limit = pws->maxIter;
    in.pbState = pws->pbPixelState;
    in.rowFirst = 0;
    in.fIdleClass = DosQueryThreadClass(0) == PRTYC_IDLETIME;
    in.fEscapeR2 = (pws->colorMode & COLOR_SMOOTH) != 0;
    in.pfnColour = ColourCount;
    in.pColourCtx = pws;
    RowPass pass(std::move(in));

    for (LONG row = 0; row < pws->cy; ++row) {
        const int32_t* counts = pass.WaitRow(row);
        const bool fWritten = WriteRow(pws, row, counts, pass.RowColours(row));
        pass.RowWritten(row);
        if (fWritten) {
            const RECTL rcl{0, row, pws->cx, row + 1};
            WinInvalidateRect(hwndClient, &rcl, FALSE);
        }
        QMSG qmsg;
        if (WinPeekMsg(pws->hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE))
            break;  // the waiting message stays for the dispatch loop
    }
    WinPostMsg(hwndClient, UM_CALC_DONE, nullptr, nullptr);
}
