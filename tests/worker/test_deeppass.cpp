// The worker at depth: a deep place's picture, its pans, the reference kept
// across pans, colours and limits, and the queue looked at while the
// reference is computed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

#include "engine/deepcell.h"
#include "support/addressspace.h"
#include "support/pictures.h"
#include "support/tempdir.h"
#include "viewdata/deepplace.h"
#include "worker_fixture.h"

namespace {

// The centre of a public deep location (bench/deep/e1000.loc): every
// depth below has structure about it.
std::string LocationValue(const char* key)
{
    std::ifstream in(ZENTOLO_DEEP_LOCATIONS "/e1000.loc");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(std::string(key) + "=", 0) == 0)
            return line.substr(std::char_traits<char>::length(key) + 1);
    ADD_FAILURE() << "no " << key << " in the location";
    return "0";
}
const std::string CENTRE_RE = LocationValue("re");
const std::string CENTRE_IM = LocationValue("im");

// The place of a picture `width` wide (a decimal) about the centre, its
// spacing width / cx rounded once, as zentolo-render's --width takes it.
DeepPlaceRef Place(const char* width, LONG cx, LONG cy)
{
    MpfrValue w(256), s(53);
    mpfr_set_str(w.get(), width, 10, MPFR_RNDN);
    mpfr_div_si(s.get(), w.get(), cx, MPFR_RNDN);
    auto place = std::make_shared<DeepRegion>();
    EXPECT_TRUE(SetDeepRegion(place.get(), CENTRE_RE.c_str(), CENTRE_IM.c_str(), FeFromMpfr(s.get()), cx, cy));
    return place;
}

class Deep : public WorkerFixture {
protected:
    // The image at the place, every pixel new, and its first pass.
    void ShowPlace(const DeepPlaceRef& place, LONG limit, LONG mode = 0)
    {
        calc.colorMode = mode;
        const Region r = RegionOfPlace(*place);
        StartImage(place->cx, place->cy, r.reLeft, r.reRight, r.imBottom, r.imTop, limit);
        SetDeepRequest(&ws, new DeepPlaceRef(place));
        CalculationLoop(&ws);
    }
    std::vector<BYTE> Picture() const
    {
        std::vector<BYTE> all;
        for (LONG y = 0; y < calc.cy; ++y) {
            const std::vector<BYTE> row = Row(y);
            all.insert(all.end(), row.begin(), row.begin() + 3 * calc.cx);
        }
        return all;
    }
    // The messages of the number in the client's queue, their mp1 in order.
    std::vector<LONG> Posted(ULONG msg) const
    {
        std::vector<LONG> out;
        for (const QMSG& q : NullPeekQueue(hmqClient))
            if (q.msg == msg)
                out.push_back(LONGFROMMP(q.mp1));
        return out;
    }
    // The places handed to the window are the test's to delete.
    void TearDown() override
    {
        for (const QMSG& m : NullPeekQueue(hmqClient))
            if (m.msg == UM_DEEP_PLACE)
                delete static_cast<DeepPlaceRef*>(m.mp1);
        WorkerFixture::TearDown();
    }
};

int RunRender(const std::string& args, const TempDir& dir)
{
    const std::string cmd =
        "cd '" + dir.Path().string() + "' && '" ZENTOLO_RENDER_EXE "' " + args + " 2>>stderr.txt </dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Depth {
    const char* width;
    LONG limit;
};
// Doubles for the pixels' differences at 1e-100, the wide type beyond.
const Depth Depths[] = {{"1e-100", 3000}, {"1e-300", 20000}, {"1e-1000", 20000}};

}  // namespace

