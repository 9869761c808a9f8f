// The deep pass's picture: the reference orbit and its table made between
// looks at the queue, and kept while the place's cell, its reference and
// the limit allow.
#include <algorithm>
#include <new>

#include "engine/deepcell.h"
#include "workerstate.h"

namespace {

struct ReferencePoll {
    WorkerState* pws;
    const ReferenceOrbit* pOrbit;
    int64_t length;  // the orbit's steps the picture needs
    LONG lPerMilleTold;
};

void TellProgress(ReferencePoll* p, LONG lPerMille)
{
    if (lPerMille != p->lPerMilleTold && SharedLoad(p->pws->pParams->fReportProgress)) {
        WinPostMsg(p->pws->pParams->hwndClient, UM_REFERENCE_PROGRESS, MPFROMLONG(lPerMille), nullptr);
        p->lPerMilleTold = lPerMille;
    }
}

// Between two chunks of the reference: its progress, and whether a
// message waits (it stays in the queue for the dispatch loop).
bool PollQueue(void* pCtx)
{
    auto* p = static_cast<ReferencePoll*>(pCtx);
    // The orbit is the most of the work, the table the rest (a tenth is
    // about its share of a long orbit's at 1e-1000); it is told as done
    // once made.
    const int64_t done = std::min(p->pOrbit->Size() - 1, p->length);
    TellProgress(p, static_cast<LONG>(done * 900 / (p->length > 0 ? p->length : 1)));
    QMSG qmsg;
    return WinPeekMsg(p->pws->hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE);
}

bool SameReference(const DeepRegion& a, const DeepRegion& b)
{
    return a.re.Bits() == b.re.Bits() && a.im.Bits() == b.im.Bits() && mpfr_equal_p(a.re.get(), b.re.get()) &&
           mpfr_equal_p(a.im.get(), b.im.get());
}

// The orbit of the frame's reference for the limit: the kept one where it
// is that point's and not longer than the limit needs (a fresh picture's
// orbit ends there too), else a new one. One that a pass of the idle class
// may still read is copied before it grows.
std::shared_ptr<ReferenceOrbit> OrbitFor(WorkerState* pws, const DeepRegion& frame, int64_t length)
{
    if (pws->orbit && SameReference(pws->orbitFrame, frame) && pws->orbit->Size() - 1 <= length) {
        if (pws->orbit.use_count() > 1)
            pws->orbit = std::make_shared<ReferenceOrbit>(*pws->orbit);
        return pws->orbit;
    }
    pws->orbit.reset();
    pws->orbit = DeepReference(frame);
    pws->orbitFrame = frame;
    return pws->orbit;
}

}  // namespace

DeepGridEnd DeepPassGrid(WorkerState* pws, PixelGrid* pGrid)
{
    const DeepCell cell = DeepCellOf(*pws->deep);
    const int32_t limit = pws->maxIter;
    if (!pws->picture || pws->picture->limit != limit || !SameDeepRegion(pws->pictureFrame, cell.frame)) {
        // The old picture goes first: its orbit may be the one to extend.
        pws->picture.reset();
        try {
            const int64_t length = DeepOrbitLength(limit);
            std::shared_ptr<ReferenceOrbit> orbit = OrbitFor(pws, cell.frame, length);
            ReferencePoll poll{pws, orbit.get(), length, -1};
            auto picture = std::make_shared<DeepPicture>();
            if (!MakeDeepPicture(cell.frame, limit, true, orbit, PollQueue, &poll, picture.get()))
                return DeepGridEnd::Stopped;
            TellProgress(&poll, 1000);
            pws->picture = std::move(picture);
            pws->pictureFrame = cell.frame;
        } catch (const std::bad_alloc&) {
            // Nothing of it is kept: the memory goes back at once.
            pws->orbit.reset();
            WinPostMsg(pws->pParams->hwndClient, UM_DEEP_NO_MEMORY, MPFROMLONG(limit), nullptr);
            return DeepGridEnd::NoMemory;
        }
    }
    *pGrid = PixelGrid::OfDeep(pws->picture).Part(cell.col0, cell.row0, pws->cx, pws->cy, false);
    return DeepGridEnd::Ready;
}
