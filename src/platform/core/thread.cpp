// The runtime's thread start with a requested stack size, the wait for a
// thread's end, and thread priorities kept per thread.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

#include "../pmdos.h"
#include "internal.h"

namespace {

struct ThreadRecord {
    TID tid = 0;
    pid_t kernelTid = 0;
    std::atomic<ULONG> ulClass{PRTYC_REGULAR};
    std::atomic<LONG> lDelta{0};
    bool fRunning = true;
    std::atomic<uint32_t>* pSignal = nullptr;  // WinSetQueueSignal's, under the table's lock
};

// Threads known to the layer. Never destroyed: a thread may still be
// leaving when main returns.
struct ThreadTable {
    std::mutex lock;
    std::condition_variable changed;
    std::unordered_map<TID, std::shared_ptr<ThreadRecord>> threads;
    TID nextTid = 1;
};
ThreadTable& g_threads = *new ThreadTable;

thread_local std::shared_ptr<ThreadRecord> t_self;
// The same record, for the calls any thread may make (a team's threads are
// not the layer's): reading a plain pointer registers no destructor, which
// glibc cannot do when memory has run out, and aborts.
thread_local ThreadRecord* t_pSelf = nullptr;

// The nice value the process started with. A thread inherits its creator's,
// so every thread the layer or the program starts goes back to this one:
// only the thread that raised itself runs above it.
int NiceOfThisThread()
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);  // the calling thread's
    return errno == 0 ? nice : 0;
}
const int g_startNice = NiceOfThisThread();  // read before main, on the main thread

void SetNice(pid_t kernelTid, int nice)
{
    if (kernelTid != 0 && getpriority(PRIO_PROCESS, static_cast<id_t>(kernelTid)) != nice)
        setpriority(PRIO_PROCESS, static_cast<id_t>(kernelTid), nice);
}

pid_t KernelTid()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

std::shared_ptr<ThreadRecord> Register(pid_t kernelTid)
{
    auto rec = std::make_shared<ThreadRecord>();
    rec->kernelTid = kernelTid;
    std::lock_guard lock(g_threads.lock);
    rec->tid = g_threads.nextTid++;
    g_threads.threads.emplace(rec->tid, rec);
    return rec;
}

// The calling thread's record; a thread the layer did not start gets one
// the first time it asks.
ThreadRecord& Self()
{
    if (!t_self) {
        t_self = Register(KernelTid());
        t_pSelf = t_self.get();
    }
    return *t_self;
}

std::shared_ptr<ThreadRecord> Find(TID tid)
{
    std::lock_guard lock(g_threads.lock);
    auto it = g_threads.threads.find(tid);
    return it == g_threads.threads.end() ? nullptr : it->second;
}


struct StartBlock {
    PFNTHREAD pfn;
    void* pArg;
    std::shared_ptr<ThreadRecord> rec;
};

void* ThreadMain(void* p)
{
    std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(p));
    t_self = start->rec;
    t_pSelf = t_self.get();
    SetNice(KernelTid(), g_startNice);  // not the raised priority of its creator
    {
        std::lock_guard lock(g_threads.lock);
        t_self->kernelTid = KernelTid();
    }
    g_threads.changed.notify_all();
    start->pfn(start->pArg);
    {
        std::lock_guard lock(g_threads.lock);
        t_self->fRunning = false;
        g_threads.threads.erase(t_self->tid);
    }
    g_threads.changed.notify_all();
    return nullptr;
}

// The smallest stack this system accepts, and room for what the layer and
// the C library need below the program's own frames (sanitizer builds
// need far more than the program itself).
size_t StackFor(ULONG cbRequested)
{
    long minimum = sysconf(_SC_THREAD_STACK_MIN);
    size_t cb = std::max<size_t>(cbRequested, minimum > 0 ? static_cast<size_t>(minimum) : 16384);
    return std::max<size_t>(cb, 1u << 20);
}

}  // namespace