// The view's picture of a deep place is zentolo-render's picture of it,
// byte for byte, in plain and smooth colours; one pass, one pair of
// notifications.
TEST_F(Deep, APlacesPictureIsTheRenderOfThatPlace)
{
    constexpr LONG cx = 64, cy = 48;
    for (const Depth& d : Depths)
        for (const LONG mode : {2, 6}) {
            SCOPED_TRACE(testing::Message() << d.width << " mode " << mode);
            const size_t cStarted = Posted(UM_CALC_STARTED).size(), cDone = Posted(UM_CALC_DONE).size();
            ShowPlace(Place(d.width, cx, cy), d.limit, mode);
            EXPECT_EQ(Posted(UM_CALC_STARTED).size(), cStarted + 1);
            EXPECT_EQ(Posted(UM_CALC_DONE).size(), cDone + 1);
            const std::vector<BYTE> states = States();
            ASSERT_EQ(std::count(states.begin(), states.end(), PIX_NEW), 0);
            TempDir dir;
            const std::string args = "--size=64x48 --centre=" + CENTRE_RE + "," + CENTRE_IM +
                                     " --width=" + d.width + " --limit=" + std::to_string(d.limit) +
                                     " --mode=" + std::to_string(mode) + " --seed=32 --change=10 out.bmp";
            ASSERT_EQ(RunRender(args, dir), 0) << args;
            const Pixels rendered = ReadPicturePixels(dir.File("out.bmp"));
            ASSERT_EQ(rendered.cx, cx);
            // The file's rows top first, the view's bottom first.
            std::vector<BYTE> fromFile;
            for (LONG y = cy - 1; y >= 0; --y)
                fromFile.insert(fromFile.end(), rendered.bgr.begin() + 3 * cx * y,
                                rendered.bgr.begin() + 3 * cx * (y + 1));
            const std::vector<BYTE> shown = Picture();
            size_t cDiffer = 0;
            for (size_t i = 0; i < shown.size(); ++i)
                cDiffer += shown[i] != fromFile[i];
            EXPECT_EQ(cDiffer, 0u) << "bytes that differ";
            std::set<std::vector<BYTE>> colours;
            for (size_t i = 0; i + 3 <= shown.size(); i += 3)
                colours.insert(std::vector<BYTE>(shown.begin() + i, shown.begin() + i + 3));
            EXPECT_GT(colours.size(), 20u) << "a picture with structure";
        }
}

// Pans at depth reuse every pixel exactly: after a pan by whole pixels
// (a drag or arrow-key steps) and the pass that fills the strips, the
// picture is the one a fresh pass of the moved place computes, the region
// shared is its edges rounded, and the window hears of the place once a
// request or a batch of steps. A pan that stays in the reference's cell
// computes only the strips, and the orbit takes no step.
TEST_F(Deep, APanGivesThePictureOfTheMovedPlace)
{
    constexpr LONG cx = 64, cy = 48;
    struct PanCase {
        LONG dx, dy;  // the picture moves right and up
        LONG cSteps;  // arrow-key steps instead, in the direction of dx or dy
    };
    const PanCase pans[] = {{5, 3, 0}, {-7, 4, 0}, {-2, -6, 0}, {40, -30, 0}, {0, 9, 9}, {-12, 0, 12}};
    for (const Depth& d : Depths)
        for (const PanCase& pan : pans) {
            SCOPED_TRACE(testing::Message() << d.width << " pan " << pan.dx << ", " << pan.dy << " steps "
                                            << pan.cSteps);
            const DeepPlaceRef start = Place(d.width, cx, cy);
            ShowPlace(start, d.limit, 6);
            const int64_t stepsBefore = ws.orbit->StepsTaken();
            const size_t cPlaces = Posted(UM_DEEP_PLACE).size();
            if (pan.cSteps == 0) {
                PanByRequest(&ws, pan.dx, pan.dy);
            } else {
                // The picture moves up when the region moves down.
                const PanDirectionId dir = pan.dy > 0 ? PAN_DOWN : pan.dy < 0 ? PAN_UP : pan.dx > 0 ? PAN_LEFT : PAN_RIGHT;
                // One step at once, the rest as one batch of a held key;
                // the key is let go once the worker has taken the batch.
                PanRequest(&ws, dir);
                WinPostQueueMsg(ws.hmq, UM_PAN_STEPS, MPFROMLONG(pan.cSteps - 1), nullptr);
                std::thread release([this] {
                    const auto stepsWait = [this] {
                        const std::vector<QMSG> q = NullPeekQueue(ws.hmq);
                        return std::any_of(q.begin(), q.end(), [](const QMSG& m) { return m.msg == UM_PAN_STEPS; });
                    };
                    while (stepsWait())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    WinPostQueueMsg(ws.hmq, UM_SCROLL_STOP, nullptr, nullptr);
                });
                WaitWhilePanHolds(&ws);
                release.join();
                QMSG q;
                WinGetMsg(hab, &q, NULLHANDLE, 0, 0);
                EXPECT_EQ(q.msg, UM_SCROLL_STOP);
            }
            EXPECT_EQ(Posted(UM_DEEP_PLACE).size(), cPlaces + (pan.cSteps == 0 ? 1 : 2));
            const DeepPlaceRef moved = PannedPlace(*start, -pan.dx, -pan.dy);
            ASSERT_TRUE(ws.deep);
            EXPECT_TRUE(SameDeepRegion(*ws.deep, *moved));
            const Region shared = LoadRegion(calc), edges = RegionOfPlace(*moved);
            EXPECT_EQ(shared.reLeft, edges.reLeft);
            EXPECT_EQ(shared.imTop, edges.imTop);
            const bool fSameCell = SameDeepRegion(DeepCellOf(*start).frame, DeepCellOf(*moved).frame);
            const std::vector<BYTE> states = States();
            const auto cNew = std::count(states.begin(), states.end(), PIX_NEW);
            const LONG dx = std::abs(pan.dx), dy = std::abs(pan.dy);
            if (fSameCell) {
                EXPECT_EQ(cNew, cx * cy - (cx - dx) * (cy - dy)) << "only the strips are new";
            } else {
                EXPECT_EQ(cNew, cx * cy) << "a new reference computes every pixel again";
            }
            CalculationLoop(&ws);
            if (fSameCell) {
                EXPECT_EQ(ws.orbit->StepsTaken(), stepsBefore) << "the reference is kept";
            }
            const std::vector<BYTE> panned = Picture();
            SetDeepRequest(&ws, new DeepPlaceRef(moved));
            ws.orbit.reset();
            ws.picture.reset();
            CalculationLoop(&ws);
            const std::vector<BYTE> fresh = Picture();
            size_t cDiffer = 0;
            for (size_t i = 0; i < fresh.size(); ++i)
                cDiffer += fresh[i] != panned[i];
            EXPECT_EQ(cDiffer, 0u) << "bytes that differ from a fresh pass";
        }
}

