// The calculation loop and the request handlers' resets, observed through
// the client's queue, its update region, the bitmap and the row counters.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <climits>
#include <cmath>
#include <thread>

#include "worker_fixture.h"
#include "engine/fastrow.h"
#include "engine/iterate.h"
#include "engine/rowteam.h"
#include "worker/palette.h"

namespace {

using Calc = WorkerFixture;

const std::vector<ULONG> ONE_PASS = {UM_CALC_STARTED, UM_CALC_DONE};

TEST_F(Calc, APassComputesEveryPixelOnceWritesEachRowAndNotifies)
{
    StartImage(32, 24, -2.2, 0.75, -1.2, 1.2, 100);
    CalculationLoop(&ws);
    EXPECT_EQ(Notifications(), ONE_PASS);
    const GpiRowCounters counters = Counters();
    EXPECT_EQ(counters.cRowsQueried, 0) << "rows that are all new are not read back";
    EXPECT_EQ(counters.cRowsSet, 24);
    RECTL rcl;
    ASSERT_TRUE(WinQueryUpdateRect(calc.hwndClient, &rcl));
    EXPECT_EQ(rcl.xLeft, 0);
    EXPECT_EQ(rcl.yBottom, 0);
    EXPECT_EQ(rcl.xRight, 32);
    EXPECT_EQ(rcl.yTop, 24);
    const std::vector<BYTE> states = States();
    EXPECT_EQ(std::count(states.begin(), states.end(), PIX_NEW), 0);
    // Pixel (0, 0) is c = -2.2 - 1.2i, which leaves at once: grey 236.
    EXPECT_EQ(Row(0)[0], 236);
    EXPECT_EQ(states[0], PIX_ESCAPED);
    // Pixel (24, 12) is c = 0.0125 + 0i, in the cardioid: black.
    EXPECT_EQ(states[12 * 32 + 24], PIX_INSIDE);
    EXPECT_EQ(Row(12)[3 * 24], 0);
}

TEST_F(Calc, AWaitingMessageEndsThePassAfterTheRowAndTheNextPassResumes)
{
    StartImage(16, 10, -2.2, 0.75, -1.2, 1.2, 100);
    WinPostQueueMsg(ws.hmq, UM_SCROLL_STOP, nullptr, nullptr);
    CalculationLoop(&ws);
    EXPECT_EQ(Notifications(), ONE_PASS);
    EXPECT_EQ(Counters().cRowsSet, 1) << "row 0 is finished, then the pass stops";
    std::vector<BYTE> states = States();
    EXPECT_EQ(std::count(states.begin(), states.begin() + 16, PIX_NEW), 0);
    EXPECT_EQ(std::count(states.begin() + 16, states.end(), PIX_NEW), 16 * 9);
    std::vector<QMSG> left = NullPeekQueue(ws.hmq);
    ASSERT_EQ(left.size(), 1u) << "the message stays for the dispatch loop";

    QMSG qmsg;
    WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0);
    CalculationLoop(&ws);
    EXPECT_EQ(Counters().cRowsSet, 10) << "row 0 is not written again";
    const std::vector<ULONG> twoPasses = {UM_CALC_STARTED, UM_CALC_DONE, UM_CALC_STARTED, UM_CALC_DONE};
    EXPECT_EQ(Notifications(), twoPasses);
}

