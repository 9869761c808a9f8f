// The calculation loop: rows bottom first, only PIX_NEW pixels, each row
// written and invalidated, the queue looked at after every row. A row once
// begun is finished, except when the view closes: then nobody will see it.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/iterate.h"
#include "engine/rowteam.h"
#include "palette.h"
#include "workerstate.h"

namespace {

// The colours of a count, on the team's threads, from the pass's copy of
// the worker's colour settings.
void ColourCount(const void* pCtx, int32_t count, double r2, uint8_t* pbPixel)
{
    if (count == POINT_INSIDE)
        pbPixel[0] = pbPixel[1] = pbPixel[2] = 0;
    else
        ColourPoint(*static_cast<const ColourSettings*>(pCtx), count, r2, pbPixel);
}

// Writes the row's computed pixels over the colours the bitmap holds and
// their states; false when the row had no PIX_NEW pixel.
bool WriteRow(WorkerState* pws, LONG row, const uint8_t* states, const uint8_t* colours)
{
    const HPS hpsMem = pws->pParams->hpsMem;
    BYTE* pbState = pws->pbPixelState + static_cast<size_t>(row) * pws->cx;
    LONG col = 0;
    while (col < pws->cx && pbState[col] != PIX_NEW)
        ++col;
    if (col == pws->cx)
        return false;
    if (col == 0 && std::find_if(pbState, pbState + pws->cx, [](BYTE b) { return b != PIX_NEW; }) ==
                        pbState + pws->cx) {
        // A row that is all new has nothing of the bitmap's to keep: it
        // goes over in one transfer, without reading the old one back (a
        // single row's transfer takes its 3 * cx bytes, no padding).
        std::memcpy(pbState, states, static_cast<size_t>(pws->cx));
        GpiSetBitmapBits(hpsMem, row, 1, colours, pws->pbmiRow);
        return true;
    }
    // Pixels that are not computed keep the colours the bitmap holds.
    GpiQueryBitmapBits(hpsMem, row, 1, pws->pbScanline, pws->pbmiRow);
    for (; col < pws->cx; ++col) {
        if (pbState[col] != PIX_NEW)
            continue;
        BYTE* pbPixel = pws->pbScanline + 3 * static_cast<size_t>(col);
        const uint8_t* pbColour = colours + 3 * static_cast<size_t>(col);
        pbPixel[0] = pbColour[0];
        pbPixel[1] = pbColour[1];
        pbPixel[2] = pbColour[2];
        pbState[col] = states[col];
    }
    GpiSetBitmapBits(hpsMem, row, 1, pws->pbScanline, pws->pbmiRow);
    return true;
}

// The rows' points of the grid from rowFirst to rowEnd - 1, for the team
// of the given class.
RowPassInput PassInput(WorkerState* pws, const PixelGrid& grid, const ColourSettings& colours, LONG rowFirst,
                       LONG rowEnd, bool fIdleClass)
{
    RowPassInput in;
    in.grid = grid;
    in.limit = pws->maxIter;
    in.pbState = pws->pbPixelState;
    in.rowFirst = rowFirst;
    in.rowEnd = rowEnd;
    in.fIdleClass = fIdleClass;
    in.fEscapeR2 = (pws->colorMode & COLOR_SMOOTH) != 0;
    in.pfnColour = ColourCount;
    in.pColourCtx = &colours;
    in.cbColourCtx = sizeof colours;
    return in;
}

struct RowWait {
    WorkerState* pws;
    bool fIdleClass;  // the pass's
};

bool QuitWaits(const WorkerState* pws)
{
    QMSG qmsg;
    return WinPeekMsg(pws->hab, &qmsg, NULLHANDLE, UM_QUIT, UM_QUIT, PM_NOREMOVE);
}

// Whether the worker stops waiting for its row. A close does not wait for
// it: nobody will see the row, and at a high limit it may take very long.
// The rest of a row of the idle class is done in the regular class as soon
// as a request waits, or the worker has left the idle class: the idle
// team's threads may get almost no time on a busy machine.
bool StopWaiting(void* pCtx)
{
    const auto* w = static_cast<const RowWait*>(pCtx);
    if (QuitWaits(w->pws))
        return true;
    QMSG qmsg;
    return w->fIdleClass &&
           (DosQueryThreadClass(0) != PRTYC_IDLETIME || WinPeekMsg(w->pws->hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE));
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

    // A deep place's picture first: its reference and table, between looks
    // at the queue; a stop keeps what the reference has computed.
    PixelGrid grid;
    if (pws->deep) {
        if (DeepPassGrid(pws, &grid) != DeepGridEnd::Ready) {
            WinPostMsg(hwndClient, UM_CALC_DONE, nullptr, nullptr);
            return;
        }
    } else {
        const Region& g = pws->region;
        grid = PixelGrid::OfRegion(g.reLeft, g.reRight, g.imBottom, g.imTop, pws->cx, pws->cy);
    }
    const ColourSettings colours = ColourSettingsOf(*pws);

    // The rows' points go to the team of the worker's priority class; the
    // worker waits for its next row and for requests at once.
    RowWait wait{pws, false};
    std::optional<RowPass> pass;
    LONG rowEnd = 0;  // of the pass
    const auto open = [&](LONG rowFirst, LONG rowLast, bool fIdleClass) {
        WinSetQueueSignal(nullptr);
        pass.reset();
        rowEnd = rowLast;
        pass.emplace(PassInput(pws, grid, colours, rowFirst, rowEnd, fIdleClass));
        wait.fIdleClass = fIdleClass;
        WinSetQueueSignal(pass->Signal());
    };

    LONG lPercentTold = -1;
    for (LONG row = 0; row < pws->cy; ++row) {
        // The pass's progress, for a window that shows it.
        const LONG lPercent = static_cast<LONG>((static_cast<int64_t>(row) * 100) / pws->cy);
        if (lPercent != lPercentTold && SharedLoad(pws->pParams->fReportProgress)) {
            WinPostMsg(hwndClient, UM_CALC_PROGRESS, MPFROMLONG(lPercent), nullptr);
            lPercentTold = lPercent;
        }
        if (row >= rowEnd)
            open(row, pws->cy, DosQueryThreadClass(0) == PRTYC_IDLETIME);
        bool fDone = pass->WaitRow(row, StopWaiting, &wait);
        if (!fDone && !QuitWaits(pws)) {
            // The row begun is finished in the regular class: the rest of
            // the pass too when the worker has left the idle class, else
            // only this row, for the request that waits.
            const bool fLeft = DosQueryThreadClass(0) != PRTYC_IDLETIME;
            open(row, fLeft ? pws->cy : row + 1, false);
            fDone = pass->WaitRow(row, StopWaiting, &wait);
        }
        if (!fDone)
            break;  // closing: the row is left, the worker ends
        const bool fWritten = WriteRow(pws, row, pass->RowStates(row), pass->RowColours(row));
        pass->RowWritten(row);
        if (fWritten) {
            const RECTL rcl{0, row, pws->cx, row + 1};
            WinInvalidateRect(hwndClient, &rcl, FALSE);
        }
        QMSG qmsg;
        if (WinPeekMsg(pws->hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE))
            break;  // the waiting message stays for the dispatch loop
    }
    WinSetQueueSignal(nullptr);
    pass.reset();
    WinPostMsg(hwndClient, UM_CALC_DONE, nullptr, nullptr);
}
