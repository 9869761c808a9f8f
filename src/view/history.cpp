/*
 * Keeps two bounded stacks of view states for each view and moves the view along them. A push adds
 * a state to the back stack and empties the forward one; a step instead moves the present state to
 * the opposite stack and applies the one it took. Commands and loads are bracketed: the state is
 * noted beforehand and pushed afterwards only if it has changed. A view without a history object
 * still works: pushes and load notes do nothing, and steps return FALSE.
 */
#include "history.h"

#include <deque>
#include <new>

#include "imagefile/imageformat.h"
#include "shortcuts.h"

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

void PostToWorker(const ViewData* pvd, ULONG msg)
{
    WinPostQueueMsg(SharedLoad(pvd->calc.hmqWorker), msg, nullptr, nullptr);
}

}  // namespace

ViewState CurrentViewState(const ViewData* pvd)
{
    const CalcParams& c = pvd->calc;
    return ViewState{{SharedLoad(c.reLeft), SharedLoad(c.reRight), SharedLoad(c.imTop), SharedLoad(c.imBottom)},
                     SharedLoad(c.maxIter),
                     SharedLoad(c.colorMode),
                     SharedLoad(c.seed),
                     SharedLoad(c.colorChange)};
}

bool SameViewState(const ViewState& a, const ViewState& b)
{
    return a.region.reLeft == b.region.reLeft && a.region.reRight == b.region.reRight &&
           a.region.imTop == b.region.imTop && a.region.imBottom == b.region.imBottom && a.maxIter == b.maxIter &&
           a.colorMode == b.colorMode && a.seed == b.seed && a.colorChange == b.colorChange;
}

void PushHistoryState(ViewData* pvd, const ViewState& st)
{
    ViewHistory* ph = pvd->pHistory;
    if (!ph)
        return;
    // Forward goes even when the state then proves a duplicate and is not pushed.
    ph->forward.clear();
    if (!ph->back.empty() && SameViewState(ph->back.back(), st))
        return;
    PushBounded(ph->back, st);
}

void PushHistory(ViewData* pvd)
{
    PushHistoryState(pvd, CurrentViewState(pvd));
}

void GoToViewState(HWND hwnd, ViewData* pvd, const ViewState& st)
{
    // Taken before the stores below, which overwrite the values that decide whether the palette
    // must be made again.
    const ViewState now = CurrentViewState(pvd);
    CancelSelection(hwnd, pvd);
    CalcParams& c = pvd->calc;
    SharedStore(c.reLeft, st.region.reLeft);
    SharedStore(c.reRight, st.region.reRight);
    SharedStore(c.imTop, st.region.imTop);
    SharedStore(c.imBottom, st.region.imBottom);
    SharedStore(c.maxIter, st.maxIter);
    SharedStore(c.colorMode, st.colorMode);
    SharedStore(c.seed, st.seed);
    SharedStore(c.colorChange, st.colorChange);
    // The posts follow all the stores, so the worker finds the new state when it handles them.
    if (st.colorMode != now.colorMode || st.seed != now.seed || st.colorChange != now.colorChange)
        PostToWorker(pvd, UM_MAKE_PALETTE);
    // A new region marks every pixel new and adopts the limit, so the
    // picture is the state's own whatever the view showed before.
    PostToWorker(pvd, UM_SET_REGION);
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
    // A pointer already in the new record is overwritten, not freed, so the record must not own a
    // history yet.
    pvdNew->pHistory = nullptr;
    if (!pFrom->pHistory)
        return;
    pvdNew->pHistory = new (std::nothrow) ViewHistory;
    if (!pvdNew->pHistory)
        return;
    pvdNew->pHistory->back = pFrom->pHistory->back;
    pvdNew->pHistory->forward = pFrom->pHistory->forward;
    const ViewState stFrom = CurrentViewState(pFrom);
    // When the states differ, this push also clears the Forward entries just copied; when they are
    // equal, both stacks stay as copied.
    if (!SameViewState(stFrom, CurrentViewState(pvdNew)))
        PushHistoryState(pvdNew, stFrom);
}

void OnCommandKeepingHistory(HWND hwnd, ViewData* pvd, USHORT id)
{
    const ViewState before = CurrentViewState(pvd);
    OnCommand(hwnd, pvd, id);
    // A dialog's nested loop may have seen the view close.
    if (static_cast<ViewData*>(WinQueryWindowPtr(hwnd, QWL_USER)) != pvd)
        return;
    if (!SameViewState(before, CurrentViewState(pvd)))
        PushHistoryState(pvd, before);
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
    // A discarded answer leaves the flag and the kept state in place for the load still running.
    if (!ph || !ph->fLoadAsked || rc == LOAD_DISCARDED)
        return;
    ph->fLoadAsked = false;
    // The comparison decides, not rc: a failed load that left the state alone pushes nothing and
    // keeps Forward.
    if (!SameViewState(ph->beforeLoad, CurrentViewState(pvd)))
        PushHistoryState(pvd, ph->beforeLoad);
}