// A row that is all new is written without reading it back; a row with
// pixels already computed keeps their colours from the bitmap.
TEST_F(Calc, APartlyNewRowKeepsTheBitmapsColoursAndAnAllNewRowReplacesThem)
{
    StartImage(16, 10, -2.2, 0.75, -1.2, 1.2, 100);
    CalculationLoop(&ws);
    const std::vector<BYTE> row3 = Row(3), row4 = Row(4);
    // Rows 3 and 4 again, over a marker colour; pixel 5 of row 3 is kept.
    std::vector<BYTE> marker(RowBytes24(16), 0x55);
    GpiSetBitmapBits(calc.hpsMem, 3, 1, marker.data(), ws.pbmiRow);
    GpiSetBitmapBits(calc.hpsMem, 4, 1, marker.data(), ws.pbmiRow);
    std::fill_n(ws.pbPixelState + 3 * 16, 2 * 16, BYTE{PIX_NEW});
    ws.pbPixelState[3 * 16 + 5] = PIX_ESCAPED;
    const GpiRowCounters before = Counters();
    CalculationLoop(&ws);
    EXPECT_EQ(Counters().cRowsQueried - before.cRowsQueried, 1) << "only the partly new row is read back";
    EXPECT_EQ(Counters().cRowsSet - before.cRowsSet, 2);
    std::vector<BYTE> expected3 = row3;
    std::fill_n(expected3.begin() + 3 * 5, 3, BYTE{0x55});
    EXPECT_EQ(Row(3), expected3);
    EXPECT_EQ(Row(4), row4);
    const std::vector<BYTE> states = States();
    EXPECT_EQ(std::count(states.begin(), states.end(), PIX_NEW), 0);
}

TEST_F(Calc, APassOverAFinishedImageReadsWritesAndInvalidatesNothing)
{
    StartImage(16, 10, -2.2, 0.75, -1.2, 1.2, 100);
    CalculationLoop(&ws);
    WinValidateRect(calc.hwndClient, nullptr, FALSE);
    const GpiRowCounters before = Counters();
    CalculationLoop(&ws);
    EXPECT_EQ(Counters().cRowsQueried, before.cRowsQueried);
    EXPECT_EQ(Counters().cRowsSet, before.cRowsSet);
    RECTL rcl;
    EXPECT_FALSE(WinQueryUpdateRect(calc.hwndClient, &rcl));
    EXPECT_EQ(Notifications().size(), 4u) << "still a started and done pair";
}

TEST_F(Calc, NoPassWithoutWidthOrLimitAndAnEmptyPassWithoutRows)
{
    StartImage(0, 10, -2.2, 0.75, -1.2, 1.2, 100);
    CalculationLoop(&ws);
    EXPECT_TRUE(Notifications().empty());
    StartImage(16, 10, -2.2, 0.75, -1.2, 1.2, 0);
    CalculationLoop(&ws);
    EXPECT_TRUE(Notifications().empty());
    calc.maxIter = 100;
    SetLimitRequest(&ws);
    calc.cy = 0;
    ResizeRequest(&ws);
    CalculationLoop(&ws);
    EXPECT_EQ(Notifications(), ONE_PASS);
    EXPECT_EQ(Counters().cRowsQueried, 0);
}

TEST_F(Calc, LimitTenMakesEveryPixelBlack)
{
    StartImage(20, 12, -2.2, 0.75, -1.2, 1.2, 10);
    CalculationLoop(&ws);
    for (BYTE s : States())
        ASSERT_TRUE(s == PIX_INSIDE || s == PIX_LIMIT);
    for (LONG y = 0; y < 12; ++y)
        for (LONG i = 0; i < 60; ++i)
            ASSERT_EQ(Row(y)[i], 0);
}

// A mode with bits the program does not know draws the picture of its two
// low bits (not a black or stale one) and sets the states as usual.
TEST_F(Calc, AColourModeWithUnknownBitsDrawsAsItsTwoLowBits)
{
    std::vector<std::vector<BYTE>> pictures;
    std::vector<BYTE> states;
    for (LONG mode : {2, 8 | 2, INT_MIN | 2}) {
        calc.colorMode = mode;
        StartImage(20, 12, -2.2, 0.75, -1.2, 1.2, 100);
        // Paint the bitmap grey so stale bytes would be seen.
        std::vector<BYTE> grey(RowBytes24(20), 0x77);
        for (LONG y = 0; y < 12; ++y)
            GpiSetBitmapBits(calc.hpsMem, y, 1, grey.data(), ws.pbmiRow);
        CalculationLoop(&ws);
        std::vector<BYTE> picture;
        for (LONG y = 0; y < 12; ++y) {
            const std::vector<BYTE> row = Row(y);
            picture.insert(picture.end(), row.begin(), row.begin() + 60);
        }
        pictures.push_back(picture);
        if (states.empty())
            states = States();
        EXPECT_EQ(States(), states) << mode;
    }
    EXPECT_EQ(std::count(states.begin(), states.end(), PIX_NEW), 0);
    EXPECT_EQ(pictures[1], pictures[0]) << "mode 10 draws as mode 2";
    EXPECT_EQ(pictures[2], pictures[0]) << "mode INT_MIN | 2 draws as mode 2";
    EXPECT_EQ(std::count(pictures[0].begin(), pictures[0].end(), 0x77), 0) << "no stale byte";
}