// Recolouring computes the escaped pixels again from the picture kept: the
// orbit takes no step. A higher limit extends the orbit (it takes the
// steps beyond the old length, not the old ones again), and the picture is
// that of a fresh pass at the new limit.
TEST_F(Deep, ColoursAndAHigherLimitKeepTheReference)
{
    constexpr LONG cx = 64, cy = 48;
    for (const Depth& d : Depths) {
        SCOPED_TRACE(d.width);
        ShowPlace(Place(d.width, cx, cy), d.limit, 2);
        const ReferenceOrbit* pOrbit = ws.orbit.get();
        const int64_t steps = pOrbit->StepsTaken();
        ASSERT_GT(steps, 0);

        SharedStore(calc.colorMode, LONG{6});
        MakePaletteRequest(&ws, nullptr);
        const std::vector<BYTE> statesRecoloured = States();
        EXPECT_GT(std::count(statesRecoloured.begin(), statesRecoloured.end(), PIX_NEW), 0);
        CalculationLoop(&ws);
        EXPECT_EQ(ws.orbit.get(), pOrbit);
        EXPECT_EQ(ws.orbit->StepsTaken(), steps) << "recolouring takes no step of the reference";

        SharedStore(calc.maxIter, 2 * d.limit);
        SetLimitRequest(&ws);
        CalculationLoop(&ws);
        EXPECT_EQ(ws.orbit.get(), pOrbit) << "the orbit is extended, not made again";
        const int64_t stepsRaised = ws.orbit->StepsTaken();
        const std::vector<BYTE> raised = Picture();

        ws.orbit.reset();
        ws.picture.reset();
        SetDeepRequest(&ws, new DeepPlaceRef(ws.deep));
        CalculationLoop(&ws);
        EXPECT_EQ(ws.orbit->StepsTaken(), stepsRaised) << "the kept orbit took exactly a fresh one's steps";
        EXPECT_EQ(Picture(), raised) << "the picture of a fresh pass at the higher limit";
    }
}

