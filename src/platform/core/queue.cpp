// Anchor blocks and message queues. A queue belongs to the thread that
// created it. Posting locks the queue and appends; the receiving thread is
// woken only when the post comes from another thread. The queue's mutex
// makes a post and the get that takes it a release/acquire pair, so fields
// written before a post are seen by the receiver.
#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "../host/driver.h"
#include "../pmwin.h"
#include "inspect.h"
#include "internal.h"

namespace {

using Clock = std::chrono::steady_clock;

// Shorter than the frame of any common screen: paints a frame apart look
// as smooth as paints a row apart.
constexpr auto PAINT_FRAME = std::chrono::milliseconds(8);

struct Timer {
    HWND hwnd;
    ULONG id;
    Clock::duration period;
    Clock::time_point due;
};

struct MsgQueue {
    HMQ hmq = NULLHANDLE;
    std::thread::id owner;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<QMSG> posted;
    uint64_t wakeSeq = 0;  // advanced by every wake-up, so none is lost
    bool fWaiting = false;  // the owner sleeps in WinGetMsg
    // The owner sleeps until its paint frame ends (or something is posted),
    // and paints then what was invalidated meanwhile, unwoken.
    bool fPaintFrame = false;
    Clock::time_point lastPaint{};  // when the owner last took a WM_PAINT; the owner's own
    std::atomic<uint32_t>* pSignal = nullptr;  // WinSetQueueSignal's
    std::vector<Timer> timers;  // started by the owner, for its windows
};

// The tables live as long as the process: a worker that is still leaving
// when main returns must not find them destroyed.
std::mutex& g_queuesLock = *new std::mutex;
std::unordered_map<HMQ, std::shared_ptr<MsgQueue>>& g_queues = *new std::unordered_map<HMQ, std::shared_ptr<MsgQueue>>;
HMQ g_nextQueue = 1;
std::atomic<HAB> g_nextAnchor{1};
thread_local std::shared_ptr<MsgQueue> t_queue;

const auto g_start = std::chrono::steady_clock::now();

std::shared_ptr<MsgQueue> FindQueue(HMQ hmq)
{
    std::lock_guard lock(g_queuesLock);
    auto it = g_queues.find(hmq);
    return it == g_queues.end() ? nullptr : it->second;
}

bool Matches(const QMSG& qmsg, HWND hwndFilter, ULONG first, ULONG last)
{
    if (hwndFilter != NULLHANDLE && qmsg.hwnd != hwndFilter)
        return false;
    if (first == 0 && last == 0)
        return true;
    return qmsg.msg >= first && qmsg.msg <= last;
}

// Under the queue's lock, so that the word is never touched after its
// owner took it back.
void AdvanceSignal(MsgQueue& q)
{
    if (q.pSignal) {
        q.pSignal->fetch_add(1, std::memory_order_release);
        q.pSignal->notify_all();
    }
}

void NotifyReceiver(MsgQueue& q)
{
    q.wake.notify_all();
    if (std::this_thread::get_id() != q.owner)
        HostCurrentDriver().pfnWakeHostThread();
}

// A timer of the queue that is due now, for the filter; with fRemove its
// next period begins. Called with the queue locked; false when none is due.
bool DueTimer(MsgQueue& q, PQMSG pqmsg, HWND hwndFilter, ULONG first, ULONG last, bool fRemove,
              Clock::time_point* pNext)
{
    const Clock::time_point now = Clock::now();
    *pNext = Clock::time_point::max();
    for (Timer& t : q.timers) {
        const QMSG qmsg{t.hwnd, WM_TIMER, MPFROMULONG(t.id), nullptr, core::TickCount(), {0, 0}, 0};
        if (!Matches(qmsg, hwndFilter, first, last))
            continue;
        if (t.due <= now) {
            *pqmsg = qmsg;
            if (fRemove)
                t.due = now + t.period;
            return true;
        }
        *pNext = std::min(*pNext, t.due);
    }
    return false;
}

// Takes the next message for the calling thread's queue: posted messages
// first, then a WM_PAINT for a window with an update region, then a timer
// that is due. Returns false
// when nothing is there (and, with fWait, never returns false).
bool NextMessage(PQMSG pqmsg, HWND hwndFilter, ULONG first, ULONG last, bool fRemove, bool fWait)
{
    std::shared_ptr<MsgQueue> q = t_queue;
    if (!q)
        return false;
    const bool paintInRange = (first == 0 && last == 0) || (WM_PAINT >= first && WM_PAINT <= last);
    for (;;) {
        std::unique_lock lock(q->lock);
        const uint64_t seq = q->wakeSeq;
        lock.unlock();
        // What other threads did to windows reaches the driver here, on the
        // host thread, before anything is taken or waited for. A call left
        // after this advances the sequence read above, so the wait below
        // ends at once for it.
        core::RunPendingDriverCalls();
        lock.lock();
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            if (Matches(*it, hwndFilter, first, last)) {
                *pqmsg = *it;
                if (fRemove)
                    q->posted.erase(it);
                return true;
            }
        }
        lock.unlock();

        if (paintInRange) {
            HWND hwnd = core::FindWindowToPaint(q->hmq, hwndFilter);
            if (hwnd != NULLHANDLE) {
                *pqmsg = QMSG{hwnd, WM_PAINT, nullptr, nullptr, core::TickCount(), {0, 0}, 0};
                q->lastPaint = Clock::now();
                return true;
            }
        }
        Clock::time_point nextTimer;
        lock.lock();
        if (DueTimer(*q, pqmsg, hwndFilter, first, last, fRemove, &nextTimer)) {
            lock.unlock();
            // A timer outlives nothing: one whose window is gone is dropped.
            if (core::QueueOfWindow(pqmsg->hwnd) == q->hmq)
                return true;
            lock.lock();
            std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == pqmsg->hwnd; });
            continue;
        }
        lock.unlock();
        if (!fWait)
            return false;

        // Within a frame of its last paint the thread paints again only at
        // the frame's end: a worker that invalidates row after row then
        // wakes it once a frame, not once a row.
        const Clock::time_point paintDue = q->lastPaint + PAINT_FRAME;
        const bool fFrame = paintInRange && Clock::now() < paintDue;
        const Clock::time_point until = fFrame ? std::min(nextTimer, paintDue) : nextTimer;
        const HostDriver& driver = HostCurrentDriver();
        if (driver.pfnWaitEvents && HostIsHostThread()) {
            lock.lock();
            const bool pending = q->wakeSeq != seq || !q->posted.empty();
            q->fPaintFrame = !pending && fFrame;
            lock.unlock();
            if (!pending) {
                if (until != Clock::time_point::max()) {
                    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
                    driver.pfnWakeAfter(static_cast<ULONG>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)));
                }
                driver.pfnWaitEvents();
            }
            lock.lock();
            q->fPaintFrame = false;
            lock.unlock();
            continue;
        }
        lock.lock();
        q->fWaiting = true;
        q->fPaintFrame = fFrame;
        const auto woken = [&] { return q->wakeSeq != seq || !q->posted.empty(); };
        if (until == Clock::time_point::max())
            q->wake.wait(lock, woken);
        else
            q->wake.wait_until(lock, until, woken);
        q->fPaintFrame = false;
        q->fWaiting = false;
    }
}

}  // namespace

