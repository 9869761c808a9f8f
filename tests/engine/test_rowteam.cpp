// The teams that compute the rows: every count as the reference gives it,
// whatever the team's size; passes of several views at once; a pass that
// stops; each class's threads in their class.
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <random>
#include <set>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/iterate.h"
#include "engine/pixelstate.h"
#include "engine/rowteam.h"
#include "platform/pmdos.h"

namespace {

struct Picture {
    int32_t cx, cy;
    double reLeft, width, imBottom, imTop;
    int32_t limit;
    std::vector<uint8_t> states;
};

RowPassInput InputFor(const Picture& pic, int32_t rowFirst, bool fIdle)
{
    RowPassInput in{};
    std::vector<double> xs(static_cast<size_t>(pic.cx));
    double x = pic.reLeft;
    for (double& v : xs) {
        v = x;
        x += pic.width / pic.cx;
    }
    in.grid = PixelGrid::OfColumns(std::move(xs), pic.imBottom, pic.imTop, pic.cy);
    in.limit = pic.limit;
    in.pbState = pic.states.data();
    in.rowFirst = rowFirst;
    in.fIdleClass = fIdle;
    in.fCounts = true;
    return in;
}

// Runs a whole pass and compares every PIX_NEW count with IteratePoint's;
// returns the pass's useful iterations, checked against the counts' sum.
void ExpectPassEqualsTheReference(const Picture& pic, int32_t rowFirst, bool fIdle)
{
    RowPassInput in = InputFor(pic, rowFirst, fIdle);
    const std::vector<double> xs(in.grid.Xs(), in.grid.Xs() + pic.cx);
    RowPass pass(std::move(in));
    int64_t sum = 0;
    for (int32_t row = rowFirst; row < pic.cy; ++row) {
        ASSERT_TRUE(pass.WaitRow(row));
        const int32_t* counts = pass.RowCounts(row);
        const double y = ((pic.imTop - pic.imBottom) * row) / pic.cy + pic.imBottom;
        for (int32_t col = 0; col < pic.cx; ++col) {
            if (pic.states[static_cast<size_t>(row) * pic.cx + col] != PIX_NEW)
                continue;
            const int32_t expected = IteratePoint(xs[col], y, pic.limit);
            ASSERT_EQ(counts[col], expected) << "row " << row << " column " << col;
            sum += expected > 0 ? expected : 0;
        }
        pass.RowWritten(row);
    }
    EXPECT_EQ(pass.Iterations(), sum);
}

Picture RandomPicture(std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> centre(-1.8, 0.4), size(1e-7, 3.0), unit(0, 1);
    Picture pic{};
    pic.cx = 1 + static_cast<int32_t>(rng() % 200);
    pic.cy = 1 + static_cast<int32_t>(rng() % 30);
    pic.width = size(rng);
    pic.reLeft = centre(rng);
    pic.imBottom = centre(rng) * 0.6;
    pic.imTop = pic.imBottom + pic.width * pic.cy / pic.cx;
    const int32_t limits[] = {1, 10, 57, 1000, 5000};
    pic.limit = limits[rng() % 5];
    // Mostly new pixels among computed and loaded ones, as after a pan or
    // a changed palette.
    pic.states.resize(static_cast<size_t>(pic.cx) * pic.cy);
    for (uint8_t& s : pic.states)
        s = unit(rng) < 0.8 ? PIX_NEW : static_cast<uint8_t>(1 + rng() % 4);
    return pic;
}

TEST(RowTeam, EveryCountEqualsTheReferenceForEveryTeamSize)
{
    std::mt19937_64 rng(11);
    for (int threads : {1, 2, 3, 7, 0}) {
        SetRowTeamThreads(threads);
        SCOPED_TRACE(threads);
        for (int i = 0; i < 12; ++i) {
            const Picture pic = RandomPicture(rng);
            ExpectPassEqualsTheReference(pic, static_cast<int32_t>(rng() % pic.cy), i % 2 == 0);
        }
    }
    SetRowTeamThreads(0);
}

// A picture wide enough that a pass's window holds fewer rows than the
// pass, so that the window's rows are used again: for both classes (the
// idle one works on its own copies of the states), from a first row above
// the bottom.
TEST(RowTeam, APassTallerThanItsWindowEqualsTheReference)
{
    std::mt19937_64 rng(17);
    Picture pic{5000, 300, -2.2, 3.0, -1.2, -1.2 + 3.0 * 300 / 5000, 57, {}};
    pic.states.resize(5000u * 300u);
    for (uint8_t& s : pic.states)
        s = rng() % 5 == 0 ? static_cast<uint8_t>(1 + rng() % 4) : PIX_NEW;
    for (bool fIdle : {true, false}) {
        SCOPED_TRACE(fIdle ? "idle" : "regular");
        ExpectPassEqualsTheReference(pic, 7, fIdle);
    }
    // One thread that sleeps whenever the window is full must still be
    // woken for every row the owner will wait for.
    SetRowTeamThreads(1);
    ExpectPassEqualsTheReference(pic, 0, false);
    SetRowTeamThreads(0);
}

// Views of one class share a team: passes from several threads at once
// all come out right, and each is served while the others run.
TEST(RowTeam, PassesOfSeveralViewsAtOnce)
{
    std::vector<Picture> pics;
    std::mt19937_64 rng(5);
    for (int i = 0; i < 4; ++i)
        pics.push_back(RandomPicture(rng));
    std::vector<std::thread> views;
    for (int i = 0; i < 4; ++i)
        views.emplace_back([&pics, i] { ExpectPassEqualsTheReference(pics[i], 0, i < 2); });
    for (std::thread& t : views)
        t.join();
}

// Rows of slow escapes at a high limit: a pass left after a row, at
// any moment of the team's work, returns (no thread is left holding its
// work) and the next pass is right.
TEST(RowTeam, APassThatStopsEarlyLeavesNothingRunning)
{
    Picture heavy{400, 200, -0.743644387, 1e-6, 0.131825654, 0.131826154, 200000, {}};
    heavy.states.assign(400u * 200u, PIX_NEW);
    std::mt19937 rng(9);
    for (int round = 0; round < 40; ++round) {
        RowPass pass(InputFor(heavy, 0, round % 2 == 1));
        pass.WaitRow(0);
        pass.RowWritten(0);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
    }
    std::mt19937_64 rng64(3);
    ExpectPassEqualsTheReference(RandomPicture(rng64), 0, false);
}

std::atomic<int> g_idleCalls{0}, g_otherCalls{0};

void RecordPolicy(const void*, int32_t, double, uint8_t*)
{
    (sched_getscheduler(0) == SCHED_IDLE ? g_idleCalls : g_otherCalls).fetch_add(1);
}

// Each class's work runs on threads of that class only.
TEST(RowTeam, EachClassComputesOnThreadsOfItsClass)
{
    Picture pic{300, 40, -2.2, 3.0, -1.2, -0.8, 200, {}};
    pic.states.assign(300u * 40u, PIX_NEW);
    for (bool fIdle : {true, false, true}) {
        g_idleCalls = g_otherCalls = 0;
        RowPassInput in = InputFor(pic, 0, fIdle);
        in.pfnColour = RecordPolicy;
        in.fEscapeR2 = true;  // a colour asked for each point
        RowPass pass(std::move(in));
        for (int32_t row = 0; row < pic.cy; ++row) {
            pass.WaitRow(row);
            pass.RowWritten(row);
        }
        EXPECT_EQ((fIdle ? g_idleCalls : g_otherCalls).load(), 300 * 40);
        EXPECT_EQ((fIdle ? g_otherCalls : g_idleCalls).load(), 0);
    }
}

std::atomic<int> g_colourCalls{0};

void CountColour(const void*, int32_t, double, uint8_t*)
{
    g_colourCalls.fetch_add(1);
}

// A pass that ends before the last row: its team computes those rows only,
// although it could work far ahead of the row its owner waits for.
TEST(RowTeam, APassComputesNoRowFromItsEndOn)
{
    Picture pic{300, 40, -2.2, 3.0, -1.2, -0.8, 200, {}};
    pic.states.assign(300u * 40u, PIX_NEW);
    for (bool fIdle : {true, false}) {
        g_colourCalls = 0;
        RowPassInput in = InputFor(pic, 3, fIdle);
        in.rowEnd = 5;
        in.pfnColour = CountColour;
        in.fEscapeR2 = true;  // a colour asked for each point
        const double xLast = in.grid.Xs()[299];
        RowPass pass(std::move(in));
        pass.WaitRow(3);
        pass.RowWritten(3);
        ASSERT_TRUE(pass.WaitRow(4));
        const int32_t* counts = pass.RowCounts(4);
        const double y = ((pic.imTop - pic.imBottom) * 4) / pic.cy + pic.imBottom;
        EXPECT_EQ(counts[299], IteratePoint(xLast, y, 200));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // time for any work beyond the end
        EXPECT_EQ(g_colourCalls.load(), 2 * 300) << (fIdle ? "idle" : "regular");
    }
}

std::atomic<int> g_countColourCalls{0};

void ColourFromCount(const void*, int32_t count, double, uint8_t* pbPixel)
{
    g_countColourCalls.fetch_add(1);
    const auto u = static_cast<uint32_t>(count) * 2654435761u;
    pbPixel[0] = static_cast<uint8_t>(u >> 8);
    pbPixel[1] = static_cast<uint8_t>(u >> 16);
    pbPixel[2] = static_cast<uint8_t>(u >> 24);
}

// Colours that depend on the count alone: the pass asks for each count's
// colour once (or once a thread), and every pixel has its count's colour, for counts inside
// by test, escapes, and no escape, at a limit the pass keeps colours for and
// one beyond.
TEST(RowTeam, AColourByCountIsAskedForOnceAPass)
{
    for (int32_t limit : {200, 3000000}) {
        Picture pic{300, 40, -2.2, 3.0, -0.2, 0.2, limit, {}};
        pic.states.assign(300u * 40u, PIX_NEW);
        for (bool fIdle : {false, true}) {
            g_countColourCalls = 0;
            RowPassInput in = InputFor(pic, 0, fIdle);
            in.pfnColour = ColourFromCount;
            RowPass pass(std::move(in));
            std::set<int32_t> seen;
            for (int32_t row = 0; row < pic.cy; ++row) {
                ASSERT_TRUE(pass.WaitRow(row));
                const int32_t* counts = pass.RowCounts(row);
                const uint8_t* colours = pass.RowColours(row);
                for (int32_t c = 0; c < pic.cx; ++c) {
                    uint8_t want[3];
                    ColourFromCount(nullptr, counts[c], 0.0, want);
                    ASSERT_EQ(0, std::memcmp(want, colours + 3 * c, 3)) << "count " << counts[c];
                    seen.insert(counts[c]);
                }
                pass.RowWritten(row);
            }
            EXPECT_TRUE(seen.count(POINT_INSIDE) && seen.count(NoEscapeCount(limit)) && seen.size() > 20);
            // Each call of the check above is one more; threads that meet a
            // new count at the same moment may each ask for it.
            const int cAsked = g_countColourCalls.load() - 300 * 40;
            EXPECT_GE(cAsked, static_cast<int>(seen.size()));
            if (limit == 200) {
                EXPECT_LE(cAsked, static_cast<int>(seen.size()) * RowTeamThreads());
            }
        }
    }
}

// The nice value of every thread of the process, by system thread id.
std::map<pid_t, int> NiceOfEveryThread()
{
    std::map<pid_t, int> nice;
    DIR* dir = opendir("/proc/self/task");
    while (dirent* entry = dir ? readdir(dir) : nullptr) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // After the name in parentheses: state and fields 4 to 19, nice last.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 19; ++i)
            fields >> field;
        nice[static_cast<pid_t>(std::stoi(entry->d_name))] = std::stoi(field);
    }
    if (dir)
        closedir(dir);
    return nice;
}

