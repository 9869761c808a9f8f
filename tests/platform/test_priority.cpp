// Thread priority classes. The idle class must be left again by an
// ordinary user, so the thread asked for never enters it itself: its work
// runs on a helper of the idle class. This suite is also run as an
// unprivileged user (see the ctest entry run through setpriv).
#include <atomic>
#include <sched.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/pm.h"

namespace {

struct Observed {
    int policy = -1;
    pid_t tid = 0;
};

void Observe(void* p)
{
    auto* o = static_cast<Observed*>(p);
    o->policy = sched_getscheduler(0);
    o->tid = gettid();
}

struct WorkerProbe {
    Observed idle1, regular, idle2;
    int ownPolicy = -1;
    TID tid = 0;
};

TEST(Priority, IdleClassWorkRunsOnAnIdleHelperAndTheRegularClassComesBack)
{
    WorkerProbe probe;
    int tid = BeginThread(
        [](void* p) {
            auto* w = static_cast<WorkerProbe*>(p);
            DosSetPriority(PRTYS_THREAD, PRTYC_IDLETIME, +10, 0);
            DosRunInThreadClass(Observe, &w->idle1);
            DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0);
            DosRunInThreadClass(Observe, &w->regular);
            DosSetPriority(PRTYS_THREAD, PRTYC_IDLETIME, +10, 0);
            DosRunInThreadClass(Observe, &w->idle2);
            w->ownPolicy = sched_getscheduler(0);
        },
        8192, &probe);
    ASSERT_GT(tid, 0);
    TID t = static_cast<TID>(tid);
    DosWaitThread(&t, DCWW_WAIT);
    EXPECT_EQ(probe.idle1.policy, SCHED_IDLE);
    EXPECT_EQ(probe.regular.policy, SCHED_OTHER) << "back in the regular class, uid " << getuid();
    EXPECT_EQ(probe.idle2.policy, SCHED_IDLE);
    EXPECT_EQ(probe.ownPolicy, SCHED_OTHER) << "the thread itself never entered the idle class";
    EXPECT_EQ(probe.idle1.tid, probe.idle2.tid) << "one helper serves the thread";
}

TEST(Priority, AnotherThreadSetsTheClassByThreadId)
{
    struct Shared {
        std::atomic<bool> fGo{false};
        Observed seen;
    } shared;
    int tid = BeginThread(
        [](void* p) {
            auto* s = static_cast<Shared*>(p);
            while (!s->fGo)
                std::this_thread::yield();
            DosRunInThreadClass(Observe, &s->seen);
        },
        8192, &shared);
    ASSERT_GT(tid, 0);
    EXPECT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_IDLETIME, +10, static_cast<TID>(tid)), NO_ERROR);
    EXPECT_EQ(DosQueryThreadClass(static_cast<TID>(tid)), PRTYC_IDLETIME);
    shared.fGo = true;
    TID t = static_cast<TID>(tid);
    DosWaitThread(&t, DCWW_WAIT);
    EXPECT_EQ(shared.seen.policy, SCHED_IDLE);
    EXPECT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 99999), ERROR_INVALID_THREADID);
}

}  // namespace
