/*
 * Runs real views on the test's own thread and gives tests something to compare them with. SetUp
 * installs InnerProc behind the recording window procedure; PumpUntil dispatches queued messages,
 * and InnerProc hands each one it gets to ViewWndProc and notes titles and counts in the fixture's
 * log through g_log. That pointer is set only between SetUp and TearDown, so views must be opened
 * and closed within that span. Picture reads what a view drew, while the ExpectedPicture functions
 * compute the same layout without a window.
 */
#include "view_fixture.h"

#include "view/title.h"

#include "viewdata/profile.h"

#include "dialogs/dialogs.h"

#include "platform/core/inspect.h"

#include <chrono>
#include <thread>

#include "imagefile/imagefile.h"
#include "engine/iterate.h"
#include "worker/palette.h"
#include "worker/workerstate.h"

namespace {

ViewLog* g_log = nullptr;

// The view's procedure, and what its frame's title became.
MRESULT InnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // The frame handle is fetched before ViewWndProc runs, because handling the message may detach
    // the record from the window. The title is read afterwards, so it shows what the handling made
    // of it.
    auto* pvd = static_cast<ViewData*>(WinQueryWindowPtr(hwnd, QWL_USER));
    const HWND hwndFrame = pvd ? pvd->hwndFrame : NULLHANDLE;
    if (g_log->before)
        g_log->before(hwnd, msg);
    MRESULT mr = ViewWndProc(hwnd, msg, mp1, mp2);
    if (msg == UM_CALC_STARTED || msg == UM_CALC_DONE) {
        char text[4096] = "";
        WinQueryWindowText(hwndFrame, sizeof text, text);
        g_log->titles.push_back(TitleState(text));
        // The comparison adds 1 for UM_CALC_DONE and 0 for UM_CALC_STARTED, so both log a title
        // but only finished passes count.
        g_log->cDone += msg == UM_CALC_DONE;
    }
    g_log->cGone += msg == UM_WORKER_GONE;
    return mr;
}

}  // namespace

void ViewFixture::SetUp()
{
    g_log = &log;
    habMain = WinInitialize(0);
    hmq = WinCreateMsgQueue(habMain, 0);
    WinRegisterClass(habMain, VIEW_CLASS, msgseq::RecordingWndProc, CS_SIZEREDRAW, 4);
    msgseq::SetInnerProc(InnerProc);
    // The recorder is shared between tests, and TearDown finds the views to close by their
    // recorded WM_CREATE; entries left from an earlier test would mix in.
    msgseq::Recorder::Instance().Clear();
    RegisterViewResources();
    RegisterDialogResources();
    cOpenViews = 0;
}

void ViewFixture::TearDown()
{
    // Close whatever is still open, so that no worker outlives the test.
    std::vector<HWND> open;
    // Handles are collected first because the pumping below dispatches messages, which can add to
    // the recording.
    for (const auto& r : msgseq::Recorder::Instance().Log())
        if (r.msg == WM_CREATE)
            open.push_back(r.hwnd);
    for (HWND hwnd : open)
        if (WinQueryWindowPtr(hwnd, QWL_USER)) {
            // A close before the worker's queue exists is lost: wait for it.
            PumpUntil([&] { return SharedLoad(Record(hwnd)->calc.hmqWorker) != NULLHANDLE; });
            WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
            PumpUntil([&] { return WinQueryWindowPtr(hwnd, QWL_USER) == nullptr; });
        }
    // Only after the views are gone: InnerProc uses g_log without a check.
    msgseq::SetInnerProc(nullptr);
    WinDestroyMsgQueue(hmq);
    g_log = nullptr;
}

ViewData* ViewFixture::NewRecord()
{
    auto* pvd = new ViewData(DefaultTemplate());
    pvd->cb = sizeof(ViewData);
    pvd->fIdlePriority = FALSE;  // tests run the workers in the regular class
    StoreRegion(pvd->calc, Region{DEFAULT_RE_LEFT, DEFAULT_RE_RIGHT, DEFAULT_IM_TOP, DEFAULT_IM_BOTTOM});
    return pvd;
}

HWND ViewFixture::OpenView(ViewData* pvd, LONG cxFrame, LONG cyFrame)
{
    EXPECT_TRUE(CreateView(pvd, cxFrame, cyFrame));
    return pvd->calc.hwndClient;
}

ViewData* ViewFixture::Record(HWND hwndClient) const
{
    return static_cast<ViewData*>(WinQueryWindowPtr(hwndClient, QWL_USER));
}

