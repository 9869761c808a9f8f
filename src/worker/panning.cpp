// Panning: one pixel per step until a message waits, reusing every pixel
// already computed; only the uncovered row or column becomes PIX_NEW.
#include <cstring>

#include "workerstate.h"

namespace {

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

}  // namespace

void PanRequest(WorkerState* pws, PanDirectionId dir)
{
    // Without rows or columns there is nothing to move.
    if (pws->cx <= 0 || pws->cy <= 0 || !pws->pbPixelState)
        return;
    CalcParams* p = pws->pParams;
    const PanDirection& d = PanDirections[dir];
    POINTL aptl[3];
    BlitPoints(dir, SharedLoad(p->cx), SharedLoad(p->cy), aptl);
    for (;;) {
        const LONG cxShared = SharedLoad(p->cx), cyShared = SharedLoad(p->cy);
        if (cxShared <= 0 || cyShared <= 0)
            return;
        const double dxStep = (SharedLoad(p->reRight) - SharedLoad(p->reLeft)) / cxShared;
        const double dyStep = (SharedLoad(p->imTop) - SharedLoad(p->imBottom)) / cyShared;
        if (d.dxRegion != 0) {
            pws->reLeft += d.dxRegion * dxStep;
            pws->reRight += d.dxRegion * dxStep;
            SharedStore(p->reLeft, pws->reLeft);
            SharedStore(p->reRight, pws->reRight);
        } else {
            pws->imTop += d.dyRegion * dyStep;
            pws->imBottom += d.dyRegion * dyStep;
            SharedStore(p->imTop, pws->imTop);
            SharedStore(p->imBottom, pws->imBottom);
        }
        ShiftStates(pws, dir);
        GpiBitBlt(p->hpsMem, p->hpsMem, 3, aptl, ROP_SRCCOPY, BBO_IGNORE);
        WinScrollWindow(p->hwndClient, d.dxScroll, d.dyScroll, nullptr, nullptr, NULLHANDLE, nullptr,
                        SW_INVALIDATERGN);
        QMSG qmsg;
        if (WinPeekMsg(pws->hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE))
            return;
    }
}
