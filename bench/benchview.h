// A view made as the program makes it, for the measurements from a new
// size to the finished picture (one copy a benchmark program).
#pragma once

#include "itertimes.h"
#include "scenes.h"
#include "dialogs/dialogs.h"
#include "platform/core/inspect.h"
#include "view/createview.h"
#include "view/view.h"
#include "viewdata/profile.h"
#include "worker/workerstate.h"

inline int g_cDone = 0;
// When the last new size and the last pass's end reached the view.
inline IterationTimes::Clock::time_point g_tSize, g_tDone;

inline MRESULT CountingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_SIZE)
        g_tSize = IterationTimes::Clock::now();
    if (msg == UM_CALC_DONE) {
        g_cDone += 1;
        g_tDone = IterationTimes::Clock::now();
    }
    return ViewWndProc(hwnd, msg, mp1, mp2);
}

// The view has shown the end of its pass and nothing more is on its way:
// its pass is done, its worker sleeps, no message waits and no part of the
// client is still to be painted.
inline bool Finished(const ViewData* pvd, int cDone)
{
    QMSG q;
    RECTL rcl;
    const HMQ hmqWorker = SharedLoad(pvd->calc.hmqWorker);
    return g_cDone >= cDone && hmqWorker != NULLHANDLE && NullQueueIsIdle(hmqWorker) &&
           !WinPeekMsg(habMain, &q, NULLHANDLE, 0, 0, PM_NOREMOVE) && !WinQueryUpdateRect(pvd->calc.hwndClient, &rcl);
}

// The program's start and a view of the scene's region with a cx by cy
// client; null when none could be made. *phmq gets the thread's queue.
inline ViewData* OpenSceneView(const Scene& s, int cx, int cy, HMQ* phmq)
{
    habMain = WinInitialize(0);
    *phmq = WinCreateMsgQueue(habMain, 0);
    WinRegisterClass(habMain, VIEW_CLASS, CountingProc, CS_SIZEREDRAW, 4);
    RegisterViewResources();
    RegisterDialogResources();
    auto* pvd = new ViewData(DefaultTemplate());
    pvd->cb = sizeof(ViewData);
    pvd->fIdlePriority = FALSE;
    const SceneRegion r = RegionOf(s, cx, cy);
    StoreRegion(pvd->calc, Region{r.reLeft, r.reRight, r.imTop, r.imBottom});
    pvd->calc.maxIter = s.limit;
    g_cDone = 0;
    return CreateView(pvd, cx, cy) ? pvd : nullptr;
}