// Which states each request turns back into PIX_NEW.
struct ResetCase {
    const char* request;
    void (*apply)(WorkerState*);
    std::array<BYTE, 5> after;  // for NEW, ESCAPED, LIMIT, INSIDE, LOADED
};

class Resets : public WorkerFixture, public testing::WithParamInterface<ResetCase> {};

TEST_P(Resets, TurnExactlyTheirStatesBackToNew)
{
    StartImage(5, 1, -2.2, 0.75, -1.2, 1.2, 100);
    const BYTE before[5] = {PIX_NEW, PIX_ESCAPED, PIX_LIMIT, PIX_INSIDE, PIX_LOADED};
    std::copy(before, before + 5, ws.pbPixelState);
    GetParam().apply(&ws);
    std::array<BYTE, 5> after;
    std::copy(ws.pbPixelState, ws.pbPixelState + 5, after.begin());
    EXPECT_EQ(after, GetParam().after) << GetParam().request;
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Resets,
    testing::Values(
        ResetCase{"region", SetRegionRequest, {PIX_NEW, PIX_NEW, PIX_NEW, PIX_NEW, PIX_NEW}},
        ResetCase{"limit", SetLimitRequest, {PIX_NEW, PIX_ESCAPED, PIX_NEW, PIX_INSIDE, PIX_NEW}},
        ResetCase{"palette", [](WorkerState* p) { MakePaletteRequest(p, nullptr); },
                  {PIX_NEW, PIX_NEW, PIX_LIMIT, PIX_INSIDE, PIX_NEW}},
        ResetCase{"paletteOnly", [](WorkerState* p) { MakePaletteRequest(p, MPFROMLONG(1)); },
                  {PIX_NEW, PIX_ESCAPED, PIX_LIMIT, PIX_INSIDE, PIX_LOADED}}),
    [](const auto& tpi) { return std::string(tpi.param.request); });

TEST_F(Calc, RequestsBeforeTheFirstSizeCopyTheirValuesAndComputeNothing)
{
    StoreRegion(calc, Region{-1, 1, 0.5, -0.5});
    calc.maxIter = 250;
    calc.seed = 7;
    SetRegionRequest(&ws);
    MakePaletteRequest(&ws, nullptr);
    SetLimitRequest(&ws);
    CalculationLoop(&ws);
    EXPECT_EQ(ws.maxIter, 250);
    EXPECT_EQ(ws.region.reRight, 1);
    EXPECT_EQ(ws.seed, 7);
    EXPECT_TRUE(Notifications().empty());
}

TEST_F(Calc, NoPixelIsColouredFromAPaletteThatWasNeverBuilt)
{
    calc.cx = 8;
    calc.cy = 4;
    calc.maxIter = 100;
    SetRegionRequest(&ws);
    ResizeRequest(&ws);
    CalculationLoop(&ws);
    EXPECT_TRUE(Notifications().empty());
    MakePaletteRequest(&ws, nullptr);
    CalculationLoop(&ws);
    EXPECT_EQ(Notifications(), ONE_PASS);
}

