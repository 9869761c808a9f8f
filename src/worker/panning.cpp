// Panning: one pixel per step, paced by the window while an arrow key is
// held, or any number of pixels in one move (a drag), reusing every pixel
// already computed; only the uncovered rows and columns become PIX_NEW.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "engine/deepcell.h"
#include "viewdata/deepplace.h"
#include "workerstate.h"

namespace {

// The region moved by whole pixels, stored as the shared doubles. A place
// moves exactly, and its edges rounded are the doubles; every pixel kept
// is the one a fresh picture of the moved place has there as long as the
// place stays in its reference's cell (engine/deepcell.h): beyond it, or
// back to doubles that resolve it, every pixel is computed again.
void MoveRegion(WorkerState* pws, LONG cx, LONG cy, LONG dRe, LONG dIm)
{
    CalcParams* p = pws->pParams;
    if (!pws->deep) {
        pws->region = PannedRegion(pws->region, LoadRegion(*p), cx, cy, dRe, dIm);
        StoreRegion(*p, pws->region);
        return;
    }
    const DeepPlaceRef before = pws->deep;
    SetPlace(pws, PannedPlace(*before, dRe, dIm));
    StoreRegion(*p, pws->region);
    if (!pws->deep || !SameDeepRegion(DeepCellOf(*before).frame, DeepCellOf(*pws->deep).frame))
        std::memset(pws->pbPixelState, PIX_NEW, static_cast<size_t>(pws->cx) * static_cast<size_t>(pws->cy));
}

struct PanDirection {
    LONG dxRegion, dyRegion;  // the region moves by these many pixel widths and heights
    LONG dxScroll, dyScroll;  // the picture moves on the screen
};

const PanDirection PanDirections[] = {
    {0, +1, 0, -1},  // PAN_UP
    {0, -1, 0, +1},  // PAN_DOWN
    {-1, 0, +1, 0},  // PAN_LEFT
    {+1, 0, -1, 0},  // PAN_RIGHT
};

// The bitmap points of a step: target lower-left, target upper-right
// (exclusive), source lower-left.
void BlitPoints(PanDirectionId dir, LONG cx, LONG cy, POINTL aptl[3])
{
    switch (dir) {
    case PAN_UP:
        aptl[0] = {0, 0}, aptl[1] = {cx, cy - 1}, aptl[2] = {0, 1};
        break;
    case PAN_DOWN:
        aptl[0] = {0, 1}, aptl[1] = {cx, cy}, aptl[2] = {0, 0};
        break;
    case PAN_LEFT:
        aptl[0] = {1, 0}, aptl[1] = {cx, cy}, aptl[2] = {0, 0};
        break;
    case PAN_RIGHT:
        aptl[0] = {0, 0}, aptl[1] = {cx - 1, cy}, aptl[2] = {1, 0};
        break;
    }
}

// The state buffer follows the picture; the uncovered strip becomes new.
void ShiftStates(WorkerState* pws, PanDirectionId dir)
{
    BYTE* pb = pws->pbPixelState;
    const size_t cx = static_cast<size_t>(pws->cx), cy = static_cast<size_t>(pws->cy), n = cx * cy;
    switch (dir) {
    case PAN_UP:
        std::memmove(pb, pb + cx, cx * (cy - 1));
        std::memset(pb + cx * (cy - 1), PIX_NEW, cx);
        break;
    case PAN_DOWN:
        std::memmove(pb + cx, pb, cx * (cy - 1));
        std::memset(pb, PIX_NEW, cx);
        break;
    case PAN_LEFT:
        // One run of bytes: the state leaving a row's end enters the next
        // row's start, which is exactly the uncovered column.
        std::memmove(pb + 1, pb, n - 1);
        for (size_t row = 0; row < cy; ++row)
            pb[row * cx] = PIX_NEW;
        break;
    case PAN_RIGHT:
        std::memmove(pb, pb + 1, n - 1);
        for (size_t row = 0; row < cy; ++row)
            pb[row * cx + cx - 1] = PIX_NEW;
        break;
    }
}

// The states move by (dx, dy) within the cx by cy buffer; what comes into
// view is PIX_NEW. Rows are visited so that none is overwritten before it
// has been read; memmove handles the overlap within a row.
void ShiftStatesBy(BYTE* pb, LONG cx, LONG cy, LONG dx, LONG dy)
{
    const size_t w = static_cast<size_t>(cx);
    const LONG cxKept = std::max<LONG>(cx - std::abs(dx), 0);
    for (LONG i = 0; i < cy; ++i) {
        const LONG y = dy > 0 ? cy - 1 - i : i;
        BYTE* row = pb + static_cast<size_t>(y) * w;
        const LONG ySrc = y - dy;
        if (ySrc < 0 || ySrc >= cy || cxKept == 0) {
            std::memset(row, PIX_NEW, w);
            continue;
        }
        const BYTE* src = pb + static_cast<size_t>(ySrc) * w;
        const LONG xDst = std::max<LONG>(dx, 0), xSrc = std::max<LONG>(-dx, 0);
        std::memmove(row + xDst, src + xSrc, static_cast<size_t>(cxKept));
        std::memset(row + (dx > 0 ? 0 : cxKept), PIX_NEW, w - static_cast<size_t>(cxKept));
    }
}

}  // namespace

