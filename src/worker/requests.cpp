// What the requests change in the worker's state: copies of the shared
// fields, the pixel states they reset, the buffers of a new size.
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#include "palette.h"
#include "workerstate.h"

namespace {

size_t PixelCount(const WorkerState* pws)
{
    return pws->pbPixelState ? static_cast<size_t>(pws->cx) * static_cast<size_t>(pws->cy) : 0;
}

// Every pixel in one of the two states becomes PIX_NEW.
void ResetStates(WorkerState* pws, BYTE state1, BYTE state2)
{
    BYTE* pb = pws->pbPixelState;
    for (size_t i = 0, n = PixelCount(pws); i < n; ++i)
        if (pb[i] == state1 || pb[i] == state2)
            pb[i] = PIX_NEW;
}

// The states of a large picture lie in huge pages where the system has
// them: setting 8 MB of fresh 4 KB pages took 5 ms of faults before a 4K
// pass could begin, in 2 MB pages about half of that, and the team reads
// them with fewer misses of the address cache.
constexpr size_t HUGE_PAGE = size_t{2} << 20;

BYTE* AllocStates(size_t cPixels)
{
    if (cPixels < 2 * HUGE_PAGE)
        return static_cast<BYTE*>(std::malloc(cPixels > 0 ? cPixels : 1));
    void* pv = nullptr;
    if (posix_memalign(&pv, HUGE_PAGE, cPixels) != 0)
        return nullptr;
    madvise(pv, cPixels, MADV_HUGEPAGE);  // a refusal changes nothing
    return static_cast<BYTE*>(pv);
}

void CopyRegion(WorkerState* pws)
{
    pws->region = LoadRegion(*pws->pParams);
}

}  // namespace

void InitWorkerState(WorkerState* pws, CalcParams* pParams)
{
    *pws = WorkerState{};
    pws->pParams = pParams;
    pws->maxIter = 0;
    pws->cx = 0;
}

void FreeWorkerBuffers(WorkerState* pws)
{
    std::free(pws->pbPixelState);
    std::free(pws->pbScanline);
    std::free(pws->pbmiRow);
    pws->pbPixelState = nullptr;
    pws->pbScanline = nullptr;
    pws->pbmiRow = nullptr;
}

void AllocWorkerBuffers(WorkerState* pws)
{
    FreeWorkerBuffers(pws);
    if (pws->cx <= 0 || pws->cy < 0) {
        pws->cx = 0;
        return;
    }
    const size_t cPixels = static_cast<size_t>(pws->cx) * static_cast<size_t>(pws->cy);
    pws->pbScanline = static_cast<BYTE*>(std::malloc(RowBytes24(pws->cx)));
    // Every pixel starts PIX_NEW, written here on fresh pages too: the
    // team's threads read the states first, and pages the system had left
    // to zero-fill took a fault for every 4 KB on all of them at once,
    // queueing for one lock of the page tables (some 15 ms of a 1920x1080
    // pass), where this thread alone takes them in a millisecond.
    pws->pbPixelState = AllocStates(cPixels);
    if (pws->pbPixelState)
        std::memset(pws->pbPixelState, PIX_NEW, cPixels);
    pws->pbmiRow = static_cast<BITMAPINFO2*>(std::calloc(1, sizeof(BITMAPINFO2)));
    if (!pws->pbScanline || !pws->pbPixelState || !pws->pbmiRow) {
        FreeWorkerBuffers(pws);
        pws->cx = 0;  // no image: the loop, panning and saving stay idle
        return;
    }
    *pws->pbmiRow = Row24Info(pws->cx);
}

void SetRegionRequest(WorkerState* pws)
{
    CopyRegion(pws);
    pws->maxIter = SharedLoad(pws->pParams->maxIter);
    if (PixelCount(pws) > 0)
        std::memset(pws->pbPixelState, PIX_NEW, PixelCount(pws));
}

void SetLimitRequest(WorkerState* pws)
{
    pws->maxIter = SharedLoad(pws->pParams->maxIter);
    ResetStates(pws, PIX_LIMIT, PIX_LOADED);
}

void MakePaletteRequest(WorkerState* pws, MPARAM mp1)
{
    const CalcParams* p = pws->pParams;
    pws->colorChange = SharedLoad(p->colorChange);
    pws->colorMode = SharedLoad(p->colorMode);
    pws->seed = SharedLoad(p->seed);
    MakePalette(pws->seed, pws->palette);
    pws->fPalette = TRUE;
    if (mp1 == nullptr)
        ResetStates(pws, PIX_ESCAPED, PIX_LOADED);
}

void ResizeRequest(WorkerState* pws)
{
    const CalcParams* p = pws->pParams;
    pws->cx = SharedLoad(p->cx);
    pws->cy = SharedLoad(p->cy);
    CopyRegion(pws);
    AllocWorkerBuffers(pws);
}
