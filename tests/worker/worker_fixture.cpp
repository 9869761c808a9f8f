/*
 * Lets the tests call the worker's request functions directly on their own thread, whose queue
 * serves as the worker's, while a second thread owns the client window. That window thread handles
 * no messages, so the worker's notifications pile up in its queue, where the tests read them.
 * StartImage puts a bitmap of the wanted size in the memory space and then makes the requests; Row
 * and States read back colours and pixel states. The helpers at the end pin the calling thread to
 * one processor and keep the processors busy for timing tests.
 */
#include "worker_fixture.h"

#include <algorithm>
#include <cstring>

#include "engine/rowteam.h"

namespace {

MRESULT QuietProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

void WorkerFixture::SetUp()
{
    hab = WinInitialize(0);
    ASSERT_NE(WinCreateMsgQueue(hab, 0), NULLHANDLE);
    ws.hmq = WinQueryQueueOfThread();
    std::promise<std::pair<HWND, HMQ>> created;
    auto fCreated = created.get_future();
    auto fRelease = m_release.get_future();
    // Captures created by reference, which holds because SetUp stays in fCreated.get() until the
    // value is set.
    m_windowThread = std::thread([&created, fRelease = std::move(fRelease)]() mutable {
        HAB habWin = WinInitialize(0);
        HMQ hmq = WinCreateMsgQueue(habWin, 0);
        WinRegisterClass(habWin, "WorkerTestClient", QuietProc, 0, 4);
        HWND hwnd = WinCreateWindow(HWND_OBJECT, "WorkerTestClient", "", 0, 0, 0, 256, 256, NULLHANDLE,
                                    HWND_TOP, 0, nullptr, nullptr);
        created.set_value({hwnd, hmq});
        // Blocks without fetching messages; a message loop here would remove the notifications
        // before a test could count them.
        fRelease.wait();
        WinDestroyWindow(hwnd);
        WinDestroyMsgQueue(hmq);
    });
    auto [hwnd, hmq] = fCreated.get();
    calc.hwndClient = hwnd;
    hmqClient = hmq;
    m_hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL sizl{0, 0};
    calc.hpsMem = GpiCreatePS(hab, m_hdc, &sizl, PU_PELS | GPIA_ASSOC);
    calc.hmqWorker = ws.hmq;
    calc.colorMode = 0;
    calc.seed = 32;
    calc.colorChange = 10;
    // Kept across InitWorkerState, so that ws ends up with this thread's queue whatever that call
    // stores.
    HMQ hmqWorker = ws.hmq;
    InitWorkerState(&ws, &calc);
    ws.hab = hab;
    ws.hmq = hmqWorker;
}

void WorkerFixture::TearDown()
{
    FreeWorkerBuffers(&ws);
    HBITMAP hbm = GpiSetBitmap(calc.hpsMem, NULLHANDLE);
    if (hbm != NULLHANDLE)
        GpiDeleteBitmap(hbm);
    GpiDestroyPS(calc.hpsMem);
    DevCloseDC(m_hdc);
    m_release.set_value();
    m_windowThread.join();
    WinDestroyMsgQueue(ws.hmq);
}

void WorkerFixture::StartImage(LONG cx, LONG cy, double reLeft, double reRight, double imBottom, double imTop,
                               LONG limit)
{
    calc.cx = cx;
    calc.cy = cy;
    // Region takes the top edge before the bottom one, the reverse of this function's parameters.
    StoreRegion(calc, Region{reLeft, reRight, imTop, imBottom});
    calc.maxIter = limit;
    // With an empty size the bitmap of the previous image stays selected.
    if (cx > 0 && cy > 0) {
        const BITMAPINFOHEADER2 bmih = Bitmap24Header(cx, cy);
        HBITMAP old = GpiSetBitmap(calc.hpsMem, GpiCreateBitmap(calc.hpsMem, &bmih, 0, nullptr, nullptr));
        if (old != NULLHANDLE)
            GpiDeleteBitmap(old);
    }
    SetRegionRequest(&ws);
    MakePaletteRequest(&ws, nullptr);
    ResizeRequest(&ws);
}

std::vector<ULONG> WorkerFixture::Notifications() const
{
    std::vector<ULONG> out;
    // Peeking leaves the messages queued, so the list grows over a test and callers compare it
    // with an earlier size.
    for (const QMSG& q : NullPeekQueue(hmqClient))
        out.push_back(q.msg);
    return out;
}

std::vector<BYTE> WorkerFixture::Row(LONG y) const
{
    const BITMAPINFO2 bmi = Row24Info(calc.cx);
    std::vector<BYTE> row(RowBytes24(calc.cx));
    GpiQueryBitmapBits(calc.hpsMem, y, 1, row.data(), &bmi);
    return row;
}

std::vector<BYTE> WorkerFixture::States() const
{
    const size_t n = static_cast<size_t>(ws.cx) * static_cast<size_t>(ws.cy);
    return ws.pbPixelState ? std::vector<BYTE>(ws.pbPixelState, ws.pbPixelState + n) : std::vector<BYTE>();
}

OneProcessor::OneProcessor()
{
    sched_getaffinity(0, sizeof m_before, &m_before);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Threads started later by this thread inherit the mask. If sched_getcpu fails with -1,
    // processor 0 is taken.
    CPU_SET(std::max(0, sched_getcpu()), &one);
    sched_setaffinity(0, sizeof one, &one);
}

OneProcessor::~OneProcessor()
{
    sched_setaffinity(0, sizeof m_before, &m_before);
}

BusyMachine::BusyMachine(std::chrono::steady_clock::duration maxBusy) : m_end(std::chrono::steady_clock::now() + maxBusy)
{
    cpu_set_t set;
    // Counts the processors this thread may use: under a OneProcessor that is 1, so one spinning
    // thread is enough.
    const int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    for (int i = 0; i < std::max(1, n); ++i)
        m_threads.emplace_back([this] {
            while (m_fSpin.load(std::memory_order_relaxed) && Busy()) {
            }
        });
}

void BusyMachine::Stop()
{
    m_fSpin = false;
    for (std::thread& t : m_threads)
        t.join();
    // A thread can be joined only once; with the list emptied, a second Stop does nothing.
    m_threads.clear();
}

std::chrono::steady_clock::duration BusyTimeFor(double reLeft, double reRight, double imBottom, double imTop, int32_t cx,
                                                int32_t cy, int32_t limit)
{
    BusyMachine busy(std::chrono::minutes(10));
    const auto start = std::chrono::steady_clock::now();
    PictureIterations(reLeft, reRight, imBottom, imTop, cx, cy, limit);
    const auto regular = std::chrono::steady_clock::now() - start;
    // Timed against the spinning threads, so the share lost to them is included. A picture taking
    // 0.5 s gives 20 s; one taking 0.03 s gives 1.2 s, raised to 2 s.
    return std::max<std::chrono::steady_clock::duration>(40 * regular, std::chrono::seconds(2));
}
