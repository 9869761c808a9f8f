// Thread priority classes. The idle class must be left again by an
// ordinary user, so the thread asked for never enters it itself; threads
// that do the idle class's work enter it for good. This suite is also run
// as an unprivileged user (see the ctest entry run through setpriv).
#include <atomic>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/pm.h"

namespace {

struct ClassProbe {
    ULONG idle = 0, regular = 0;
    int policyWhileIdle = -1, policyAfter = -1;
};

TEST(Priority, TheClassIsKeptAndTheThreadItselfNeverEntersTheIdleClass)
{
    ClassProbe probe;
    int tid = BeginThread(
        [](void* p) {
            auto* w = static_cast<ClassProbe*>(p);
            DosSetPriority(PRTYS_THREAD, PRTYC_IDLETIME, +10, 0);
            w->idle = DosQueryThreadClass(0);
            w->policyWhileIdle = sched_getscheduler(0);
            DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0);
            w->regular = DosQueryThreadClass(0);
            w->policyAfter = sched_getscheduler(0);
        },
        8192, &probe);
    ASSERT_GT(tid, 0);
    TID t = static_cast<TID>(tid);
    DosWaitThread(&t, DCWW_WAIT);
    EXPECT_EQ(probe.idle, PRTYC_IDLETIME);
    EXPECT_EQ(probe.regular, PRTYC_REGULAR) << "back in the regular class, uid " << getuid();
    EXPECT_EQ(probe.policyWhileIdle, SCHED_OTHER);
    EXPECT_EQ(probe.policyAfter, SCHED_OTHER);
}

// The threads that do idle-class work enter the class themselves, also as
// an ordinary user.
TEST(Priority, EnteringTheIdleClassForGood)
{
    struct Seen {
        int policy = -1;
        ULONG ulClass = 0;
    } seen;
    int tid = BeginThread(
        [](void* p) {
            auto* s = static_cast<Seen*>(p);
            DosEnterIdleClass();
            s->policy = sched_getscheduler(0);
            s->ulClass = DosQueryThreadClass(0);
        },
        8192, &seen);
    ASSERT_GT(tid, 0);
    TID t = static_cast<TID>(tid);
    DosWaitThread(&t, DCWW_WAIT);
    EXPECT_EQ(seen.policy, SCHED_IDLE);
    EXPECT_EQ(seen.ulClass, PRTYC_IDLETIME);

    int policy = -1;
    std::thread plain([&policy] {  // a thread the layer never started
        DosEnterIdleClass();
        policy = sched_getscheduler(0);
    });
    plain.join();
    EXPECT_EQ(policy, SCHED_IDLE);
}

TEST(Priority, AnotherThreadSetsTheClassByThreadId)
{
    struct Shared {
        std::atomic<bool> fGo{false};
        ULONG seen = 0;
    } shared;
    int tid = BeginThread(
        [](void* p) {
            auto* s = static_cast<Shared*>(p);
            while (!s->fGo)
                std::this_thread::yield();
            s->seen = DosQueryThreadClass(0);
        },
        8192, &shared);
    ASSERT_GT(tid, 0);
    EXPECT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_IDLETIME, +10, static_cast<TID>(tid)), NO_ERROR);
    EXPECT_EQ(DosQueryThreadClass(static_cast<TID>(tid)), PRTYC_IDLETIME);
    shared.fGo = true;
    TID t = static_cast<TID>(tid);
    DosWaitThread(&t, DCWW_WAIT);
    EXPECT_EQ(shared.seen, PRTYC_IDLETIME);
    EXPECT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 99999), ERROR_INVALID_THREADID);
}

// The main thread raises itself above the workers; a thread it starts runs
// at the priority the process started with, not at the raised one. Only a
// privileged user can raise (as root here and in CI): otherwise the raise
// is refused and every thread stays where the process started.
TEST(Priority, AThreadStartedByARaisedThreadRunsAtTheProcesssPriority)
{
    struct Seen {
        int start = 0, raised = 0, child = 0, childAfterRegular = 0;
    } seen;
    std::thread main([&seen] {
        seen.start = getpriority(PRIO_PROCESS, 0);
        DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, +15, 0);
        seen.raised = getpriority(PRIO_PROCESS, 0);
        int tid = BeginThread(
            [](void* p) {
                auto* s = static_cast<Seen*>(p);
                s->child = getpriority(PRIO_PROCESS, 0);
                DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0);
                s->childAfterRegular = getpriority(PRIO_PROCESS, 0);
            },
            8192, &seen);
        ASSERT_GT(tid, 0);
        TID t = static_cast<TID>(tid);
        DosWaitThread(&t, DCWW_WAIT);
        DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0);
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), seen.start) << "a raised thread set back to delta 0";
    });
    main.join();
    if (getuid() == 0) {
        EXPECT_EQ(seen.raised, seen.start - 5);
    }
    EXPECT_EQ(seen.child, seen.start) << "raised thread at " << seen.raised;
    EXPECT_EQ(seen.childAfterRegular, seen.start);
}

}  // namespace