// A request during a long reference is seen at the first look at the queue
// after it came: the pass ends there (no pixel computed, the message left
// for the dispatch loop), the orbit keeps its steps, and the next pass goes
// on from them. A close during a reference of ten million steps ends the
// pass the same way, long before the orbit would be done.
TEST_F(Deep, ARequestDuringTheReferenceIsSeenAtTheNextLookAtTheQueue)
{
    constexpr LONG cx = 32, cy = 24;
    struct OrderCase {
        LONG limit;
        ULONG msg;
    };
    for (const OrderCase& c : {OrderCase{100000, UM_SET_LIMIT}, OrderCase{10000000, UM_QUIT}}) {
        SCOPED_TRACE(c.limit);
        // A point of the main cardioid: its orbit never escapes.
        auto place = std::make_shared<DeepRegion>();
        ASSERT_TRUE(SetDeepRegion(place.get(), "-0.1", "0.1", FloatExp{1.0, -3330}, cx, cy));
        const Region r = RegionOfPlace(*place);
        calc.fReportProgress = TRUE;
        StartImage(cx, cy, r.reLeft, r.reRight, r.imBottom, r.imTop, c.limit);
        SetDeepRequest(&ws, new DeepPlaceRef(place));
        const size_t cToldBefore = Posted(UM_REFERENCE_PROGRESS).size();
        size_t cToldAtPost = 0;
        std::thread request([&] {
            while (Posted(UM_REFERENCE_PROGRESS).size() < cToldBefore + 3)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            WinPostQueueMsg(ws.hmq, c.msg, nullptr, nullptr);
            cToldAtPost = Posted(UM_REFERENCE_PROGRESS).size();
        });
        CalculationLoop(&ws);
        request.join();
        // Every look at the queue tells the progress when it has changed,
        // which it does at each at the smaller limit.
        const size_t cTold = Posted(UM_REFERENCE_PROGRESS).size();
        EXPECT_LE(cTold, cToldAtPost + 1) << "looks at the queue after the request came";
        ASSERT_TRUE(ws.orbit);
        const int64_t steps = ws.orbit->StepsTaken();
        EXPECT_LT(ws.orbit->Size() - 1, DeepOrbitLength(c.limit)) << "the orbit is not done";
        const std::vector<BYTE> states = States();
        EXPECT_EQ(std::count(states.begin(), states.end(), PIX_NEW), cx * cy) << "no pixel is computed";
        QMSG q;
        ASSERT_TRUE(WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_REMOVE));
        EXPECT_EQ(q.msg, c.msg) << "the request waits for the dispatch loop";
        if (c.msg == UM_QUIT)
            continue;
        // The next pass goes on from the steps taken.
        CalculationLoop(&ws);
        EXPECT_EQ(ws.orbit->StepsTaken(), DeepOrbitLength(c.limit));
        EXPECT_GT(steps, 0);
        const std::vector<BYTE> done = States();
        EXPECT_EQ(std::count(done.begin(), done.end(), PIX_NEW), 0);
    }
}

// A reference that cannot be held ends the pass cleanly: the window hears
// of the limit, and no pixel is painted (in a child whose address space
// leaves a few hundred megabytes beyond what it holds: the orbit of ten
// million steps does not fit them).
TEST_F(Deep, AReferenceBeyondTheMemoryEndsThePassAndTellsTheWindow)
{
    if (SANITIZED)
        GTEST_SKIP() << "no address-space limit under the sanitizers";
    constexpr LONG cx = 32, cy = 24, limit = 10000000;
    auto place = std::make_shared<DeepRegion>();
    ASSERT_TRUE(SetDeepRegion(place.get(), "-0.1", "0.1", FloatExp{1.0, -70}, cx, cy));
    const Region r = RegionOfPlace(*place);
    StartImage(cx, cy, r.reLeft, r.reRight, r.imBottom, r.imTop, limit);
    SetDeepRequest(&ws, new DeepPlaceRef(place));
    const pid_t pid = fork();
    if (pid == 0) {
        std::ifstream statm("/proc/self/statm");
        rlim_t pages = 0;
        statm >> pages;
        const rlim_t bytes = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{200} << 20);
        const struct rlimit space{bytes, bytes};
        setrlimit(RLIMIT_AS, &space);
        CalculationLoop(&ws);
        const std::vector<LONG> told = Posted(UM_DEEP_NO_MEMORY);
        const std::vector<BYTE> states = States();
        const bool fNone = std::count(states.begin(), states.end(), PIX_NEW) == cx * cy;
        _exit(told == std::vector<LONG>{limit} && Posted(UM_CALC_DONE).size() == 1 && fNone && !ws.orbit ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "told the limit, the pass done, no pixel painted, nothing kept";
}