namespace core {

void WakeQueue(HMQ hmq)
{
    std::shared_ptr<MsgQueue> q = FindQueue(hmq);
    if (!q)
        return;
    {
        std::lock_guard lock(q->lock);
        if (q->fPaintFrame)
            return;  // it wakes at its frame's end and paints
        ++q->wakeSeq;
        AdvanceSignal(*q);
    }
    NotifyReceiver(*q);
}

void WakeHostThread()
{
    std::shared_ptr<MsgQueue> host;
    {
        std::lock_guard lock(g_queuesLock);
        for (const auto& [hmq, q] : g_queues)
            if (HostIsHostThread(q->owner))
                host = q;
    }
    if (host) {
        {
            std::lock_guard lock(host->lock);
            ++host->wakeSeq;
        }
        host->wake.notify_all();
    }
    HostCurrentDriver().pfnWakeHostThread();
}

ULONG TickCount()
{
    auto elapsed = std::chrono::steady_clock::now() - g_start;
    return static_cast<ULONG>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace core

HAB WinInitialize(ULONG)
{
    return g_nextAnchor.fetch_add(1);
}

BOOL WinTerminate(HAB)
{
    return TRUE;
}

HMQ WinCreateMsgQueue(HAB, LONG)
{
    if (t_queue)
        return NULLHANDLE;  // one queue per thread
    auto q = std::make_shared<MsgQueue>();
    q->owner = std::this_thread::get_id();
    {
        std::lock_guard lock(g_queuesLock);
        q->hmq = g_nextQueue++;
        g_queues.emplace(q->hmq, q);
    }
    t_queue = q;
    return q->hmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq)
{
    if (!t_queue || t_queue->hmq != hmq)
        return FALSE;
    {
        std::lock_guard lock(g_queuesLock);
        g_queues.erase(hmq);
    }
    // Messages still queued are discarded with the queue; a heap string that
    // one of them carried is the sender's loss, as on the original system.
    t_queue.reset();
    return TRUE;
}

HMQ WinQueryQueueOfThread()
{
    return t_queue ? t_queue->hmq : NULLHANDLE;
}

BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    std::shared_ptr<MsgQueue> q = FindQueue(hmq);
    if (!q)
        return FALSE;
    {
        std::lock_guard lock(q->lock);
        q->posted.push_back(QMSG{NULLHANDLE, msg, mp1, mp2, core::TickCount(), {0, 0}, 0});
        AdvanceSignal(*q);
    }
    NotifyReceiver(*q);
    return TRUE;
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    std::shared_ptr<MsgQueue> q;
    if (hwnd == NULLHANDLE)
        q = t_queue;
    else
        q = FindQueue(core::QueueOfWindow(hwnd));
    if (!q)
        return FALSE;
    {
        std::lock_guard lock(q->lock);
        q->posted.push_back(QMSG{hwnd, msg, mp1, mp2, core::TickCount(), {0, 0}, 0});
        AdvanceSignal(*q);
    }
    NotifyReceiver(*q);
    return TRUE;
}

void WinSetQueueSignal(std::atomic<uint32_t>* pSignal)
{
    if (std::shared_ptr<MsgQueue> q = t_queue) {
        std::lock_guard lock(q->lock);
        q->pSignal = pSignal;
    }
    core::SetThreadSignal(pSignal);
}

ULONG WinStartTimer(HAB, HWND hwnd, ULONG idTimer, ULONG dtTimeout)
{
    std::shared_ptr<MsgQueue> q = t_queue;
    if (!q || idTimer == 0 || core::QueueOfWindow(hwnd) != q->hmq)
        return 0;
    const Clock::duration period = std::chrono::milliseconds(dtTimeout);
    std::lock_guard lock(q->lock);
    for (Timer& t : q->timers)
        if (t.hwnd == hwnd && t.id == idTimer) {
            t.period = period;
            t.due = Clock::now() + period;
            return idTimer;
        }
    q->timers.push_back(Timer{hwnd, idTimer, period, Clock::now() + period});
    return idTimer;
}

ULONG WinGetCurrentTime(HAB)
{
    return core::TickCount();
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG idTimer)
{
    std::shared_ptr<MsgQueue> q = t_queue;
    if (!q)
        return FALSE;
    std::lock_guard lock(q->lock);
    return std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == idTimer; }) > 0 ? TRUE
                                                                                                            : FALSE;
}

