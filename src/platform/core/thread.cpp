// The runtime's thread start with a requested stack size, and the wait for
// a thread's end.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <unistd.h>
#include <unordered_set>

#include "../pmdos.h"

namespace {

struct StartBlock {
    PFNTHREAD pfn;
    void* pArg;
    TID tid;
};

// Threads started and not yet ended. Never destroyed: a thread may still
// be leaving when main returns.
struct ThreadTable {
    std::mutex lock;
    std::condition_variable ended;
    std::unordered_set<TID> running;
    TID nextTid = 2;  // 1 is the main thread's
};
ThreadTable& g_threads = *new ThreadTable;

void* ThreadMain(void* p)
{
    StartBlock start = *static_cast<StartBlock*>(p);
    delete static_cast<StartBlock*>(p);
    start.pfn(start.pArg);
    {
        std::lock_guard lock(g_threads.lock);
        g_threads.running.erase(start.tid);
    }
    g_threads.ended.notify_all();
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
    auto* start = new StartBlock{pfnStart, pArg, 0};
    {
        std::lock_guard lock(g_threads.lock);
        start->tid = g_threads.nextTid++;
        g_threads.running.insert(start->tid);
    }
    const TID tid = start->tid;
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, ThreadMain, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        std::lock_guard lock(g_threads.lock);
        g_threads.running.erase(tid);
        delete start;
        return -1;
    }
    return static_cast<int>(tid);
}

APIRET DosWaitThread(TID* ptid, ULONG ulWait)
{
    std::unique_lock lock(g_threads.lock);
    if (!g_threads.running.contains(*ptid))
        return ERROR_INVALID_THREADID;  // ended already, or never started
    if (ulWait == DCWW_NOWAIT)
        return ERROR_THREAD_NOT_TERMINATED;
    g_threads.ended.wait(lock, [&] { return !g_threads.running.contains(*ptid); });
    return NO_ERROR;
}
