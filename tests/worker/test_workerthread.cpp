// The worker thread as a view's client window sees it: the messages it
// receives from start to the first finished picture and to the worker's end.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/inspect.h"
#include "support/msgseq.h"
#include "worker_fixture.h"
#include "viewdata/deepplace.h"
#include "worker/worker.h"

namespace {

struct Client {
    CalcParams calc{};
    int cStarted = 0, cDone = 0;
    std::vector<ULONG> placeIds;  // mp2 of each UM_DEEP_PLACE
    bool fGone = false;
    bool fInterruptOnce = false;
};

Client* g_client = nullptr;  // the window procedure's view of the test's client

MRESULT ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    Client* c = g_client;
    switch (msg) {
    case UM_WORKER_READY: {
        const HMQ hmq = SharedLoad(c->calc.hmqWorker);
        WinPostQueueMsg(hmq, UM_SET_REGION, nullptr, nullptr);
        WinPostQueueMsg(hmq, UM_MAKE_PALETTE, nullptr, nullptr);
        WinPostQueueMsg(hmq, UM_RESIZE, nullptr, nullptr);
        return nullptr;
    }
    case UM_CALC_STARTED:
        ++c->cStarted;
        if (c->fInterruptOnce) {
            // A new limit while the pass runs: the pass stops after a row,
            // the request is handled, and a second pass finishes the picture.
            c->fInterruptOnce = false;
            SharedStore(c->calc.maxIter, LONG{200});
            WinPostQueueMsg(SharedLoad(c->calc.hmqWorker), UM_SET_LIMIT, nullptr, nullptr);
        }
        return nullptr;
    case UM_CALC_DONE:
        ++c->cDone;
        return nullptr;
    case UM_WORKER_GONE:
        c->fGone = true;
        return nullptr;
    case UM_DEEP_PLACE:
        c->placeIds.push_back(ULONGFROMMP(mp2));
        delete static_cast<DeepPlaceRef*>(mp1);
        return nullptr;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

class WorkerThreadTest : public testing::Test {
protected:
    void SetUp() override
    {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "WorkerThreadClient", msgseq::RecordingWndProc, 0, 4);
        msgseq::SetInnerProc(ClientProc);
        msgseq::Recorder::Instance().Clear();
        g_client = &client;
        CalcParams& calc = client.calc;
        calc.cx = 40;
        calc.cy = 30;
        StoreRegion(calc, Region{-2.2, 0.75, 1.2, -1.2});
        calc.maxIter = 100;
        calc.seed = 32;
        calc.colorChange = 10;
        hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        SIZEL sizl{0, 0};
        calc.hpsMem = GpiCreatePS(hab, hdc, &sizl, PU_PELS | GPIA_ASSOC);
        const BITMAPINFOHEADER2 bmih = Bitmap24Header(40, 30);
        GpiSetBitmap(calc.hpsMem, GpiCreateBitmap(calc.hpsMem, &bmih, 0, nullptr, nullptr));
        calc.hwndClient = WinCreateWindow(HWND_OBJECT, "WorkerThreadClient", "", 0, 0, 0, 40, 30, NULLHANDLE,
                                          HWND_TOP, 0, nullptr, nullptr);
    }
    void TearDown() override
    {
        WinDestroyWindow(client.calc.hwndClient);
        GpiDeleteBitmap(GpiSetBitmap(client.calc.hpsMem, NULLHANDLE));
        GpiDestroyPS(client.calc.hpsMem);
        DevCloseDC(hdc);
        msgseq::SetInnerProc(nullptr);
        WinDestroyMsgQueue(hmq);
        g_client = nullptr;
    }
    // What the client received, paints left out (they come whenever the
    // queue runs empty).
    std::vector<msgseq::Recorded> WithoutPaints() const
    {
        std::vector<msgseq::Recorded> out;
        for (const auto& r : msgseq::Recorder::Instance().For(client.calc.hwndClient))
            if (r.msg != WM_PAINT)
                out.push_back(r);
        return out;
    }
    void Quit()
    {
        WinPostQueueMsg(SharedLoad(client.calc.hmqWorker), UM_QUIT, nullptr, nullptr);
        msgseq::PumpUntil([&] { return client.fGone; });
    }
    Client client;
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HDC hdc = NULLHANDLE;
};

TEST_F(WorkerThreadTest, FromStartToTheFirstPictureAndTheEnd)
{
    ASSERT_GE(BeginThread(WorkerThread, WORKER_STACK_SIZE, &client.calc), 0);
    msgseq::PumpUntil([&] { return client.cDone == 1; });
    Quit();
    // The first two requests find no size and stay silent.
    static const msgseq::Entry expected[] = {
        {WM_CREATE, msgseq::sent},       {UM_WORKER_READY, msgseq::posted}, {UM_CALC_STARTED, msgseq::posted},
        {UM_CALC_DONE, msgseq::posted}, {UM_WORKER_GONE, msgseq::posted},
    };
    ok_sequence(WithoutPaints(), expected, "start, one picture, quit");
}

TEST_F(WorkerThreadTest, ARequestDuringAPassGivesOneMorePass)
{
    client.fInterruptOnce = true;
    ASSERT_GE(BeginThread(WorkerThread, WORKER_STACK_SIZE, &client.calc), 0);
    msgseq::PumpUntil([&] { return client.cDone == 2; });
    Quit();
    static const msgseq::Entry expected[] = {
        {WM_CREATE, msgseq::sent},          {UM_WORKER_READY, msgseq::posted}, {UM_CALC_STARTED, msgseq::posted},
        {UM_CALC_DONE, msgseq::posted},    {UM_CALC_STARTED, msgseq::posted}, {UM_CALC_DONE, msgseq::posted},
        {UM_WORKER_GONE, msgseq::posted},
    };
    ok_sequence(WithoutPaints(), expected, "a limit request during the first pass");
}

// Each pan request reaches the handler of its own direction: the region
// moves one or more whole pixels that way and not at all across it.
TEST_F(WorkerThreadTest, EachPanRequestMovesTheRegionItsWay)
{
    ASSERT_GE(BeginThread(WorkerThread, WORKER_STACK_SIZE, &client.calc), 0);
    msgseq::PumpUntil([&] { return client.cDone == 1; });
    const HMQ hmqWorker = SharedLoad(client.calc.hmqWorker);
    const struct {
        ULONG msg;
        int re, im;  // the sign of the move along each axis
    } cases[] = {
        {UM_SCROLL_UP, 0, +1},
        {UM_SCROLL_DOWN, 0, -1},
        {UM_SCROLL_LEFT, -1, 0},
        {UM_SCROLL_RIGHT, +1, 0},
    };
    CalcParams& calc = client.calc;
    for (const auto& c : cases) {
        SCOPED_TRACE(msgseq::MsgName(c.msg));
        const double reLeft = LoadRegion(calc).reLeft, reRight = LoadRegion(calc).reRight;
        const double imBottom = LoadRegion(calc).imBottom, imTop = LoadRegion(calc).imTop;
        const double width = (reRight - reLeft) / 40, height = (imTop - imBottom) / 30;
        // The worker may make more steps before the stop reaches it.
        WinPostQueueMsg(hmqWorker, c.msg, nullptr, nullptr);
        WinPostQueueMsg(hmqWorker, UM_SCROLL_STOP, nullptr, nullptr);
        msgseq::PumpUntil([&] { return NullQueueIsIdle(hmqWorker); });
        const double pixelsRe = (LoadRegion(calc).reLeft - reLeft) / width;
        const double pixelsIm = (LoadRegion(calc).imBottom - imBottom) / height;
        if (c.re == 0) {
            EXPECT_EQ(LoadRegion(calc).reLeft, reLeft);
            EXPECT_GE(pixelsIm * c.im, 0.999);
            EXPECT_NEAR(pixelsIm, std::round(pixelsIm), 1e-6) << "whole pixels";
        } else {
            EXPECT_EQ(LoadRegion(calc).imBottom, imBottom);
            EXPECT_GE(pixelsRe * c.re, 0.999);
            EXPECT_NEAR(pixelsRe, std::round(pixelsRe), 1e-6) << "whole pixels";
        }
    }
    Quit();
}

// The worker's place after a pan names the place the window last posted,
// so that the window can tell an answer to a place it has since replaced.
TEST_F(WorkerThreadTest, APlaceAfterAPanNamesThePlacePostedLast)
{
    ASSERT_GE(BeginThread(WorkerThread, WORKER_STACK_SIZE, &client.calc), 0);
    msgseq::PumpUntil([&] { return client.cDone == 1; });
    const HMQ hmqWorker = SharedLoad(client.calc.hmqWorker);
    auto made = std::make_shared<DeepRegion>();
    ASSERT_TRUE(SetDeepRegion(made.get(), "-0.75", "0.1", FloatExp{1.0, -80}, 40, 30));
    const DeepPlaceRef place = made;
    StoreRegion(client.calc, RegionOfPlace(*place));
    SharedStore(client.calc.maxIter, LONG{20});
    for (const ULONG id : {7u, 9u}) {
        SCOPED_TRACE(id);
        client.placeIds.clear();
        WinPostQueueMsg(hmqWorker, UM_SET_DEEP, new DeepPlaceRef(place), MPFROMULONG(id));
        WinPostQueueMsg(hmqWorker, UM_PAN_BY, MPFROMLONG(2), MPFROMLONG(-1));
        msgseq::PumpUntil([&] { return !client.placeIds.empty() && NullQueueIsIdle(hmqWorker); });
        EXPECT_EQ(client.placeIds, std::vector<ULONG>{id});
    }
    Quit();
}

// A view of the idle class set back to the regular class while a pass runs
// on a busy machine (as after the Settings dialog, which posts nothing for
// it): the row in progress and the rest of the pass are computed in the
// regular class. Left to the idle team, the pass would wait until the
// machine is free again (it is kept busy for many times what the regular
// class needs).
TEST_F(WorkerThreadTest, LeavingTheIdleClassMovesThePassToTheRegularClass)
{
    CalcParams& calc = client.calc;
    calc.cx = 4;
    calc.cy = 1;
    // On the edge of a Siegel disk: orbits that neither escape nor repeat.
    const double reLeft = -0.390540870218399, imBottom = -0.586787907346969;
    StoreRegion(calc, Region{reLeft, reLeft + 4e-13, imBottom + 1e-13, imBottom});
    calc.maxIter = 5000000;
    const OneProcessor one;
    BusyMachine busy(BusyTimeFor(reLeft, reLeft + 4e-13, imBottom, imBottom + 1e-13, 4, 1, calc.maxIter));
    const int tid = BeginThread(WorkerThread, WORKER_STACK_SIZE, &calc);
    ASSERT_GT(tid, 0);
    DosSetPriority(PRTYS_THREAD, PRTYC_IDLETIME, +10, static_cast<TID>(tid));
    msgseq::PumpUntil([&] { return client.cStarted == 1; });
    DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, static_cast<TID>(tid));
    msgseq::PumpUntil([&] { return client.cDone == 1; }, std::chrono::minutes(10));
    const bool fBusy = busy.Busy();
    busy.Stop();
    EXPECT_TRUE(fBusy) << "the pass stayed with the idle team until the machine was free";
    Quit();
}

}  // namespace
