// Queues bound to threads: order, peeking, quitting, waking across
// threads, and synthesised paints.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/inspect.h"
#include "platform/pm.h"
#include "support/msgseq.h"

namespace {

// Checks what WinGetMsg and WinPeekMsg hand back when messages, paints and timers come from the
// same thread or another one. Each test's thread owns a QueueThread and does the receiving, while
// short-lived std::threads post or invalidate. The window tests share a fixture that adds an
// object window to that queue and records what its procedure receives. The last tests leave queues
// aside and follow threads from BeginThread to DosWaitThread.
constexpr ULONG MSG_A = WM_USER + 100;
constexpr ULONG MSG_B = WM_USER + 101;

// A thread with its own queue for one test; the queue is destroyed with it.
struct QueueThread {
    // Declared before hmq because members are initialised in declaration order, and
    // WinCreateMsgQueue needs this handle.
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    ~QueueThread() { WinDestroyMsgQueue(hmq); }
};

TEST(Queue, PostedMessagesArriveInOrderAndPeekKeepsThem)
{
    QueueThread t;
    WinPostQueueMsg(t.hmq, MSG_A, MPFROMLONG(1), nullptr);
    WinPostQueueMsg(t.hmq, MSG_B, MPFROMLONG(2), nullptr);
    QMSG qmsg;
    ASSERT_TRUE(WinPeekMsg(t.hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(qmsg.msg, MSG_A);
    ASSERT_TRUE(WinPeekMsg(t.hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(qmsg.msg, MSG_A) << "PM_NOREMOVE must leave the message";
    ASSERT_TRUE(WinPeekMsg(t.hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE));
    EXPECT_EQ(qmsg.msg, MSG_A);
    // MSG_B is already waiting, so this returns at once; with an empty queue and no other poster
    // it would block.
    ASSERT_TRUE(WinGetMsg(t.hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, MSG_B);
    EXPECT_EQ(LONGFROMMP(qmsg.mp1), 2);
    EXPECT_FALSE(WinPeekMsg(t.hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE));
}

TEST(Queue, RangeFilterTakesTheFirstMatchingMessage)
{
    QueueThread t;
    WinPostQueueMsg(t.hmq, MSG_A, nullptr, nullptr);
    WinPostQueueMsg(t.hmq, MSG_B, nullptr, nullptr);
    QMSG qmsg;
    // Equal bounds narrow the range to one message: MSG_A, ahead in the queue, is passed over and
    // stays for the unfiltered peek below.
    ASSERT_TRUE(WinPeekMsg(t.hab, &qmsg, NULLHANDLE, MSG_B, MSG_B, PM_REMOVE));
    EXPECT_EQ(qmsg.msg, MSG_B);
    ASSERT_TRUE(WinPeekMsg(t.hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE));
    EXPECT_EQ(qmsg.msg, MSG_A);
}

TEST(Queue, GetMsgReturnsFalseForQuit)
{
    QueueThread t;
    WinPostQueueMsg(t.hmq, WM_QUIT, nullptr, nullptr);
    QMSG qmsg;
    // FALSE stands for the quit itself, yet the message is still filled in, so a loop can tell
    // what ended it.
    EXPECT_FALSE(WinGetMsg(t.hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, WM_QUIT);
}

TEST(Queue, OneQueuePerThreadAndPostsToAGoneQueueFail)
{
    QueueThread t;
    // QueueThread has already bound a queue to this thread, so a second creation yields
    // NULLHANDLE.
    EXPECT_EQ(WinCreateMsgQueue(t.hab, 0), NULLHANDLE);
    HMQ hmqGone;
    // The inner QueueThread is destroyed as the lambda returns, and the join waits for that, so
    // the handle is stale before the post below.
    std::thread([&] {
        QueueThread other;
        hmqGone = other.hmq;
    }).join();
    EXPECT_FALSE(WinPostQueueMsg(hmqGone, MSG_A, nullptr, nullptr));
}

// A field written before the post is seen by the receiver; under
// ThreadSanitizer this shows that a post and its get order the two threads.
TEST(Queue, PostFromAnotherThreadWakesTheReceiverAndPublishesFields)
{
    QueueThread t;
    long plainField = 0;
    std::thread sender([&] {
        // Gives the receiver time to block in WinGetMsg, so that the post has a sleeping thread to
        // wake.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Deliberately not atomic, and written before the post: only the queue's own
        // synchronisation can make it visible to the receiver.
        plainField = 42;
        WinPostQueueMsg(t.hmq, MSG_A, nullptr, nullptr);
    });
    QMSG qmsg;
    ASSERT_TRUE(WinGetMsg(t.hab, &qmsg, NULLHANDLE, 0, 0));  // blocks until the post
    EXPECT_EQ(qmsg.msg, MSG_A);
    // Read before the join, since a join would order the threads by itself and hide a queue that
    // does not.
    EXPECT_EQ(plainField, 42);
    sender.join();
}

TEST(Queue, ManySendersKeepEachSendersOrder)
{
    QueueThread t;
    constexpr int SENDERS = 4, EACH = 500;
    std::vector<std::thread> senders;
    for (int s = 0; s < SENDERS; ++s)
        senders.emplace_back([&, s] {
            for (int i = 0; i < EACH; ++i)
                WinPostQueueMsg(t.hmq, MSG_A, MPFROMLONG(s), MPFROMLONG(i));
        });
    int next[SENDERS] = {};
    for (int n = 0; n < SENDERS * EACH; ++n) {
        QMSG qmsg;
        ASSERT_TRUE(WinGetMsg(t.hab, &qmsg, NULLHANDLE, 0, 0));
        // mp1 names the sender and mp2 its running number. Senders may interleave freely, but when
        // next[2] is 7, the next message from sender 2 must carry 7, and the counter then moves to
        // 8.
        const int s = LONGFROMMP(qmsg.mp1);
        ASSERT_EQ(LONGFROMMP(qmsg.mp2), next[s]++) << "sender " << s;
    }
    for (auto& th : senders)
        th.join();
}

// Leaves every message to default processing; the recording is done by RecordingWndProc, the
// procedure the class is registered with.
MRESULT CountingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Gives each test a 100 by 50 object window owned by the test's thread, with 8 bytes of window
// words. TearDown runs before the members are destroyed, so the window goes while its queue still
// exists.
class WindowQueue : public testing::Test {
protected:
    void SetUp() override
    {
        WinRegisterClass(t.hab, "QueueTestClass", msgseq::RecordingWndProc, 0, 8);
        // Must precede WinCreateWindow, which sends WM_CREATE during the call. The log is likewise
        // cleared first, so that it begins with that message.
        msgseq::SetInnerProc(CountingProc);
        msgseq::Recorder::Instance().Clear();
        hwnd = WinCreateWindow(HWND_OBJECT, "QueueTestClass", "", 0, 0, 0, 100, 50, NULLHANDLE, HWND_TOP, 1,
                               nullptr, nullptr);
        ASSERT_NE(hwnd, NULLHANDLE);
    }
    void TearDown() override
    {
        WinDestroyWindow(hwnd);
        msgseq::SetInnerProc(nullptr);
    }
    QueueThread t;
    HWND hwnd = NULLHANDLE;
};

TEST_F(WindowQueue, PaintComesAfterPostedMessagesAndOnlyOnce)
{
    RECTL rcl{10, 0, 20, 1};
    WinInvalidateRect(hwnd, &rcl, FALSE);
    rcl = RECTL{0, 5, 5, 6};
    WinInvalidateRect(hwnd, &rcl, FALSE);
    WinPostMsg(hwnd, MSG_A, nullptr, nullptr);
    // The check peeks with PM_NOREMOVE, so it takes nothing away from the pump. It would not come
    // true if a handled paint left its update region behind.
    msgseq::PumpUntil([&] {
        QMSG q;
        return !WinPeekMsg(t.hab, &q, NULLHANDLE, 0, 0, PM_NOREMOVE);
    });
    static const msgseq::Entry expected[] = {
        {WM_CREATE, msgseq::sent},
        {MSG_A, msgseq::posted},
        {WM_PAINT, msgseq::posted},
    };
    ok_sequence(msgseq::Recorder::Instance().Log(), expected, "two invalidations and a post");
    RECTL rclLeft;
    EXPECT_FALSE(WinQueryUpdateRect(hwnd, &rclLeft));
}

TEST_F(WindowQueue, UpdateRegionIsTheBoundingRectangleClippedToTheWindow)
{
    // Together the two span x 10 to 200 and y 0 to 80; clipped to the window that gives 10, 0,
    // 100, 50.
    RECTL a{10, 0, 20, 1}, b{90, 40, 200, 80};
    WinInvalidateRect(hwnd, &a, FALSE);
    WinInvalidateRect(hwnd, &b, FALSE);
    RECTL rcl;
    ASSERT_TRUE(WinQueryUpdateRect(hwnd, &rcl));
    EXPECT_EQ(rcl.xLeft, 10);
    EXPECT_EQ(rcl.yBottom, 0);
    EXPECT_EQ(rcl.xRight, 100);
    EXPECT_EQ(rcl.yTop, 50);
    RECTL rclPaint;
    // Hands over the update rectangle and empties it, so the query after it finds nothing.
    WinBeginPaint(hwnd, NULLHANDLE, &rclPaint);
    EXPECT_EQ(rclPaint.xRight, 100);
    EXPECT_FALSE(WinQueryUpdateRect(hwnd, &rcl));
}

TEST_F(WindowQueue, InvalidationFromAnotherThreadWakesGetMsgWithAPaint)
{
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        RECTL rcl{0, 3, 100, 4};
        WinInvalidateRect(hwnd, &rcl, FALSE);
    });
    QMSG qmsg;
    ASSERT_TRUE(WinGetMsg(t.hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, WM_PAINT);
    EXPECT_EQ(qmsg.hwnd, hwnd);
    other.join();
}

// A timer: WM_TIMER with its id after posted messages, again every period
// until stopped; gone with its window; refused for another thread's window.
TEST_F(WindowQueue, TimersComeAfterPostsRepeatAndEndWithStopOrWindow)
{
    ASSERT_EQ(WinStartTimer(t.hab, hwnd, 7, 20), 7u);
    WinPostMsg(hwnd, MSG_A, nullptr, nullptr);
    QMSG qmsg;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the timer is due, the post still first
    ASSERT_TRUE(WinGetMsg(t.hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, MSG_A);
    // The second pass shows that the timer repeats without being started again.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(WinGetMsg(t.hab, &qmsg, NULLHANDLE, 0, 0));  // waits for it
        EXPECT_EQ(qmsg.msg, WM_TIMER);
        EXPECT_EQ(qmsg.hwnd, hwnd);
        EXPECT_EQ(ULONGFROMMP(qmsg.mp1), 7u);
    }
    EXPECT_TRUE(WinStopTimer(t.hab, hwnd, 7));
    EXPECT_FALSE(WinStopTimer(t.hab, hwnd, 7)) << "stopped once";
    // Two periods of 20 ms, enough for a timer still running to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_FALSE(WinPeekMsg(t.hab, &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE)) << "no timer after its stop";

    HWND other = WinCreateWindow(HWND_OBJECT, "QueueTestClass", "", 0, 0, 0, 1, 1, NULLHANDLE, HWND_TOP, 3, nullptr,
                                 nullptr);
    ASSERT_EQ(WinStartTimer(t.hab, other, 8, 1), 8u);
    WinDestroyWindow(other);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(WinPeekMsg(t.hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) << "the timer went with its window";

    // std::launch::async forces a separate thread, and get() waits for it, so the captured
    // references stay valid.
    std::async(std::launch::async, [&] {
        QueueThread elsewhere;
        EXPECT_EQ(WinStartTimer(elsewhere.hab, hwnd, 9, 1), 0u) << "a window of another thread";
    }).get();
}

// A worker invalidates row after row: the window's thread is woken for the
// first invalidation of an update, not again while that update waits.
TEST_F(WindowQueue, InvalidationsOfAPendingUpdateWakeTheQueueOnce)
{
    std::atomic<uint32_t> signal{0};
    WinSetQueueSignal(&signal);
    std::thread other([&] {
        for (LONG row = 0; row < 10; ++row) {
            RECTL rcl{0, row, 100, row + 1};
            WinInvalidateRect(hwnd, &rcl, FALSE);
        }
    });
    // All ten invalidations are over before the count is read, so 1 means that nine of them woke
    // nobody.
    other.join();
    EXPECT_EQ(signal.load(), 1u);
    QMSG qmsg;
    ASSERT_TRUE(WinGetMsg(t.hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, WM_PAINT);
    RECTL rclPaint;
    WinBeginPaint(hwnd, NULLHANDLE, &rclPaint);
    EXPECT_EQ(rclPaint.yBottom, 0);
    EXPECT_EQ(rclPaint.yTop, 10) << "the paint covers every row invalidated";
    WinEndPaint(NULLHANDLE);
    // Once painted, the next invalidation wakes it again.
    RECTL rcl{0, 20, 100, 21};
    WinInvalidateRect(hwnd, &rcl, FALSE);
    EXPECT_EQ(signal.load(), 2u);
    // Validating ends the pending update without a paint, so the following invalidation starts a
    // new one and raises the count from 2 to 3.
    WinValidateRect(hwnd, nullptr, FALSE);
    WinInvalidateRect(hwnd, &rcl, FALSE);
    EXPECT_EQ(signal.load(), 3u);
    // The counter is a local variable, so the queue must let go of its address before the test
    // returns.
    WinSetQueueSignal(nullptr);
}

// A thread that painted a moment ago sleeps on through the updates another
// thread makes, until a frame has passed since that paint, and then paints
// them all at once. Only rounds in which the updates came well within the
// frame can tell.
TEST_F(WindowQueue, UpdatesSoonAfterAPaintWaitForTheFrameWithoutWakingTheThread)
{
    using std::chrono::steady_clock;
    int cJudged = 0;
    for (int round = 0; round < 20 && cJudged < 3; ++round) {
        RECTL rclFirst{0, 0, 100, 1};
        WinInvalidateRect(hwnd, &rclFirst, FALSE);
        QMSG qmsg;
        ASSERT_TRUE(WinGetMsg(t.hab, &qmsg, NULLHANDLE, 0, 0));
        ASSERT_EQ(qmsg.msg, WM_PAINT);
        // Ends the first update, so that the rows invalidated next form an update of their own.
        WinValidateRect(hwnd, nullptr, FALSE);
        const auto tPaint = steady_clock::now();
        bool fSlept = false, fJudged = false;
        std::thread other([&] {
            // Waits until the window's thread sleeps in the WinGetMsg below; earlier invalidations
            // would meet a thread that is still awake.
            while (!NullQueueIsIdle(t.hmq))
                std::this_thread::yield();
            for (LONG row = 1; row <= 10; ++row) {
                RECTL rcl{0, row, 100, row + 1};
                WinInvalidateRect(hwnd, &rcl, FALSE);
            }
            // Leaves a thread that was wrongly woken time to stop being idle before it is sampled.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            fSlept = NullQueueIsIdle(t.hmq);
            // Past 5 ms the frame may be nearly over, and a thread found awake would prove
            // nothing, so such a round is not counted.
            fJudged = steady_clock::now() - tPaint < std::chrono::milliseconds(5);
        });
        ASSERT_TRUE(WinGetMsg(t.hab, &qmsg, NULLHANDLE, 0, 0)) << "the updates are painted";
        EXPECT_EQ(qmsg.msg, WM_PAINT);
        RECTL rclPaint;
        WinBeginPaint(hwnd, NULLHANDLE, &rclPaint);
        WinEndPaint(NULLHANDLE);
        // The two flags are plain bools written by the other thread; only after the join may they
        // be read.
        other.join();
        if (!fJudged)
            continue;
        ++cJudged;
        EXPECT_TRUE(fSlept) << "woken before a frame had passed since its paint";
        EXPECT_EQ(rclPaint.yBottom, 1);
        EXPECT_EQ(rclPaint.yTop, 11) << "one paint for every row";
    }
    if (cJudged == 0)
        GTEST_SKIP() << "no round was quick enough to tell";
}

TEST_F(WindowQueue, WindowWordsHoldPointersAndRefuseBadIndexes)
{
    int value = 0;
    EXPECT_TRUE(WinSetWindowPtr(hwnd, QWL_USER, &value));
    EXPECT_EQ(WinQueryWindowPtr(hwnd, QWL_USER), &value);
    // Four bytes at index 4 end exactly at 8, the last that fits; a pointer at index 8 would start
    // past the end.
    EXPECT_TRUE(WinSetWindowULong(hwnd, 4, 7));
    EXPECT_EQ(WinQueryWindowULong(hwnd, 4), 7u);
    EXPECT_FALSE(WinSetWindowPtr(hwnd, 8, &value)) << "only 8 bytes of words were asked for";
    EXPECT_FALSE(WinSetWindowPtr(hwnd, 2, &value)) << "word indexes are multiples of 4";
}

TEST_F(WindowQueue, PostsToAWindowOfAnotherThreadGoToThatThreadsQueue)
{
    std::promise<HMQ> otherQueue;
    std::thread poster([&] {
        QueueThread mine;
        WinPostMsg(hwnd, MSG_B, MPFROMLONG(5), nullptr);
        otherQueue.set_value(mine.hmq);
    });
    HMQ hmqOther = otherQueue.get_future().get();
    poster.join();
    // Looking at the whole queue shows that exactly one message waits, not merely that one can be
    // fetched.
    std::vector<QMSG> waiting = NullPeekQueue(t.hmq);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].msg, MSG_B);
    EXPECT_EQ(waiting[0].hwnd, hwnd);
    EXPECT_TRUE(NullPeekQueue(hmqOther).empty());
}

TEST_F(WindowQueue, CreationRefusedByItsProcedureLeavesNoWindow)
{
    // A TRUE answer to WM_CREATE refuses the creation; every other message gets a zero result.
    msgseq::SetInnerProc([](HWND, ULONG msg, MPARAM, MPARAM) -> MRESULT {
        return msg == WM_CREATE ? MRFROMLONG(TRUE) : nullptr;
    });
    HWND refused = WinCreateWindow(HWND_OBJECT, "QueueTestClass", "", 0, 0, 0, 1, 1, NULLHANDLE, HWND_TOP, 2,
                                   nullptr, nullptr);
    EXPECT_EQ(refused, NULLHANDLE);
    // Put back before TearDown, so that the fixture's own window is destroyed under default
    // processing.
    msgseq::SetInnerProc(CountingProc);
}

}  // namespace

namespace {

TEST(Threads, WaitThreadReturnsOnceTheThreadHasEnded)
{
    // Static because the thread function is a lambda without captures; the assignment below resets
    // it in case the test is repeated in one process.
    static std::atomic<bool> s_finished;
    s_finished = false;
    int tid = BeginThread(
        [](void*) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            s_finished = true;
        },
        8192, nullptr);
    ASSERT_GT(tid, 0);
    TID t = static_cast<TID>(tid);
    // The thread sleeps 30 ms before it ends, so a check made straight after the start finds it
    // running.
    EXPECT_EQ(DosWaitThread(&t, DCWW_NOWAIT), ERROR_THREAD_NOT_TERMINATED);
    EXPECT_EQ(DosWaitThread(&t, DCWW_WAIT), NO_ERROR);
    EXPECT_TRUE(s_finished);
    // The successful wait used up the id, so a second wait finds no such thread.
    EXPECT_EQ(DosWaitThread(&t, DCWW_WAIT), ERROR_INVALID_THREADID);
}

// A stack far below the system's minimum is raised, not refused.
TEST(Threads, TinyStackRequestsStillStartAThread)
{
    static std::atomic<int> s_depthReached;
    int tid = BeginThread(
        [](void*) {
            // 32768 bytes, four times the stack asked for; volatile keeps the accesses to the
            // array from being optimised away.
            volatile char frame[32 * 1024];  // more than 8192 bytes of stack
            frame[0] = 1;
            s_depthReached = frame[0];
        },
        8192, nullptr);
    ASSERT_GT(tid, 0);
    TID t = static_cast<TID>(tid);
    DosWaitThread(&t, DCWW_WAIT);
    EXPECT_EQ(s_depthReached, 1);
}

}  // namespace
