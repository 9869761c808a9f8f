// The runtime's thread start with a requested stack size.
#include <algorithm>
#include <atomic>
#include <pthread.h>
#include <unistd.h>

#include "../pmdos.h"

namespace {

struct StartBlock {
    PFNTHREAD pfn;
    void* pArg;
};

void* ThreadMain(void* p)
{
    StartBlock start = *static_cast<StartBlock*>(p);
    delete static_cast<StartBlock*>(p);
    start.pfn(start.pArg);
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
    auto* start = new StartBlock{pfnStart, pArg};
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, ThreadMain, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        return -1;
    }
    // The thread id is a small number of the process's own; the system's
    // thread ids are used once priorities are set.
    static std::atomic<int> s_nextTid{2};
    return s_nextTid.fetch_add(1);
}