// The passes of a raised thread (the window's, above its workers) are
// computed by teams that run at the priority the process started with.
TEST(RowTeam, TheTeamsOfARaisedThreadRunAtTheProcesssPriority)
{
    const int start = getpriority(PRIO_PROCESS, 0);
    pid_t raisedTid = 0;
    std::map<pid_t, int> nice;
    std::thread raised([&] {
        raisedTid = static_cast<pid_t>(syscall(SYS_gettid));
        DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, +15, 0);
        Picture pic{300, 40, -2.2, 3.0, -1.2, -0.8, 200, {}};
        pic.states.assign(300u * 40u, PIX_NEW);
        for (bool fIdle : {false, true}) {
            RowPass pass(InputFor(pic, 0, fIdle));
            for (int32_t row = 0; row < pic.cy; ++row) {
                pass.WaitRow(row);
                pass.RowWritten(row);
            }
        }
        nice = NiceOfEveryThread();
    });
    raised.join();
    ASSERT_GE(nice.size(), 4u) << "this thread, the raised one and the two teams at least";
    if (getuid() == 0) {
        EXPECT_EQ(nice[raisedTid], start - 5);
    }
    for (const auto& [tid, value] : nice) {
        if (tid != raisedTid) {
            EXPECT_EQ(value, start) << "thread " << tid;
        }
    }
}

