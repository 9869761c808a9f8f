/*
 * Carries a view's place to the worker and takes the worker's answer back, matched by number:
 * posting a place raises idPlace, and an answer with another number is dropped unless it is marked
 * as a load's.
 */
#include "postworker.h"

#include <memory>
#include <new>

#include "viewdata/navstep.h"

BOOL PostToWorker(const ViewData* pvd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinPostQueueMsg(SharedLoad(pvd->calc.hmqWorker), msg, mp1, mp2);
}

BOOL PostViewPlace(ViewData* pvd)
{
    CalcParams& calc = pvd->calc;
    Location loc = LoadLocation(calc);
    loc.deep = pvd->deep;
    const Location settled = SettledLocation(loc, calc.cx, calc.cy);
    if (settled.deep || pvd->deep) {
        StoreRegion(calc, settled.region);
        pvd->deep = settled.deep;
    }
    const MPARAM mpId = MPFROMLONG(++pvd->idPlace);
    if (!pvd->deep)
        return PostToWorker(pvd, UM_SET_REGION, nullptr, mpId);
    auto* pPlace = new (std::nothrow) DeepPlaceRef(pvd->deep);
    if (!pPlace)
        return FALSE;
    // The block passes to the receiver only when the post succeeds; after a refusal it is still
    // owned here.
    if (!PostToWorker(pvd, UM_SET_DEEP, pPlace, mpId)) {
        delete pPlace;
        return FALSE;
    }
    return TRUE;
}

void OnDeepPlace(ViewData* pvd, MPARAM mp1, MPARAM mp2)
{
    const std::unique_ptr<DeepPlaceRef> pPlace(static_cast<DeepPlaceRef*>(mp1));
    const ULONG id = ULONGFROMMP(mp2);
    // A load's number replaces the view's own, so later places count on from it.
    if (id & PLACE_OF_LOAD)
        pvd->idPlace = id & ~PLACE_OF_LOAD;  // what the worker shows now
    else if (id != pvd->idPlace)
        return;  // an answer to a place since replaced
    pvd->deep = pPlace ? *pPlace : nullptr;
}
