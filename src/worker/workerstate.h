// The worker's private state.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/deeppicture.h"
#include "engine/pixelgrid.h"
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
    // What the deep passes keep (worker/deeppass.cpp): the reference orbit
    // of orbitFrame's centre, kept while the reference stays that point at
    // those bits (extended for a higher limit), and the picture of
    // pictureFrame at picture->limit (its table, the offsets), kept while
    // frame and limit stay (pans within the cell, recolouring).
    std::shared_ptr<ReferenceOrbit> orbit;
    DeepRegion orbitFrame;
    std::shared_ptr<const DeepPicture> picture;
    DeepRegion pictureFrame;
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

// The deep pass's grid of the worker's place: the picture of the place's
// cell (engine/deepcell.h) made or kept, with polls of the queue while its
// reference is computed, and the part of it the place is. Ready; Stopped
// when a message waits (the orbit keeps what it computed); NoMemory when
// the reference or its table could not be held (the window is told by
// UM_DEEP_NO_MEMORY).
enum class DeepGridEnd { Ready, Stopped, NoMemory };
DeepGridEnd DeepPassGrid(WorkerState* pws, PixelGrid* pGrid);

// The worker's place from now on (null: its doubles are the place): a
// place of another size is taken at the worker's, with its centre and
// spacing; one whose edges the doubles resolve is dropped for them.
void SetPlace(WorkerState* pws, DeepPlaceRef place);
// Tells the window the place the worker shows now (UM_DEEP_PLACE).
void PostPlace(WorkerState* pws);

// The request handlers' changes to the worker's state; each is followed by
// the calculation loop.
void SetRegionRequest(WorkerState* pws);
// UM_SET_DEEP: the place handed over (mp1, a DeepPlaceRef* the worker
// deletes; null for none), then as UM_SET_REGION.
void SetDeepRequest(WorkerState* pws, MPARAM mp1);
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
