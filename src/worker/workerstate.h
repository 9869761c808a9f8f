// The worker's private state.
#pragma once

#include <cstdint>

#include "engine/pixelstate.h"
#include "viewdata/viewdata.h"
#include "channelwave.h"

struct WorkerState {
    CalcParams* pParams;  // the view's shared block
    HAB hab;
    HMQ hmq;
    LONG cx, cy;  // the image the worker computes
    Region region;
    LONG maxIter;
    LONG colorMode, seed, colorChange;
    ChannelWave palette[3];  // red, green, blue
    BOOL fPalette;           // a palette has been built
    BYTE* pbScanline;        // one 24-bit row, 3 * cx rounded up to 4
    BITMAPINFO2* pbmiRow;    // describes one row of width cx
    BYTE* pbPixelState;      // cx * cy states
    // An arrow key's pan holds: its steps come paced by the window, and no
    // pass runs until a message other than a step ends it.
    BOOL fPanHeld;
    int panDir;              // a PanDirectionId
    // Below the doubles: the place the worker computes (region holds its
    // edges rounded), or null while region is the place.
    DeepPlaceRef deep = nullptr;
};

// The worker's state at thread start: no image, no limit, no buffers.
void InitWorkerState(WorkerState* pws, CalcParams* pParams);
void FreeWorkerBuffers(WorkerState* pws);

// Makes the three buffers for the worker's cx and cy, every state PIX_NEW.
// A failed allocation leaves no image (cx 0), so nothing is computed.
void AllocWorkerBuffers(WorkerState* pws);

// The calculation loop: one pass over the rows from the bottom, computing
// every PIX_NEW pixel and stopping after a row when a message waits.
void CalculationLoop(WorkerState* pws);

// The request handlers' changes to the worker's state; each is followed by
// the calculation loop.
void SetRegionRequest(WorkerState* pws);
void SetLimitRequest(WorkerState* pws);
void MakePaletteRequest(WorkerState* pws, MPARAM mp1);
void ResizeRequest(WorkerState* pws);

// A pan request: one step of one pixel at once, and the pan holds (when
// there is an image to move).
enum PanDirectionId { PAN_UP, PAN_DOWN, PAN_LEFT, PAN_RIGHT };
void PanRequest(WorkerState* pws, PanDirectionId dir);
// While the pan holds, each UM_PAN_STEPS makes its number of steps more in
// the same direction: the window paces them, so that a held key moves the
// view at a speed a user can follow. Returns when any other message waits,
// which ends the pan; that message stays in the queue.
void WaitWhilePanHolds(WorkerState* pws);
// A pan by (dx, dy) whole pixels in one move (the picture moves right and
// up for positive values): region, pixel states and bitmap follow, only
// the uncovered strips become PIX_NEW (and black); then UM_PAN_DONE.
void PanByRequest(WorkerState* pws, LONG dx, LONG dy);