// The count of c = x + iy straight from its definition, step by step: the
// two inside tests, then the first m >= 1 with |z_m|^2 >= 4 if it lies
// within the blocks of ten before the last, else the end of the last block.
int32_t CountFromTheDefinition(double x, double y, int32_t limit)
{
    const double threshold = x > 0 ? 0.4 * (1.1 * std::fabs(y) + 0.32) : 0.4;
    if ((x + 0.115) * (x + 0.115) + y * y < threshold || (x + 1) * (x + 1) + y * y < 0.062)
        return POINT_INSIDE;
    const int32_t nLastBlockEnd = (limit + 9) / 10 * 10;
    double a = 0, b = 0;
    for (int32_t m = 1; m <= nLastBlockEnd - 10; ++m) {
        const double a2 = a * a, b2 = b * b;
        b = 2 * a * b + y;
        a = a2 - b2 + x;
        if (!(a * a + b * b < 4.0))
            return m;
    }
    return nLastBlockEnd;
}

// Pictures where the last bit of a point's position changes counts: each
// pixel's count, from its x reached by adding the pixel width to the left
// edge column by column and its y from ((imTop - imBottom) * row) / cy +
// imBottom, equals what the reference, the fast path, the row team and the
// calculation loop give, and so do the states and colours shown.
TEST_F(Calc, EveryCountIsThatOfThePointWhereItsPixelLies)
{
    const struct {
        const char* what;
        LONG cx, cy;
        double reLeft, reRight, imBottom, imTop;
        LONG limit;
    } pictures[] = {
        // 1e-13 wide: a last-bit change of x or y moves most counts.
        {"deep", 32, 24, -0.74364388703720098, -0.74364388703710098, 0.131825904205292, 0.131825904205367, 5000},
        // Shallow: the rounding of the row's offset from imBottom reaches
        // the last bit of y.
        {"shallow", 64, 48, -0.77, -0.72, 0.09, 0.1275, 20000},
    };
    for (const auto& pic : pictures) {
        SCOPED_TRACE(pic.what);
        StartImage(pic.cx, pic.cy, pic.reLeft, pic.reRight, pic.imBottom, pic.imTop, pic.limit);
        CalculationLoop(&ws);
        std::vector<double> xs;
        const double dx = (pic.reRight - pic.reLeft) / pic.cx;
        for (double x = pic.reLeft; xs.size() < static_cast<size_t>(pic.cx); x += dx)
            xs.push_back(x);
        const std::vector<uint8_t> allNew(static_cast<size_t>(pic.cx) * pic.cy, PIX_NEW);
        RowPassInput in{};
        in.grid = PixelGrid::OfColumns(xs, pic.imBottom, pic.imTop, pic.cy);
        in.limit = pic.limit;
        in.pbState = allNew.data();
        in.fCounts = true;
        RowPass pass(std::move(in));
        std::vector<int32_t> fast(static_cast<size_t>(pic.cx));
        int cWrong = 0;
        for (LONG row = 0; row < pic.cy; ++row) {
            const double y = ((pic.imTop - pic.imBottom) * row) / pic.cy + pic.imBottom;
            IterateRowFast(xs.data(), y, pic.limit, pic.cx, fast.data());
            ASSERT_TRUE(pass.WaitRow(row));
            const int32_t* team = pass.RowCounts(row);
            const uint8_t* teamStates = pass.RowStates(row);
            const std::vector<BYTE> shown = Row(row);
            for (LONG col = 0; col < pic.cx; ++col) {
                const int32_t expected = CountFromTheDefinition(xs[col], y, pic.limit);
                BYTE colour[3] = {0, 0, 0};
                if (expected != POINT_INSIDE)
                    ColourPixel(ws, expected, colour);
                const BYTE state = StateOfCount(expected, pic.limit);
                const BYTE stateShown = ws.pbPixelState[static_cast<size_t>(row) * pic.cx + col];
                const bool fRight = IteratePoint(xs[col], y, pic.limit) == expected && fast[col] == expected &&
                                    team[col] == expected && std::equal(colour, colour + 3, &shown[3 * col]) &&
                                    teamStates[col] == state && stateShown == state;
                if (!fRight && ++cWrong <= 5)
                    ADD_FAILURE() << "row " << row << " column " << col << ": expected " << expected
                                  << ", reference " << IteratePoint(xs[col], y, pic.limit) << ", fast path "
                                  << fast[col] << ", row team " << team[col] << ", blue shown " << int{shown[3 * col]}
                                  << " for " << int{colour[0]} << ", state " << int{stateShown} << " and "
                                  << int{teamStates[col]} << " for " << int{state};
            }
            pass.RowWritten(row);
        }
        EXPECT_EQ(cWrong, 0) << "pixels whose count is not that of their point";
    }
}