int BeginThread(PFNTHREAD pfnStart, ULONG cbStack, void* pArg)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, StackFor(cbStack));
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto rec = Register(0);
    auto* start = new StartBlock{pfnStart, pArg, rec};
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, ThreadMain, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        std::lock_guard lock(g_threads.lock);
        g_threads.threads.erase(rec->tid);
        delete start;
        return -1;
    }
    // Wait until the thread knows its system id, so that a priority set
    // right after the start reaches it.
    std::unique_lock lock(g_threads.lock);
    g_threads.changed.wait(lock, [&] { return rec->kernelTid != 0 || !rec->fRunning; });
    return static_cast<int>(rec->tid);
}

APIRET DosWaitThread(TID* ptid, ULONG ulWait)
{
    std::unique_lock lock(g_threads.lock);
    auto it = g_threads.threads.find(*ptid);
    if (it == g_threads.threads.end())
        return ERROR_INVALID_THREADID;  // ended already, or never started
    std::shared_ptr<ThreadRecord> rec = it->second;
    if (ulWait == DCWW_NOWAIT)
        return ERROR_THREAD_NOT_TERMINATED;
    g_threads.changed.wait(lock, [&] { return !rec->fRunning; });
    return NO_ERROR;
}

APIRET DosSetPriority(ULONG ulScope, ULONG ulClass, LONG lDelta, TID tid)
{
    if (ulScope != PRTYS_THREAD || ulClass > PRTYC_TIMECRITICAL || lDelta < -31 || lDelta > 31)
        return ERROR_INVALID_PARAMETER;
    std::shared_ptr<ThreadRecord> rec = tid == 0 ? nullptr : Find(tid);
    ThreadRecord* pRec = tid == 0 ? &Self() : rec.get();
    if (!pRec)
        return ERROR_INVALID_THREADID;
    if (ulClass != PRTYC_NOCHANGE && pRec->ulClass.exchange(ulClass) != ulClass) {
        std::lock_guard lock(g_threads.lock);
        if (pRec->pSignal) {
            pRec->pSignal->fetch_add(1, std::memory_order_release);
            pRec->pSignal->notify_all();
        }
    }
    pRec->lDelta = lDelta;
    // Only a raise within the regular class puts the thread above the nice
    // value the process started with, where the system allows it; any other
    // setting takes a raised thread back to it. The thread never goes below
    // it (an ordinary user could not undo that), and the idle class is only
    // recorded: the work of a thread in it is done by threads that entered
    // it for good.
    const int nice = pRec->ulClass != PRTYC_IDLETIME && lDelta > 0 ? std::max(-20, g_startNice - (lDelta + 2) / 3)
                                                                    : g_startNice;
    SetNice(pRec->kernelTid, nice);
    return NO_ERROR;
}

ULONG DosQueryThreadClass(TID tid)
{
    if (tid == 0)
        return Self().ulClass;
    auto rec = Find(tid);
    return rec ? rec->ulClass.load() : PRTYC_NOCHANGE;
}

void DosEnterIdleClass(void)
{
    SetNice(KernelTid(), g_startNice);
    sched_param param{};
    sched_setscheduler(0, SCHED_IDLE, &param);  // refused only where the system has no idle class
    if (t_pSelf)
        t_pSelf->ulClass = PRTYC_IDLETIME;  // threads of the layer's own keep no record
}

void DosEnterRegularClass(void)
{
    SetNice(KernelTid(), g_startNice);
    if (t_pSelf) {
        t_pSelf->ulClass = PRTYC_REGULAR;
        t_pSelf->lDelta = 0;
    }
}

namespace core {

void SetThreadSignal(std::atomic<uint32_t>* pSignal)
{
    ThreadRecord& self = Self();
    std::lock_guard lock(g_threads.lock);
    self.pSignal = pSignal;
}

}  // namespace core

APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf)
{
    if (iStart != QSV_MAX_PATH_LENGTH || iLast != QSV_MAX_PATH_LENGTH || cbBuf < sizeof(ULONG))
        return ERROR_INVALID_PARAMETER;
    *static_cast<ULONG*>(pBuf) = PATH_MAX;
    return NO_ERROR;
}
