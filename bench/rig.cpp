/*
 * Runs a view's calculation worker without a display, in two ways. WorkerRig calls the worker's
 * request functions and CalculationLoop directly on the calling thread, while a second thread owns
 * the client window and discards its messages. ThreadRig starts the real worker thread, posts
 * requests to its queue and counts the start and done messages that reach its own window. Those
 * counters change only while the calling thread dispatches messages, so its waits work by pumping
 * the queue. Both rigs give the worker a memory bitmap as its picture.
 */
#include "rig.h"

#include <future>

#include "viewdata/deepplace.h"
#include "worker/worker.h"

namespace {

MRESULT DiscardProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_PAINT) {
        RECTL rcl;
        // The begin and end pair validates the window; without it WM_PAINT would keep coming back.
        WinEndPaint(WinBeginPaint(hwnd, NULLHANDLE, &rcl));
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void SetRegion(CalcParams& calc, int cx, int cy, const Scene& scene)
{
    // For a centre of -0.5, 0 and a width of 3.5 at 1920 by 1080, the height is 3.5 * 1080 / 1920
    // = 1.96875, so the edges are -2.25, 1.25, 0.984375 and -0.984375. Region takes the top before
    // the bottom, SceneRegion holds them the other way round.
    const SceneRegion r = RegionOf(scene, cx, cy);
    calc.cx = cx;
    calc.cy = cy;
    StoreRegion(calc, Region{r.reLeft, r.reRight, r.imTop, r.imBottom});
    calc.maxIter = scene.limit;
    calc.colorMode = 0;
    calc.seed = 32;
    calc.colorChange = 10;
}

HPS MemoryPicture(HAB hab, HDC* phdc, int cx, int cy)
{
    *phdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL sizl{0, 0};
    HPS hps = GpiCreatePS(hab, *phdc, &sizl, PU_PELS | GPIA_ASSOC);
    const BITMAPINFOHEADER2 bmih = Bitmap24Header(cx, cy);
    GpiSetBitmap(hps, GpiCreateBitmap(hps, &bmih, 0, nullptr, nullptr));
    return hps;
}

void FreePicture(HPS hps, HDC hdc)
{
    // A bitmap still selected in a presentation space cannot be deleted, so it is taken out first;
    // the call returns the one that was set.
    HBITMAP hbm = GpiSetBitmap(hps, NULLHANDLE);
    if (hbm != NULLHANDLE)
        GpiDeleteBitmap(hbm);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
}

constexpr const char* DISCARD_CLASS = "ZentoloBenchDiscard";

}  // namespace

WorkerRig::WorkerRig(int cx, int cy, const Scene& scene)
{
    m_hab = WinInitialize(0);
    // This queue belongs to the constructing thread, so the rig's other methods must be called on
    // that same thread.
    HMQ hmq = WinCreateMsgQueue(m_hab, 0);
    std::promise<HWND> created;
    std::future<HWND> fCreated = created.get_future();
    m_windowThread = std::thread([&created] {
        HAB hab = WinInitialize(0);
        HMQ hmqWin = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, DISCARD_CLASS, DiscardProc, 0, 4);
        HWND hwnd = WinCreateWindow(HWND_OBJECT, DISCARD_CLASS, "", 0, 0, 0, 16, 16, NULLHANDLE, HWND_TOP, 0,
                                    nullptr, nullptr);
        created.set_value(hwnd);
        QMSG qmsg;
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &qmsg);
        // Only the thread that created a window may destroy it, so this happens here once WM_QUIT
        // has ended the loop.
        WinDestroyWindow(hwnd);
        WinDestroyMsgQueue(hmqWin);
    });
    // Blocks until the window exists, since the worker state set up below needs its handle.
    m_hwndClient = fCreated.get();
    SetRegion(m_calc, cx, cy, scene);
    m_calc.hwndClient = m_hwndClient;
    m_calc.hmqWorker = hmq;
    m_calc.hpsMem = MemoryPicture(m_hab, &m_hdc, cx, cy);
    InitWorkerState(&m_ws, &m_calc);
    m_ws.hab = m_hab;
    m_ws.hmq = hmq;
    SetRegionRequest(&m_ws);
    MakePaletteRequest(&m_ws, nullptr);
    ResizeRequest(&m_ws);
}

WorkerRig::~WorkerRig()
{
    FreeWorkerBuffers(&m_ws);
    FreePicture(m_calc.hpsMem, m_hdc);
    WinPostMsg(m_hwndClient, WM_QUIT, nullptr, nullptr);
    m_windowThread.join();
    WinDestroyMsgQueue(m_ws.hmq);
}

void WorkerRig::FullPass()
{
    SetRegionRequest(&m_ws);
    CalculationLoop(&m_ws);
}

void WorkerRig::PanAndFill(PanDirectionId dir, int steps)
{
    // A message already waiting ends a pan request after its first step.
    for (int i = 0; i < steps; ++i) {
        WinPostQueueMsg(m_ws.hmq, UM_SCROLL_STOP, nullptr, nullptr);
        PanRequest(&m_ws, dir);
        QMSG qmsg;
        // Takes the stop message out again; otherwise 64 steps would leave 64 of them waiting when
        // CalculationLoop starts.
        WinGetMsg(m_ws.hab, &qmsg, NULLHANDLE, 0, 0);
    }
    CalculationLoop(&m_ws);
}

