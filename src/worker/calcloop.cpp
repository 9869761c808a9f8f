// The calculation loop: rows bottom first, only PIX_NEW pixels, each row
// written and invalidated, the queue looked at after every row.
#include <vector>

#include "fastrow.h"
#include "iterate.h"
#include "workerstate.h"

namespace {

struct RowJob {
    WorkerState* pws;
    LONG row;
    bool fFetched;  // the row held a PIX_NEW pixel and was read and written
    // Scratch kept from row to row: the new pixels' x, columns and counts.
    std::vector<double> xs;
    std::vector<int32_t> cols;
    std::vector<int32_t> counts;
};

// One row's pixels. Runs on a thread of the worker's priority class. The
// x of every column comes by repeated addition, as the pixels are laid out;
// the PIX_NEW ones go through the fast path together, which gives each the
// count IteratePoint gives.
void ComputeRow(void* pArg)
{
    auto* job = static_cast<RowJob*>(pArg);
    WorkerState* pws = job->pws;
    const HPS hpsMem = pws->pParams->hpsMem;
    const LONG row = job->row;
    const double y = ((pws->imTop - pws->imBottom) * row) / pws->cy + pws->imBottom;
    const double dx = (pws->reRight - pws->reLeft) / pws->cx;
    BYTE* pbState = pws->pbPixelState + static_cast<size_t>(row) * pws->cx;
    std::vector<double>& xs = job->xs;
    std::vector<int32_t>& cols = job->cols;
    xs.clear();
    cols.clear();
    double x = pws->reLeft;
    for (LONG col = 0; col < pws->cx; ++col, x += dx) {
        if (pbState[col] == PIX_NEW) {
            xs.push_back(x);
            cols.push_back(col);
        }
    }
    if (cols.empty())
        return;
    // Pixels that are not computed keep the colours the bitmap holds.
    GpiQueryBitmapBits(hpsMem, row, 1, pws->pbScanline, pws->pbmiRow);
    job->fFetched = true;
    std::vector<int32_t>& counts = job->counts;
    counts.resize(cols.size());
    IterateRowFast(xs.data(), y, pws->maxIter, static_cast<int32_t>(cols.size()), counts.data());
    for (size_t i = 0; i < cols.size(); ++i) {
        const LONG col = cols[i];
        BYTE* pbPixel = pws->pbScanline + 3 * static_cast<size_t>(col);
        const int32_t r = counts[i];
        if (r == POINT_INSIDE) {
            pbPixel[0] = pbPixel[1] = pbPixel[2] = 0;
            pbState[col] = PIX_INSIDE;
        } else {
            ColourPixel(*pws, r, pbPixel);
            pbState[col] = r < pws->maxIter ? PIX_ESCAPED : PIX_LIMIT;
        }
    }
    if (job->fFetched)
        GpiSetBitmapBits(hpsMem, row, 1, pws->pbScanline, pws->pbmiRow);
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
    RowJob job{pws, 0, false, {}, {}, {}};
    for (LONG row = 0; row < pws->cy; ++row) {
        job.row = row;
        job.fFetched = false;
        DosRunInThreadClass(ComputeRow, &job);
        if (job.fFetched) {
            const RECTL rcl{0, row, pws->cx, row + 1};
            WinInvalidateRect(hwndClient, &rcl, FALSE);
        }
        QMSG qmsg;
        if (WinPeekMsg(pws->hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE))
            break;  // the waiting message stays for the dispatch loop
    }
    WinPostMsg(hwndClient, UM_CALC_DONE, nullptr, nullptr);
}
