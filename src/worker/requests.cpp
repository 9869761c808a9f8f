// What the requests change in the worker's state: copies of the shared
// fields, the pixel states they reset, the buffers of a new size.
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#include "engine/deepregion.h"
#include "palette.h"
#include "viewdata/deepplace.h"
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

// The shared doubles, and the place they name when they lie beyond what
// doubles can show at the worker's size (a pasted line, a zoom past the
// doubles' floor): computed on the deep path. Doubles that a view of
// doubles could reach (down to the floor of ZOOM_FLOOR_ULPS) keep their
// pictures of doubles, as a file of them always showed them.
void CopyRegion(WorkerState* pws)
{
    pws->region = LoadRegion(*pws->pParams);
    SetPlace(pws, PlaceOfDeepDoubles(pws->region, pws->cx, pws->cy));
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

void SetPlace(WorkerState* pws, DeepPlaceRef place)
{
    if (place && pws->cx > 0 && pws->cy > 0 && (place->cx != pws->cx || place->cy != pws->cy))
        place = PlaceWithSize(*place, pws->cx, pws->cy);
    if (place && PlaceIsShallow(*place)) {
        pws->region = RegionOfPlace(*place);
        place = nullptr;
    }
    pws->deep = std::move(place);
    if (pws->deep)
        pws->region = RegionOfPlace(*pws->deep);
}

void PostPlace(WorkerState* pws)
{
    auto* pPlace = new DeepPlaceRef(pws->deep);
    if (!WinPostMsg(pws->pParams->hwndClient, UM_DEEP_PLACE, pPlace, MPFROMULONG(pws->idPlace)))
        delete pPlace;
}

void SetDeepRequest(WorkerState* pws, MPARAM mp1)
{
    auto* pPlace = static_cast<DeepPlaceRef*>(mp1);
    DeepPlaceRef place = pPlace ? *pPlace : nullptr;
    delete pPlace;
    if (!place) {
        SetRegionRequest(pws);
        return;
    }
    pws->region = LoadRegion(*pws->pParams);
    SetPlace(pws, std::move(place));
    pws->maxIter = SharedLoad(pws->pParams->maxIter);
    if (PixelCount(pws) > 0)
        std::memset(pws->pbPixelState, PIX_NEW, PixelCount(pws));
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
    // A deep picture's table follows its orbit's length, and the pixels
    // that escaped under the old one need not be those of the new: all are
    // computed again (the orbit is extended, not recomputed).
    if (pws->deep)
        ResetStates(pws, PIX_ESCAPED, PIX_NEW);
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
    // A place keeps its centre and spacing at the new size (a window that
    // wants another sends it first); doubles are taken as they are.
    if (pws->deep)
        SetPlace(pws, pws->deep);
    else
        CopyRegion(pws);
    AllocWorkerBuffers(pws);
}