// Pixel (0, 0) of these pictures lies on the edge of a Siegel disk: its
// orbit neither escapes nor comes back to a value it had, so the point
// takes every step up to the limit, and so nearly do its neighbours.
constexpr double SIEGEL_RE = -0.390540870218399, SIEGEL_IM = -0.586787907346969;

// Waits on another thread until the client has n notifications, then posts
// msg into the worker's queue.
std::thread PostAfterNotifications(HMQ hmqClient, HMQ hmqWorker, size_t n, ULONG msg)
{
    return std::thread([=] {
        while (NullPeekQueue(hmqClient).size() < n)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        WinPostQueueMsg(hmqWorker, msg, nullptr, nullptr);
    });
}

class Close : public WorkerFixture, public testing::WithParamInterface<ULONG> {};

// A close does not wait for the row in progress, whatever the limit and
// the class: nobody will see the row, the view is going.
TEST_P(Close, ALeavesTheRowInProgressUnfinished)
{
    DosSetPriority(PRTYS_THREAD, GetParam(), GetParam() == PRTYC_IDLETIME ? +10 : 0, 0);
    StartImage(4, 2, SIEGEL_RE, SIEGEL_RE + 4e-13, SIEGEL_IM, SIEGEL_IM + 2e-13, 100000000);
    // Waiting when the pass begins: no row is begun.
    WinPostQueueMsg(ws.hmq, UM_QUIT, nullptr, nullptr);
    CalculationLoop(&ws);
    EXPECT_EQ(Notifications(), ONE_PASS);
    EXPECT_EQ(Counters().cRowsSet, 0);
    QMSG qmsg;
    ASSERT_TRUE(WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE));
    EXPECT_EQ(qmsg.msg, UM_QUIT) << "the close stays for the dispatch loop";

    // Coming while row 0 is computed: the row is left.
    std::thread closer = PostAfterNotifications(hmqClient, ws.hmq, 3, UM_QUIT);
    CalculationLoop(&ws);
    closer.join();
    EXPECT_EQ(Counters().cRowsSet, 0) << "row 0 was finished first";
    EXPECT_EQ(States()[0], PIX_NEW);
    EXPECT_EQ(Notifications().size(), 4u);
    DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Classes, Close, testing::Values(PRTYC_IDLETIME, PRTYC_REGULAR),
                         [](const auto& tpi) { return std::string(tpi.param == PRTYC_IDLETIME ? "idle" : "regular"); });

// A request to a view of the idle class on a busy machine: the row in
// progress is finished in the regular class, then the pass stops. Left to
// the idle team, the row would wait until the machine is free again (the
// machine is kept busy for many times what the regular class needs).
TEST_F(Calc, ARequestToAnIdleViewOnABusyMachineIsServedWhileTheMachineIsBusy)
{
    const OneProcessor one;
    DosSetPriority(PRTYS_THREAD, PRTYC_IDLETIME, +10, 0);
    constexpr LONG LIMIT = 5000000;
    StartImage(4, 2, SIEGEL_RE, SIEGEL_RE + 4e-13, SIEGEL_IM, SIEGEL_IM + 2e-13, LIMIT);
    BusyMachine busy(BusyTimeFor(SIEGEL_RE, SIEGEL_RE + 4e-13, SIEGEL_IM, SIEGEL_IM + 2e-13, 4, 2, LIMIT));
    std::thread requester = PostAfterNotifications(hmqClient, ws.hmq, 1, UM_SCROLL_STOP);
    CalculationLoop(&ws);
    const bool fBusy = busy.Busy();
    busy.Stop();
    requester.join();
    EXPECT_TRUE(fBusy) << "the request waited until the machine was free";
    EXPECT_EQ(Notifications(), ONE_PASS);
    EXPECT_EQ(Counters().cRowsSet, 1) << "the row begun is finished, then the pass stops";
    const std::vector<BYTE> states = States();
    EXPECT_EQ(std::count(states.begin(), states.begin() + 4, PIX_NEW), 0);
    EXPECT_EQ(std::count(states.begin() + 4, states.end(), PIX_NEW), 4);
    DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0);
}