// The predicate is tested before each message, so one that already holds dispatches nothing, and
// later messages stay queued. On timeout the test is marked failed but the call returns normally,
// so the caller goes on with the condition unmet.
void ViewFixture::PumpUntil(const std::function<bool()>& fDone)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fDone()) {
        if (std::chrono::steady_clock::now() > deadline) {
            QMSG q{};
            const bool fWaiting = WinPeekMsg(habMain, &q, NULLHANDLE, 0, 0, PM_NOREMOVE);
            ADD_FAILURE() << "watchdog: the view did not get there in 30 s; next message "
                          << (fWaiting ? msgseq::MsgName(q.msg) : std::string("none")) << " for window " << q.hwnd
                          << "; views open " << cOpenViews;
            return;
        }
        QMSG qmsg;
        if (!WinPeekMsg(habMain, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        // WM_QUIT is noted rather than ending the loop, so the predicate can still come true, as
        // TearDown needs.
        if (qmsg.msg == WM_QUIT) {
            fQuit = true;
            continue;
        }
        msgseq::Recorder::Instance().SetDispatching(&qmsg);
        WinDispatchMsg(habMain, &qmsg);
        // Cleared at once, since qmsg is a local of this pass of the loop.
        msgseq::Recorder::Instance().SetDispatching(nullptr);
    }
}

void ViewFixture::PumpUntilIdle(HWND hwndClient)
{
    // The worker has started and finished a pass, sleeps with nothing to
    // do, nothing is on its way to the window, and the window has shown the
    // end of the last pass (the idle title, or the note of a save).
    const std::string savedNote = std::string(TITLE_IDLE) + " - saved /";
    // The worker is checked for idleness before the queue is peeked: in the other order, a message
    // it posted in between would be missed. cDone counts over the whole test, so on a second call
    // it already holds and the other conditions decide. The rfind at position 0 is a prefix test.
    PumpUntil([&] {
        QMSG q;
        ViewData* pvd = Record(hwndClient);
        const std::string title = Title(hwndClient);
        return pvd && log.cDone > 0 && SharedLoad(pvd->calc.hmqWorker) != NULLHANDLE &&
               NullQueueIsIdle(SharedLoad(pvd->calc.hmqWorker)) &&
               !WinPeekMsg(habMain, &q, NULLHANDLE, 0, 0, PM_NOREMOVE) &&
               (title == TITLE_IDLE || title.rfind(savedNote, 0) == 0);
    });
}

std::vector<msgseq::Recorded> ViewFixture::Received(HWND hwndClient) const
{
    std::vector<msgseq::Recorded> out;
    for (const auto& r : msgseq::Recorder::Instance().For(hwndClient))
        if (r.msg != WM_PAINT)
            out.push_back(r);
    return out;
}

// A view that has already closed gives an empty string.
std::string ViewFixture::FullTitle(HWND hwndClient) const
{
    ViewData* pvd = Record(hwndClient);
    char text[4096] = "";
    if (pvd)
        WinQueryWindowText(pvd->hwndFrame, sizeof text, text);
    return text;
}

std::string ViewFixture::Title(HWND hwndClient) const
{
    return TitleState(FullTitle(hwndClient));
}

std::string TitleState(const std::string& title)
{
    // Without a separator find gives npos, and substr then returns the whole title.
    return title.substr(0, title.find(TITLE_PLACE_SEPARATOR));
}

// The view must still be open, as its record is used unchecked.
std::vector<BYTE> ViewFixture::Picture(HWND hwndClient) const
{
    const ViewData* pvd = Record(hwndClient);
    const LONG cx = pvd->calc.cx, cy = pvd->calc.cy;
    const BITMAPINFO2 bmi = Row24Info(cx);
    std::vector<BYTE> all(RowBytes24(cx) * static_cast<size_t>(cy));
    GpiQueryBitmapBits(pvd->calc.hpsMem, 0, cy, all.data(), &bmi);
    return all;
}

std::vector<BYTE> ExpectedPicture(LONG cx, LONG cy, const Region& r, LONG limit)
{
    // The order changes here: bottom goes before top.
    return ExpectedPicture(cx, cy, r.reLeft, r.reRight, r.imBottom, r.imTop, limit);
}

std::vector<BYTE> ExpectedPicture(LONG cx, LONG cy, double reLeft, double reRight, double imBottom, double imTop,
                                  LONG limit)
{
    WorkerState ws{};
    ws.maxIter = limit;
    ws.colorChange = 10;
    MakePalette(32, ws.palette);
    // Points inside the set are skipped below, so they and the row padding keep this zero.
    std::vector<BYTE> all(RowBytes24(cx) * static_cast<size_t>(cy), 0);
    const double dx = (reRight - reLeft) / cx;
    for (LONG row = 0; row < cy; ++row) {
        // Row 0 is the bottom edge. With im -1.2 to 1.2 and 480 rows, row 240 gives 0 and row 479
        // gives 1.195; the top edge itself is not sampled.
        const double y = ((imTop - imBottom) * row) / cy + imBottom;
        double x = reLeft;
        // x is a running sum while y is computed afresh for each row. Using reLeft + col * dx
        // instead would round differently and could change a pixel's count.
        for (LONG col = 0; col < cx; ++col, x += dx) {
            const int32_t n = IteratePoint(x, y, limit);
            if (n != POINT_INSIDE)
                ColourPixel(ws, n, &all[row * RowBytes24(cx) + 3 * static_cast<size_t>(col)]);
        }
    }
    return all;
}

// A file that does not open gives an empty vector, which a caller can tell from a picture.
std::vector<BYTE> ExpectedPictureOf(const std::string& path)
{
    ImageReader reader;
    if (OpenImageFile(path.c_str(), &reader) != LOAD_OK)
        return {};
    std::vector<BYTE> all(RowBytes24(reader.cx) * static_cast<size_t>(reader.cy));
    for (LONG y = 0; y < reader.cy; ++y)
        ReadImageRow(&reader, &all[RowBytes24(reader.cx) * y]);
    CloseImageFile(&reader);
    // Padding bytes are not part of the picture.
    for (LONG y = 0; y < reader.cy; ++y)
        for (size_t i = 3u * reader.cx; i < RowBytes24(reader.cx); ++i)
            all[RowBytes24(reader.cx) * y + i] = 0;
    return all;
}
