#include "history.h"

#include <deque>
#include <new>

#include "imagefile/imageformat.h"
#include "postworker.h"
#include "selection.h"

struct ViewHistory {
    std::deque<ViewState> back;     // newest last
    std::deque<ViewState> forward;  // the next Forward last
    bool fLoadAsked = false;        // a load was asked for and has not ended
    ViewState beforeLoad{};
};

namespace {

void PushBounded(std::deque<ViewState>& d, const ViewState& st)
{
    // Stacks grow only here, one entry at a time, or are copied whole from bounded ones, so a
    // single pop is enough: the push that makes 1001 entries drops the oldest from the front.
    d.push_back(st);
    if (d.size() > HISTORY_DEPTH)
        d.pop_front();
}

}  // namespace

void PushHistoryState(ViewData* pvd, const ViewState& st)
{
    ViewHistory* ph = pvd->pHistory;
    if (!ph)
        return;
    ph->forward.clear();
    if (!ph->back.empty() && SameLocation(ph->back.back(), st))
        return;
    PushBounded(ph->back, st);
}

void PushHistory(ViewData* pvd)
{
    PushHistoryState(pvd, CurrentViewState(pvd));
}

void GoToViewState(HWND hwnd, ViewData* pvd, const ViewState& st)
{
    const ViewState now = CurrentViewState(pvd);
    CancelSelection(hwnd, pvd);
    StoreLocation(pvd->calc, st);
    pvd->deep = st.deep;
    if (st.colorMode != now.colorMode || st.seed != now.seed || st.colorChange != now.colorChange)
        PostToWorker(pvd, UM_MAKE_PALETTE);
    // A new region marks every pixel new and adopts the limit, so the
    // picture is the state's own whatever the view showed before.
    PostViewPlace(pvd);
}

namespace {

// With A and B in back and C on show, Back shows B, leaving A in back and C in forward; Forward
// then shows C and returns B to back. PushHistoryState would not do here, as it clears the forward
// entries.
BOOL Step(HWND hwnd, ViewData* pvd, bool fBack)
{
    ViewHistory* ph = pvd->pHistory;
    if (!ph)
        return FALSE;
    std::deque<ViewState>& from = fBack ? ph->back : ph->forward;
    std::deque<ViewState>& to = fBack ? ph->forward : ph->back;
    if (from.empty())
        return FALSE;
    const ViewState st = from.back();
    from.pop_back();
    // Must come before GoToViewState, which overwrites the fields this snapshot reads.
    PushBounded(to, CurrentViewState(pvd));
    GoToViewState(hwnd, pvd, st);
    return TRUE;
}

}  // namespace

BOOL HistoryBack(HWND hwnd, ViewData* pvd)
{
    return Step(hwnd, pvd, true);
}

BOOL HistoryForward(HWND hwnd, ViewData* pvd)
{
    return Step(hwnd, pvd, false);
}

size_t HistoryBackDepth(const ViewData* pvd)
{
    return pvd->pHistory ? pvd->pHistory->back.size() : 0;
}

size_t HistoryForwardDepth(const ViewData* pvd)
{
    return pvd->pHistory ? pvd->pHistory->forward.size() : 0;
}

void AttachHistory(ViewData* pvd)
{
    if (!pvd->pHistory)
        pvd->pHistory = new (std::nothrow) ViewHistory;  // none: the view simply keeps no history
}

void ReleaseHistory(ViewData* pvd)
{
    delete pvd->pHistory;
    pvd->pHistory = nullptr;
}

void CopyHistory(ViewData* pvdNew, const ViewData* pFrom)
{
    pvdNew->pHistory = nullptr;
    if (!pFrom->pHistory)
        return;
    pvdNew->pHistory = new (std::nothrow) ViewHistory;
    if (!pvdNew->pHistory)
        return;
    pvdNew->pHistory->back = pFrom->pHistory->back;
    pvdNew->pHistory->forward = pFrom->pHistory->forward;
    const ViewState stFrom = CurrentViewState(pFrom);
    if (!SameLocation(stFrom, CurrentViewState(pvdNew)))
        PushHistoryState(pvdNew, stFrom);
}

void NoteLoadAsked(ViewData* pvd)
{
    ViewHistory* ph = pvd->pHistory;
    // While one load runs, a second one is refused by the worker: the state
    // before the first is the one to keep.
    if (!ph || ph->fLoadAsked)
        return;
    ph->fLoadAsked = true;
    ph->beforeLoad = CurrentViewState(pvd);
}

void OnLoadDoneHistory(ViewData* pvd, LONG rc)
{
    ViewHistory* ph = pvd->pHistory;
    if (!ph || !ph->fLoadAsked || rc == LOAD_DISCARDED)
        return;
    ph->fLoadAsked = false;
    if (!SameLocation(ph->beforeLoad, CurrentViewState(pvd)))
        PushHistoryState(pvd, ph->beforeLoad);
}