// A team started ahead of its first pass has its threads before that pass
// is asked for, and the pass computes as any other. (The sanitizers'
// runtimes may add a thread of their own at any time.)
TEST(RowTeam, ATeamStartedAheadHasItsThreadsBeforeItsFirstPass)
{
    if (NiceOfEveryThread().size() != 1)
        GTEST_SKIP() << "an earlier test of this process has started the teams";
    constexpr int THREADS = 3;
    SetRowTeamThreads(THREADS);
    StartRowTeam(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (NiceOfEveryThread().size() < 1 + THREADS && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(NiceOfEveryThread().size(), 1u + THREADS);
    Picture pic{300, 40, -2.2, 3.0, -1.2, -0.8, 200, {}};
    pic.states.assign(300u * 40u, PIX_NEW);
    ExpectPassEqualsTheReference(pic, 0, false);
    SetRowTeamThreads(0);
}

// The threads of the process that belong to a team, by their name.
size_t TeamThreadCount()
{
    size_t n = 0;
    DIR* dir = opendir("/proc/self/task");
    while (dirent* entry = dir ? readdir(dir) : nullptr) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        n += name == TEAM_THREAD_NAME;
    }
    if (dir)
        closedir(dir);
    return n;
}

// The team's thread count once it is `want`, or what it is after a long
// wait: threads of a team's earlier size end by themselves, soon but not at
// once.
size_t TeamThreadCountOnceItIs(size_t want)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    size_t n = TeamThreadCount();
    while (n != want && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        n = TeamThreadCount();
    }
    return n;
}

// A team asked for another size has that many threads at its next pass:
// those of its earlier size end, smaller or larger, and the passes come
// out right all along. Only the regular class's team runs here.
TEST(RowTeam, ANewSizeReplacesTheTeamsThreads)
{
    Picture pic{300, 40, -2.2, 3.0, -1.2, -0.8, 200, {}};
    pic.states.assign(300u * 40u, PIX_NEW);
    SetRowTeamThreads(4);
    ExpectPassEqualsTheReference(pic, 0, false);
    const size_t withFour = TeamThreadCountOnceItIs(4);
    ASSERT_GE(withFour, 4u) << "every team thread carries the team's name";
    for (int threads : {2, 6, 1, 4}) {
        SCOPED_TRACE(threads);
        SetRowTeamThreads(threads);
        ExpectPassEqualsTheReference(pic, 0, false);
        EXPECT_EQ(TeamThreadCountOnceItIs(withFour - 4 + static_cast<size_t>(threads)),
                  withFour - 4 + static_cast<size_t>(threads));
    }
    SetRowTeamThreads(0);
}

}  // namespace