void PanByRequest(WorkerState* pws, LONG dx, LONG dy)
{
    CalcParams* p = pws->pParams;
    const LONG cx = pws->cx, cy = pws->cy;
    // The window shows the dragged picture until it hears that the bitmap
    // has moved, so the answer comes also when nothing moves.
    if (cx > 0 && cy > 0 && pws->pbPixelState && (dx != 0 || dy != 0) && SharedLoad(p->cx) == cx &&
        SharedLoad(p->cy) == cy) {
        // Whole pixels, so that every reused pixel keeps its point.
        // The picture moves right and up: the region the other way.
        const bool fDeep = pws->deep != nullptr;
        MoveRegion(pws, cx, cy, -dx, -dy);
        if (fDeep)
            PostPlace(pws);
        ShiftStatesBy(pws->pbPixelState, cx, cy, dx, dy);
        const POINTL aptl[3] = {{std::max<LONG>(dx, 0), std::max<LONG>(dy, 0)},
                                {cx + std::min<LONG>(dx, 0), cy + std::min<LONG>(dy, 0)},
                                {std::max<LONG>(-dx, 0), std::max<LONG>(-dy, 0)}};
        if (aptl[1].x > aptl[0].x && aptl[1].y > aptl[0].y)
            GpiBitBlt(p->hpsMem, p->hpsMem, 3, aptl, ROP_SRCCOPY, BBO_IGNORE);
        // The uncovered strips: the columns across the whole height, the rows
        // between them.
        const LONG xKeep0 = std::clamp<LONG>(dx, 0, cx), xKeep1 = std::clamp<LONG>(cx + dx, 0, cx);
        const LONG yKeep0 = std::clamp<LONG>(dy, 0, cy), yKeep1 = std::clamp<LONG>(cy + dy, 0, cy);
        const POINTL strips[4][2] = {{{0, 0}, {xKeep0, cy}},
                                     {{xKeep1, 0}, {cx, cy}},
                                     {{xKeep0, 0}, {xKeep1, yKeep0}},
                                     {{xKeep0, yKeep1}, {xKeep1, cy}}};
        for (const auto& strip : strips) {
            const POINTL aptlStrip[3] = {strip[0], strip[1], {0, 0}};
            if (strip[1].x > strip[0].x && strip[1].y > strip[0].y)
                GpiBitBlt(p->hpsMem, p->hpsMem, 3, aptlStrip, ROP_ZERO, BBO_OR);
        }
    }
    WinPostMsg(p->hwndClient, UM_PAN_DONE, nullptr, nullptr);
}

namespace {

// One step of the pan: the region by one pixel, the states and the bitmap
// with it, the window's contents scrolled; FALSE when there is no image.
bool PanStep(WorkerState* pws, PanDirectionId dir)
{
    CalcParams* p = pws->pParams;
    const LONG cxShared = SharedLoad(p->cx), cyShared = SharedLoad(p->cy);
    // Without rows or columns there is nothing to move.
    if (pws->cx <= 0 || pws->cy <= 0 || !pws->pbPixelState || cxShared <= 0 || cyShared <= 0)
        return false;
    const PanDirection& d = PanDirections[dir];
    POINTL aptl[3];
    BlitPoints(dir, cxShared, cyShared, aptl);
    MoveRegion(pws, cxShared, cyShared, d.dxRegion, d.dyRegion);
    ShiftStates(pws, dir);
    GpiBitBlt(p->hpsMem, p->hpsMem, 3, aptl, ROP_SRCCOPY, BBO_IGNORE);
    WinScrollWindow(p->hwndClient, d.dxScroll, d.dyScroll, nullptr, nullptr, NULLHANDLE, nullptr, SW_INVALIDATERGN);
    return true;
}

// Whether a message other than the pan's own steps waits in the queue.
bool OtherMessageWaits(WorkerState* pws)
{
    QMSG qmsg;
    return WinPeekMsg(pws->hab, &qmsg, NULLHANDLE, 1, UM_PAN_STEPS - 1, PM_NOREMOVE) ||
           WinPeekMsg(pws->hab, &qmsg, NULLHANDLE, UM_PAN_STEPS + 1, 0xFFFFFFFF, PM_NOREMOVE);
}

void PanStepsRequest(WorkerState* pws, LONG cSteps)
{
    const bool fDeep = pws->deep != nullptr;
    for (LONG i = 0; i < cSteps && pws->fPanHeld; ++i)
        pws->fPanHeld = PanStep(pws, static_cast<PanDirectionId>(pws->panDir));
    // The window hears of the place once a batch.
    if (fDeep)
        PostPlace(pws);
}

}  // namespace

void PanRequest(WorkerState* pws, PanDirectionId dir)
{
    pws->panDir = dir;
    const bool fDeep = pws->deep != nullptr;
    pws->fPanHeld = PanStep(pws, dir);
    if (fDeep && pws->fPanHeld)
        PostPlace(pws);
}

void WaitWhilePanHolds(WorkerState* pws)
{
    if (!pws->fPanHeld)
        return;
    // Woken by every post, the worker looks at its queue without taking
    // what ends the pan, so that the pass after it finds it waiting.
    std::atomic<uint32_t> signal{0};
    WinSetQueueSignal(&signal);
    while (pws->fPanHeld) {
        const uint32_t seen = signal.load(std::memory_order_acquire);
        if (OtherMessageWaits(pws)) {
            pws->fPanHeld = FALSE;
            break;
        }
        QMSG qmsg;
        if (WinPeekMsg(pws->hab, &qmsg, NULLHANDLE, UM_PAN_STEPS, UM_PAN_STEPS, PM_REMOVE)) {
            PanStepsRequest(pws, LONGFROMMP(qmsg.mp1));
            continue;
        }
        signal.wait(seen, std::memory_order_acquire);
    }
    WinSetQueueSignal(nullptr);
}