// A picture in smooth colours (mode 6) against the definition, written out
// here step by step: the escape step and its |z|^2 from the plain orbit,
// the continuous count m + 1 - log2(log2 |z|), its phase, and each channel
// mixed between its wave's values at the whole phases around it.
TEST_F(Calc, ASmoothPictureIsThatOfTheContinuousCount)
{
    const LONG cx = 16, cy = 16, limit = 300, change = 7;
    const double reLeft = -0.9, reRight = -0.6, imBottom = 0.2, imTop = 0.5;
    calc.colorMode = 6;
    calc.colorChange = change;
    StartImage(cx, cy, reLeft, reRight, imBottom, imTop, limit);
    CalculationLoop(&ws);

    std::mt19937 draws(32);
    int periods[3];  // red, green, blue
    for (int& p : periods)
        p = static_cast<int>(draws() % 100) + 7;
    auto wave = [](int period, int64_t k) {
        return std::min<int64_t>(255, (512 / period) * std::llabs(period / 2 - k % period));
    };
    const int lastSeen = (limit + 9) / 10 * 10 - 10;  // escapes in the last block are not seen
    int cEscaped = 0, cSmooth = 0;
    const double dx = (reRight - reLeft) / cx;
    for (LONG row = 0; row < cy; ++row) {
        const double y = ((imTop - imBottom) * row) / cy + imBottom;
        const std::vector<BYTE> shown = Row(row);
        double x = reLeft;
        for (LONG col = 0; col < cx; ++col, x += dx) {
            double a = 0, b = 0, r2 = 0;
            int m = 0;
            while (m < lastSeen) {
                const double a2 = a * a, b2 = b * b;
                b = 2 * a * b + y;
                a = a2 - b2 + x;
                ++m;
                r2 = a * a + b * b;
                if (!(r2 < 4.0))
                    break;
            }
            BYTE expected[3] = {0, 0, 0};  // blue, green, red
            if (r2 >= 4.0) {
                const double mu = std::max(0.0, m + 1 - std::log2(0.5 * std::log2(r2)));
                const double k = change * mu / 10;
                const double k0 = std::floor(k), t = k - k0;
                for (int c = 0; c < 3; ++c) {
                    const int p = periods[2 - c];
                    const auto w0 = static_cast<double>(wave(p, static_cast<int64_t>(k0)));
                    const auto w1 = static_cast<double>(wave(p, static_cast<int64_t>(k0) + 1));
                    expected[c] = static_cast<BYTE>(std::floor(w0 + t * (w1 - w0) + 0.5));
                }
                ++cEscaped;
                cSmooth += t != 0;
            }
            ASSERT_TRUE(std::equal(expected, expected + 3, &shown[3 * col]))
                << "row " << row << " column " << col << ": shown " << int{shown[3 * col]} << ","
                << int{shown[3 * col + 1]} << "," << int{shown[3 * col + 2]} << ", expected " << int{expected[0]}
                << "," << int{expected[1]} << "," << int{expected[2]};
        }
    }
    EXPECT_GT(cEscaped, cx * cy / 2);
    EXPECT_GT(cSmooth, cEscaped * 9 / 10) << "escapes lie between two whole phases";
}

}  // namespace