namespace {

constexpr const char* RIG_CLASS = "ZentoloBenchClient";

MRESULT RigProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto* ev = static_cast<ThreadRig::Events*>(WinQueryWindowPtr(hwnd, QWL_USER));
    switch (msg) {
    case WM_CREATE:
        // mp1 is the control data given to WinCreateWindow, here the rig's m_events.
        WinSetWindowPtr(hwnd, QWL_USER, mp1);
        return nullptr;
    case UM_CALC_STARTED:
        ++ev->cStarted;
        return nullptr;
    case UM_CALC_DONE:
        ev->tDone = ThreadRig::Clock::now();
        ++ev->cDone;
        return nullptr;
    case WM_PAINT: {
        RECTL rcl;
        WinEndPaint(WinBeginPaint(hwnd, NULLHANDLE, &rcl));
        return nullptr;
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace

ThreadRig::ThreadRig(int cx, int cy, const Scene& scene, bool fIdlePriority)
{
    HAB hab = WinInitialize(0);
    m_hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, RIG_CLASS, RigProc, 0, 4);
    CalcParams& calc = m_view.calc;
    SetRegion(calc, cx, cy, scene);
    calc.hpsMem = MemoryPicture(hab, &m_view.hdcMem, cx, cy);
    calc.hwndClient = WinCreateWindow(HWND_OBJECT, RIG_CLASS, nullptr, 0, 0, 0, cx, cy, NULLHANDLE, HWND_TOP, 0,
                                      &m_events, nullptr);
    m_tid = BeginThread(WorkerThread, WORKER_STACK_SIZE, &calc);
    // The priority a view gives its worker.
    if (fIdlePriority)
        DosSetPriority(PRTYS_THREAD, PRTYC_IDLETIME, +10, static_cast<TID>(m_tid));
    else
        DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, static_cast<TID>(m_tid));
    // The start-up order of a view: region, palette, size.
    QMSG qmsg;
    // The requests below need the worker's queue, so messages are handled until its handle appears
    // in the shared record.
    while (SharedLoad(calc.hmqWorker) == NULLHANDLE && WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);
    const HMQ hmqWorker = SharedLoad(calc.hmqWorker);
    WinPostQueueMsg(hmqWorker, UM_SET_REGION, nullptr, nullptr);
    WinPostQueueMsg(hmqWorker, UM_MAKE_PALETTE, nullptr, nullptr);
    WinPostQueueMsg(hmqWorker, UM_RESIZE, nullptr, nullptr);
}

void ThreadRig::Close()
{
    // An idle-class worker might hardly run on a busy machine, so it is raised before it is asked
    // to quit.
    DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, static_cast<TID>(m_tid));
    WinPostQueueMsg(WorkerQueue(), UM_QUIT, nullptr, nullptr);
    TID tid = static_cast<TID>(m_tid);
    DosWaitThread(&tid, DCWW_WAIT);
    m_fClosed = true;
}

ThreadRig::~ThreadRig()
{
    HAB hab = WinInitialize(0);
    // After Close the thread has already ended, so only the window, picture and queue remain to be
    // freed.
    if (!m_fClosed) {
        WinPostQueueMsg(WorkerQueue(), UM_QUIT, nullptr, nullptr);
        TID tid = static_cast<TID>(m_tid);
        DosWaitThread(&tid, DCWW_WAIT);
    }
    QMSG qmsg;
    // The worker's last posts and the paints still owed are handled
    // before the window goes.
    while (WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE))
        WinDispatchMsg(hab, &qmsg);
    WinDestroyWindow(m_view.calc.hwndClient);
    FreePicture(m_view.calc.hpsMem, m_view.hdcMem);
    WinDestroyMsgQueue(m_hmq);
}

void ThreadRig::GoToPlace(const DeepPlaceRef& place, LONG limit)
{
    CalcParams& calc = m_view.calc;
    // Limit and edges are stored before the post, so they are in place when the worker takes the
    // message. The heap copy of the place travels with the message and is deleted here only if the
    // post fails.
    SharedStore(calc.maxIter, limit);
    StoreRegion(calc, RegionOfPlace(*place));
    auto* pPlace = new DeepPlaceRef(place);
    if (!WinPostQueueMsg(WorkerQueue(), UM_SET_DEEP, pPlace, nullptr))
        delete pPlace;
}

HMQ ThreadRig::WorkerQueue() const
{
    return SharedLoad(m_view.calc.hmqWorker);
}

// Returns once both counts are reached, or on WM_QUIT. A target of 0 is met from the outset, which
// lets each caller wait for one count alone.
void ThreadRig::PumpUntil(int cStarted, int cDone)
{
    HAB hab = WinInitialize(0);
    QMSG qmsg;
    while ((m_events.cStarted < cStarted || m_events.cDone < cDone) && WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);
}

void ThreadRig::WaitStarted()
{
    // One more start than ends means a pass is running: with 2 ended it waits for the third start,
    // and returns at once if that was already counted.
    PumpUntil(m_events.cDone + 1, 0);
}

ThreadRig::Clock::time_point ThreadRig::WaitDone()
{
    // The target is fixed on entry, so a start that arrives while pumping does not prolong the
    // wait. With no pass running it returns the previous end's time at once.
    PumpUntil(0, m_events.cStarted);
    return m_events.tDone;
}

ThreadRig::Clock::time_point ThreadRig::RestartAndWaitDone()
{
    WinPostQueueMsg(WorkerQueue(), UM_SET_REGION, nullptr, nullptr);
    return WaitDone();
}
