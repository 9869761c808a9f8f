// The worker thread: set-up, the dispatch loop with its table of request
// handlers, and the teardown on UM_QUIT.
#include "worker.h"

#include "worker/saveload.h"
#include "palette.h"
#include "workerstate.h"

namespace {

// A handler returns false when the worker must end (UM_QUIT only).
typedef bool (*PFNREQUEST)(WorkerState* pws, const QMSG* pqmsg);

bool OnSetRegion(WorkerState* pws, const QMSG*)
{
    SetRegionRequest(pws);
    return true;
}

bool OnSetLimit(WorkerState* pws, const QMSG*)
{
    SetLimitRequest(pws);
    return true;
}

bool OnMakePalette(WorkerState* pws, const QMSG* pqmsg)
{
    MakePaletteRequest(pws, pqmsg->mp1);
    return true;
}

bool OnResize(WorkerState* pws, const QMSG*)
{
    ResizeRequest(pws);
    return true;
}

bool OnQuit(WorkerState* pws, const QMSG*)
{
    // The last post: after it the window may tear the view down.
    WinPostMsg(pws->pParams->hwndClient, UM_WORKER_GONE, nullptr, nullptr);
    FreeWorkerBuffers(pws);
    return false;
}

bool OnSave(WorkerState* pws, const QMSG*)
{
    SaveRequest(pws);
    return true;
}

bool OnLoad(WorkerState* pws, const QMSG* pqmsg)
{
    LoadRequest(pws, pqmsg->mp1);
    return true;
}

template <PanDirectionId dir>
bool OnScroll(WorkerState* pws, const QMSG*)
{
    PanRequest(pws, dir);
    return true;
}

// Indexed by message number - UM_SET_REGION; empty entries only enter the
// calculation loop.
const PFNREQUEST RequestTable[17] = {
    OnSetRegion,    // UM_SET_REGION
    OnSetLimit,     // UM_SET_LIMIT
    OnMakePalette,  // UM_MAKE_PALETTE
    OnResize,       // UM_RESIZE
    OnQuit,         // UM_QUIT
    OnScroll<PAN_UP>,     // UM_SCROLL_UP
    OnScroll<PAN_DOWN>,   // UM_SCROLL_DOWN
    OnScroll<PAN_LEFT>,   // UM_SCROLL_LEFT
    OnScroll<PAN_RIGHT>,  // UM_SCROLL_RIGHT
    nullptr,        // UM_SCROLL_STOP
    nullptr,        // UM_WORKER_GONE
    nullptr,        // UM_CALC_STARTED
    nullptr,        // UM_CALC_DONE
    OnSave,         // UM_SAVE
    nullptr,        // UM_SAVE_STARTED
    nullptr,        // UM_SAVE_DONE
    OnLoad,         // UM_LOAD
};
static_assert(UM_LOAD - UM_SET_REGION + 1 == 17);

bool OnPanBy(WorkerState* pws, const QMSG* pqmsg)
{
    PanByRequest(pws, LONGFROMMP(pqmsg->mp1), LONGFROMMP(pqmsg->mp2));
    return true;
}

// The requests beyond the original set, by number. UM_HOLD has no entry:
// it skips the calculation loop instead.
struct AddedRequest {
    ULONG msg;
    PFNREQUEST pfn;
};
bool OnSetDeep(WorkerState* pws, const QMSG* pqmsg)
{
    SetDeepRequest(pws, pqmsg->mp1);
    return true;
}

const AddedRequest AddedRequests[] = {
    {UM_PAN_BY, OnPanBy},
    {UM_SET_DEEP, OnSetDeep},
};

PFNREQUEST HandlerOf(ULONG msg)
{
    if (msg >= UM_SET_REGION && msg <= UM_LOAD)
        return RequestTable[msg - UM_SET_REGION];
    for (const AddedRequest& r : AddedRequests)
        if (r.msg == msg)
            return r.pfn;
    return nullptr;
}

}  // namespace

void WorkerThread(void* pArg)
{
    WorkerState ws;
    InitWorkerState(&ws, static_cast<CalcParams*>(pArg));
    ws.hab = WinInitialize(0);
    ws.hmq = WinCreateMsgQueue(ws.hab, 0);
    SharedStore(ws.pParams->hmqWorker, ws.hmq);
    WinPostMsg(ws.pParams->hwndClient, UM_WORKER_READY, nullptr, nullptr);

    for (;;) {
        QMSG qmsg;
        WinGetMsg(ws.hab, &qmsg, NULLHANDLE, 0, 0);
        // Steps that come after their pan ended move nothing and start no
        // pass (the picture may be a wheel's preview).
        if (qmsg.msg == UM_PAN_STEPS)
            continue;
        // The window is about to move or rescale the picture: nothing is
        // computed until its next request says what the picture is.
        if (qmsg.msg == UM_HOLD)
            continue;
        PFNREQUEST pfn = HandlerOf(qmsg.msg);
        if (pfn && !pfn(&ws, &qmsg))
            break;
        // An arrow key's pan: its steps, until a message ends it; the
        // uncovered strips are computed then, by the pass that follows.
        WaitWhilePanHolds(&ws);
        CalculationLoop(&ws);
    }
    WinDestroyMsgQueue(ws.hmq);
    WinTerminate(ws.hab);
}