BOOL WinGetMsg(HAB, PQMSG pqmsg, HWND hwndFilter, ULONG first, ULONG last)
{
    if (!NextMessage(pqmsg, hwndFilter, first, last, true, true)) {
        *pqmsg = QMSG{};
        pqmsg->msg = WM_QUIT;  // a thread without a queue has nothing to wait for
    }
    return pqmsg->msg != WM_QUIT;
}

BOOL WinPeekMsg(HAB, PQMSG pqmsg, HWND hwndFilter, ULONG first, ULONG last, ULONG fl)
{
    return NextMessage(pqmsg, hwndFilter, first, last, (fl & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

MRESULT WinDispatchMsg(HAB, const QMSG* pqmsg)
{
    if (pqmsg->hwnd == NULLHANDLE)
        return nullptr;
    bool fOwnThread = false;
    PFNWP pfn = core::ProcedureOfWindow(pqmsg->hwnd, &fOwnThread);
    if (!pfn || !fOwnThread)
        return nullptr;
    return pfn(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    bool fOwnThread = false;
    PFNWP pfn = core::ProcedureOfWindow(hwnd, &fOwnThread);
    // A send is a direct call and only legal on the window's own thread;
    // across threads the program posts.
    assert(!pfn || fOwnThread);
    if (!pfn || !fOwnThread)
        return nullptr;
    return pfn(hwnd, msg, mp1, mp2);
}

std::vector<QMSG> NullPeekQueue(HMQ hmq)
{
    std::shared_ptr<MsgQueue> q = FindQueue(hmq);
    if (!q)
        return {};
    std::lock_guard lock(q->lock);
    return std::vector<QMSG>(q->posted.begin(), q->posted.end());
}

bool NullQueueIsIdle(HMQ hmq)
{
    std::shared_ptr<MsgQueue> q = FindQueue(hmq);
    if (!q)
        return true;
    std::lock_guard lock(q->lock);
    return q->fWaiting && q->posted.empty();
}
