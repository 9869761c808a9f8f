// The teams that compute the rows. A team's threads are its own, made when
// it is first needed and kept while its size stays; each thread runs the
// lanes of the passes' kernels (engine/kernel.h), and a lane that finishes
// takes the next point of a run of columns the thread took from a pass.
// Runs come from the passes of the team's class in turn, at most a window
// of rows beyond the row each pass's owner writes next, so the owner finds
// its next row done or nearly done. A stop drops the window's
// work at once, so a wide window costs memory, never waiting.
//
// A pass counts its holders (its owner, runs out, and the thread taking
// runs from it). The owner of a regular pass leaves it only when it is the
// last; an idle pass may outlive its owner and reads only copies of its own
// then. A holder never touches the pass after its last release.
#include "engine/rowteam.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/iterate.h"
#include "engine/kernel.h"
#include "engine/pixelstate.h"
#include "platform/pmdos.h"

namespace {

// The rows a team may work on at once: as many as this many bytes of
// counts, colours and states hold (some 270 rows 1920 wide; more made no
// difference in bench/), but at least a few, so that a row whose points
// run long never leaves the team idle. Each view's worker keeps them. The
// few are fewer for rows so wide (a large export's) that each has runs
// for the whole team: at most as many as MIN_WINDOW_BYTES hold.
constexpr size_t WINDOW_BYTES = size_t{4} << 20;
constexpr int32_t MIN_WINDOW = 128;
constexpr size_t MIN_WINDOW_BYTES = size_t{16} << 20;
// Columns a thread takes at a time: each run costs shared atomics and a
// pass through the feed (runs of 256 took 9 to 13 % less CPU than runs of
// 64), and a stop drops a run's points within a block whatever its length.
constexpr int32_t RUN = KERNEL_RUN;

std::atomic<int> g_teamThreads{0};

// One processor is left to the threads that own the passes (the views'
// workers write each row as it is done) and to the windows: with a team
// thread on every processor, a waking owner shares one with a team thread,
// and that thread's rows wait for the scheduler's next tick.
int ProcessorsToUse()
{
    cpu_set_t set;
    int n = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        n = CPU_COUNT(&set);
    else
        n = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(1, n - 1);
}

// Atomics that other threads write often each have a cache line of their
// own, so that reading one never waits for another's traffic.
constexpr size_t LINE = 64;

// The first address at or after p that begins a line.
template <typename T>
T* AtLine(T* p)
{
    const auto u = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<T*>((u + LINE - 1) & ~uintptr_t{LINE - 1});
}

struct Team {
    bool fIdle = false;
    std::mutex lock;
    std::vector<PassState*> passes;  // under lock
    size_t next = 0;                 // the pass asked first, under lock
    int size = 0;                    // of its present threads, 0 for none; under lock
    // Moves on, under lock, when the team's threads are to be replaced:
    // those of an earlier generation take no more runs and end.
    alignas(LINE) std::atomic<uint32_t> generation{0};
    std::atomic<int> cStarted{0};  // the threads of the one being made that are in their class
    alignas(LINE) std::atomic<int32_t> passCount{0};
    alignas(LINE) std::atomic<uint32_t> epoch{0};     // moves on when a pass stops
    alignas(LINE) std::atomic<uint32_t> progress{0};  // moves on when a pass comes or a row is written
    alignas(LINE) std::atomic<uint32_t> released{0};  // moves on when a pass loses its last holder
};

// The two teams live as long as the process (their threads never end).
Team& TeamOf(bool fIdle)
{
    static Team* const teams = [] {
        auto* t = new Team[2];
        t[1].fIdle = true;
        return t;
    }();
    return teams[fIdle ? 1 : 0];
}

}  // namespace

// A row of a pass's window: how many of its runs are done, and their
// iterations.
struct alignas(LINE) RowSlot {
    std::atomic<int32_t> runsDone{0};
    std::atomic<int64_t> iterations{0};
    // Set once by the run that completes the row, which then moves the
    // pass's signal: the owner waits on that, which changes once a row,
    // rather than on runsDone, which changes all the time and would keep
    // the owner spinning.
    std::atomic<uint32_t> complete{0};
};

struct PassState {
    RowPassInput in;
    std::unique_ptr<const PointKernel> kernel;  // of in.grid
    bool fR2;  // the colours need the escapes' |z|^2
    Team* team;
    int32_t cx;
    int32_t runsPerRow;
    int32_t rowEnd;                // the pass's rows end before this one
    int32_t window;                // rows
    // The window's rows, each buffer with a line to spare, and where their
    // rows begin: at a line, so that the runs of a row, written by
    // different threads at once, share no line where the row is a
    // multiple of 16 wide.
    std::vector<int32_t> counts;   // window rows of cx counts, with fCounts
    std::vector<uint8_t> colours;  // window rows of 3 * cx bytes
    std::vector<uint8_t> states;   // window rows of cx states, the counts' (StateOfCount)
    int32_t* pCounts = nullptr;
    uint8_t* pbColours = nullptr;
    uint8_t* pbStates = nullptr;
    std::unique_ptr<RowSlot[]> slots;
    int64_t iterations = 0;        // of the rows written, the owner's
    alignas(LINE) std::atomic<int64_t> nextRun{0};  // runs counted from rowFirst, row by row
    alignas(LINE) std::atomic<int32_t> rowNext;     // the row its owner writes next
    alignas(LINE) std::atomic<bool> fStop{false};
    alignas(LINE) std::atomic<int32_t> holders{1};  // the owner's own
    alignas(LINE) std::atomic<uint32_t> signal{0};  // the owner waits on this
    // A pass of the idle class reads its own copies (see RowPassInput).
    // The states of the window's rows, row r in slot r % window, copied by
    // the owner before the team may take the row.
    std::vector<uint8_t> stateRing;
    std::vector<std::max_align_t> colourCopy;
    // Without the escapes' |z|^2 a pixel's colour depends on its count
    // alone: each count's colour is asked for once a pass (or by each
    // thread that meets it first at the same moment) and kept here, index
    // count + 1, a word of 0x01BBGGRR once known (0 before); threads that
    // write a word at once write the same value. Its lines are its own:
    // the commonest counts share none with the heap's busy neighbours.
    std::unique_ptr<void, decltype(&std::free)> colourBlock{nullptr, &std::free};
    uint32_t* colourCache = nullptr;
    int32_t cColourCache = 0;
};

namespace {

// The owner counts as a holder of its pass until it leaves. A pass of the
// regular class is left only when its owner is the last holder; one of the
// idle class may be left before, and then goes with its last holder.
void Release(PassState* p)
{
    Team& t = *p->team;
    const int32_t before = p->holders.fetch_sub(1);
    if (before == 1) {
        delete p;
    } else if (before == 2) {
        t.released.fetch_add(1);
        t.released.notify_all();
    }
}

// A run of columns of one row, taken by one thread; its points are in that
// thread's lanes only. When it is taken, the points that need no lane, or
// that leave within the first blocks, get their counts at once; the others
// wait here for the lanes.
struct Run {
    PassState* pass;
    int32_t row, col, colEnd;
    int32_t pending;   // points in lanes
    int32_t iGoOn;     // the next of the kernel's points that go on, for the lanes
    int64_t iterations;
    int32_t* counts;   // the row's slot; null without fCounts
    uint8_t* colours;
    uint8_t* newStates;
    const uint8_t* state;  // null: every point is new
    KernelRun k;       // its new points
};

// Counts far beyond the picture's are not kept: the table's pages come from
// the system zeroed and only the counts that occur touch theirs.
constexpr int32_t MAX_COLOUR_CACHE = 1 << 20;
constexpr uint32_t COLOUR_KNOWN = 0x01000000;

// The pixel's three bytes, as pfnColour writes them.
void ColourOf(const PassState& p, int32_t count, double r2, uint8_t* pbPixel)
{
    const RowPassInput& in = p.in;
    if (p.colourCache && count >= -1 && count < p.cColourCache - 1) {
        std::atomic_ref<uint32_t> entry(p.colourCache[static_cast<size_t>(count) + 1]);
        uint32_t word = entry.load(std::memory_order_relaxed);
        if (word == 0) {
            uint8_t pb[3];
            in.pfnColour(in.pColourCtx, count, 0.0, pb);
            word = COLOUR_KNOWN | pb[0] | uint32_t{pb[1]} << 8 | uint32_t{pb[2]} << 16;
            entry.store(word, std::memory_order_relaxed);
        }
        pbPixel[0] = static_cast<uint8_t>(word);
        pbPixel[1] = static_cast<uint8_t>(word >> 8);
        pbPixel[2] = static_cast<uint8_t>(word >> 16);
        return;
    }
    in.pfnColour(in.pColourCtx, count, r2, pbPixel);
}

// Hands the run's new points to the pass's kernel, and settles those it
// counted at once; the others wait for the lanes.
void Prepare(Run* r)
{
    const PassState* p = r->pass;
    const RowPassInput& in = p->in;
    KernelRun& k = r->k;
    k.row = r->row;
    k.n = 0;
    for (int32_t c = r->col; c < r->colEnd; ++c)
        if (!r->state || r->state[c] == PIX_NEW)
            k.cols[k.n++] = c;
    p->kernel->Start(&k, r);
    r->iGoOn = 0;
    for (int32_t i = 0, g = 0; i < k.n; ++i) {
        if (g < k.cGoOn && k.goesOn[g] == i) {
            ++g;
            continue;
        }
        const int32_t c = k.cols[i];
        const int32_t count = k.counts[i];
        if (r->counts)
            r->counts[c] = count;
        r->newStates[c] = StateOfCount(count, in.limit);
        // A point attracted by a cycle counts the loop's iterations.
        r->iterations += std::max(count, 0);
        if (in.pfnColour)
            ColourOf(*p, count, p->fR2 ? k.r2s[i] : 0.0, r->colours + 3 * static_cast<size_t>(c));
    }
}

// One thread of a team: its runs and the pass it takes runs from.
struct Member {
    Team* team = nullptr;
    PassState* pick = nullptr;  // held
    Run* cur = nullptr;
    std::vector<std::unique_ptr<Run>> runs;
    std::vector<Run*> spare;
    uint32_t seen = 0;       // the team's progress when work was last looked for
    uint32_t epochSeen = 0;  // the team's epoch when the current run was taken
    uint32_t generation = 0;  // the team's threads' that this one is of

    Run* NewRun()
    {
        if (spare.empty()) {
            runs.push_back(std::make_unique<Run>());
            return runs.back().get();
        }
        Run* r = spare.back();
        spare.pop_back();
        return r;
    }

    void Finish(Run* r)
    {
        PassState* p = r->pass;
        RowSlot& slot = p->slots[r->row % p->window];
        slot.iterations.fetch_add(r->iterations, std::memory_order_relaxed);
        if (slot.runsDone.fetch_add(1, std::memory_order_acq_rel) + 1 == p->runsPerRow) {
            // Only the row the owner waits for wakes it, not the rows
            // ahead. Both sides store, then look at the other's word, in
            // one order for all (seq_cst): the owner, having moved on,
            // either finds this row complete or gets the wake-up.
            slot.complete.store(1);
            if (p->rowNext.load() == r->row) {
                p->signal.fetch_add(1);
                p->signal.notify_all();
            }
        }
        spare.push_back(r);
        Release(p);
    }

    Run* TryRun(PassState* p)
    {
        if (p->fStop.load(std::memory_order_acquire))
            return nullptr;
        int64_t r = p->nextRun.load(std::memory_order_relaxed);
        for (;;) {
            const auto row = static_cast<int32_t>(p->in.rowFirst + r / p->runsPerRow);
            if (row >= p->rowEnd || row >= p->rowNext.load(std::memory_order_acquire) + p->window)
                return nullptr;
            if (p->nextRun.compare_exchange_weak(r, r + 1, std::memory_order_acq_rel)) {
                p->holders.fetch_add(1);
                Run* run = NewRun();
                const int32_t slot = row % p->window;
                run->pass = p;
                run->row = row;
                run->pending = 0;
                run->iterations = 0;
                run->counts = p->pCounts ? p->pCounts + static_cast<size_t>(slot) * p->cx : nullptr;
                run->colours = p->pbColours + static_cast<size_t>(slot) * p->cx * 3;
                run->newStates = p->pbStates + static_cast<size_t>(slot) * p->cx;
                run->state = !p->in.pbState          ? nullptr
                             : p->stateRing.empty() ? p->in.pbState + static_cast<size_t>(row) * p->cx
                                                    : p->stateRing.data() + static_cast<size_t>(slot) * p->cx;
                run->col = static_cast<int32_t>(r % p->runsPerRow) * RUN;
                run->colEnd = std::min(run->col + RUN, p->cx);
                return run;
            }
        }
    }

    // The next run: from the pass taken from last while it has one, else
    // from the passes in turn.
    Run* TakeRun()
    {
        Team& t = *team;
        seen = t.progress.load(std::memory_order_acquire);
        epochSeen = t.epoch.load(std::memory_order_acquire);
        if (Replaced()) {
            DropPick();
            return nullptr;
        }
        if (pick) {
            if (Run* r = TryRun(pick))
                return r;
            // The team's only pass has nothing to give now: nothing to look
            // for under the lock, and the pass stays picked.
            if (t.passCount.load(std::memory_order_acquire) == 1 && !pick->fStop.load(std::memory_order_acquire))
                return nullptr;
            Release(pick);
            pick = nullptr;
        }
        std::lock_guard lock(t.lock);
        const size_t n = t.passes.size();
        for (size_t i = 0; i < n; ++i) {
            PassState* p = t.passes[(t.next + i) % n];
            p->holders.fetch_add(1);
            if (Run* r = TryRun(p)) {
                t.next = (t.next + i + 1) % n;
                pick = p;
                return r;
            }
            Release(p);
        }
        return nullptr;
    }

    void DropPick()
    {
        if (pick)
            Release(pick);
        pick = nullptr;
    }

    bool Replaced() const
    {
        return team->generation.load(std::memory_order_acquire) != generation;
    }
};

bool Take(void* pCtx, LanePoint* pPoint)
{
    auto* m = static_cast<Member*>(pCtx);
    for (;;) {
        if (Run* r = m->cur) {
            const PassState* p = r->pass;
            // Only a moved epoch can mean that the run's pass has stopped.
            if (r->iGoOn < r->k.cGoOn && (m->team->epoch.load(std::memory_order_relaxed) == m->epochSeen ||
                                          !p->fStop.load(std::memory_order_acquire))) {
                ++r->pending;
                *pPoint = r->k.lanes[r->iGoOn++];
                return true;
            }
            m->cur = nullptr;
            r->iGoOn = r->k.cGoOn;  // every point handed out, or none wanted
            if (r->pending == 0)
                m->Finish(r);
        }
        m->cur = m->TakeRun();
        if (!m->cur)
            return false;
        Prepare(m->cur);  // not under the team's lock
    }
}

void Done(void* pCtx, const LanePoint& point, int32_t count, double r2)
{
    auto* m = static_cast<Member*>(pCtx);
    auto* r = static_cast<Run*>(point.pOwner);
    const PassState* p = r->pass;
    const auto c = static_cast<size_t>(point.iOut);
    if (r->counts)
        r->counts[c] = count;
    r->newStates[c] = StateOfCount(count, p->in.limit);
    if (p->in.pfnColour)
        ColourOf(*p, count, r2, r->colours + 3 * c);
    r->iterations += count;
    if (--r->pending == 0 && r->iGoOn == r->k.cGoOn && m->cur != r)
        m->Finish(r);
}

bool Keep(void* pCtx, const LanePoint& point)
{
    auto* m = static_cast<Member*>(pCtx);
    auto* r = static_cast<Run*>(point.pOwner);
    if (!r->pass->fStop.load(std::memory_order_acquire))
        return true;
    if (--r->pending == 0 && r->iGoOn == r->k.cGoOn && m->cur != r)
        m->Finish(r);
    return false;
}

// One thread of a team. The team stays together between passes (its
// threads asleep); a thread ends only when the team's threads are
// replaced (a new size), once it holds no point of any pass.
void TeamMember(Team& t, uint32_t generation)
{
    // Named, so that top, a debugger and the tests can tell the team's
    // threads from the program's others.
    pthread_setname_np(pthread_self(), TEAM_THREAD_NAME);
    // Not at the priority or in the class of the thread whose pass started
    // the team, which may be raised above the workers.
    if (t.fIdle)
        DosEnterIdleClass();  // a team thread never does work of another class
    else
        DosEnterRegularClass();
    t.cStarted.fetch_add(1);
    t.cStarted.notify_all();
    Member m;
    m.team = &t;
    m.generation = generation;
    const LaneFeed feed{&m, Take, Done, Keep, &t.epoch};
    for (;;) {
        RunKernelLanes(feed);
        if (m.Replaced()) {
            m.DropPick();
            return;
        }
        if (t.passCount.load(std::memory_order_acquire) == 0)
            m.DropPick();
        // A picked pass stays picked while the thread waits: its owner's
        // stop moves the progress on, and the next TakeRun lets it go.
        t.progress.wait(m.seen, std::memory_order_acquire);
    }
}

// Waits until all made threads are in their class: none of them computes
// anything at the priority of the thread that made it.
void WaitForStarts(std::atomic<int>& cStarted, int made)
{
    for (int seen; (seen = cStarted.load()) < made;)
        cStarted.wait(seen);
}

// Makes the team's threads, under the team's lock, when it has none or
// has no pass and another size is asked for; those it had end by
// themselves. When the system refuses a thread, the ones made end too,
// the team is left without any, and the refusal is thrown.
void StartTeamLocked(Team& t)
{
    const int n = RowTeamThreads();
    if (t.size == n || (t.size != 0 && !t.passes.empty()))
        return;
    const uint32_t generation = t.generation.load(std::memory_order_relaxed) + 1;
    t.generation.store(generation, std::memory_order_release);
    t.size = 0;
    t.cStarted.store(0);
    int made = 0;
    try {
        for (; made < n; ++made)
            std::thread(TeamMember, std::ref(t), generation).detach();
    } catch (const std::system_error&) {
        WaitForStarts(t.cStarted, made);
        t.generation.store(generation + 1, std::memory_order_release);
        t.progress.fetch_add(1);
        t.progress.notify_all();
        throw;
    }
    WaitForStarts(t.cStarted, made);
    t.size = n;
    // The threads of the generation before wake and end.
    t.progress.fetch_add(1);
    t.progress.notify_all();
}

// The owner's copy of a row's states into the idle pass's ring.
void CopyStates(PassState& p, int32_t row)
{
    const size_t cb = static_cast<size_t>(p.cx);
    std::memcpy(p.stateRing.data() + static_cast<size_t>(row % p.window) * cb,
                p.in.pbState + static_cast<size_t>(row) * cb, cb);
}

thread_local std::vector<int32_t> t_counts;
thread_local std::vector<uint8_t> t_colours;
thread_local std::vector<uint8_t> t_newStates;
thread_local std::vector<uint8_t> t_states;

}  // namespace

RowPass::RowPass(RowPassInput input) : m_pass(std::make_unique<PassState>())
{
    PassState& p = *m_pass;
    p.in = std::move(input);
    p.cx = p.in.grid.Columns();
    p.fR2 = p.in.pfnColour && p.in.fEscapeR2;
    p.kernel = KernelOf(p.in.grid, p.in.limit, p.fR2);
    p.team = &TeamOf(p.in.fIdleClass);
    p.runsPerRow = std::max(1, (p.cx + RUN - 1) / RUN);
    const size_t rowBytes = static_cast<size_t>(std::max(p.cx, 1)) * (sizeof(int32_t) + 3 + 1);
    const auto rows = static_cast<int32_t>(std::min<size_t>(WINDOW_BYTES / rowBytes, INT32_MAX));
    const auto fewest = static_cast<int32_t>(std::clamp<size_t>(MIN_WINDOW_BYTES / rowBytes, 1, MIN_WINDOW));
    const int32_t cy = p.in.grid.Rows();
    p.rowEnd = p.in.rowEnd > 0 ? std::min(p.in.rowEnd, cy) : cy;
    p.window = std::max(1, std::min(std::max(rows, fewest), p.rowEnd - p.in.rowFirst));
    // The window's rows are kept from pass to pass on the owner's thread:
    // fresh ones would cost every pass their page faults and clearing.
    p.counts.swap(t_counts);
    p.colours.swap(t_colours);
    p.states.swap(t_newStates);
    const auto cells = static_cast<size_t>(p.window) * p.cx;
    if (p.in.fCounts) {
        p.counts.resize(cells + LINE / sizeof(int32_t));
        p.pCounts = AtLine(p.counts.data());
    }
    p.colours.resize(3 * cells + LINE);
    p.pbColours = AtLine(p.colours.data());
    p.states.resize(cells + LINE);
    p.pbStates = AtLine(p.states.data());
    p.slots = std::make_unique<RowSlot[]>(static_cast<size_t>(p.window));
    if (p.in.pfnColour && !p.in.fEscapeR2) {
        // Every count from POINT_INSIDE to the count of no escape.
        p.cColourCache = static_cast<int32_t>(std::min<int64_t>(int64_t{NoEscapeCount(p.in.limit)} + 2, MAX_COLOUR_CACHE));
        const size_t cb = static_cast<size_t>(p.cColourCache) * sizeof(uint32_t) + 2 * LINE;
        p.colourBlock.reset(std::calloc(cb, 1));
        if (p.colourBlock)
            p.colourCache = AtLine(static_cast<uint32_t*>(p.colourBlock.get()));
    }
    p.rowNext.store(p.in.rowFirst);
    if (p.in.fIdleClass && p.in.pbState) {
        p.stateRing.swap(t_states);
        p.stateRing.resize(static_cast<size_t>(p.window) * p.cx);
        for (int32_t row = p.in.rowFirst; row < std::min(p.rowEnd, p.in.rowFirst + p.window); ++row)
            CopyStates(p, row);
    }
    if (p.in.fIdleClass) {
        if (p.in.pColourCtx && p.in.cbColourCtx > 0) {
            p.colourCopy.resize((p.in.cbColourCtx + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
            std::memcpy(p.colourCopy.data(), p.in.pColourCtx, p.in.cbColourCtx);
            p.in.pColourCtx = p.colourCopy.data();
        }
    }
    Team& t = *p.team;
    {
        std::lock_guard lock(t.lock);
        StartTeamLocked(t);  // before the pass is the team's: a refusal leaves nothing behind
        t.passes.push_back(&p);
        t.passCount.fetch_add(1);
    }
    t.progress.fetch_add(1);
    t.progress.notify_all();
}

RowPass::~RowPass()
{
    PassState& p = *m_pass;
    Team& t = *p.team;
    p.fStop.store(true);
    {
        std::lock_guard lock(t.lock);
        t.passes.erase(std::find(t.passes.begin(), t.passes.end(), &p));
        t.passCount.fetch_sub(1);
    }
    t.epoch.fetch_add(1);
    t.progress.fetch_add(1);
    t.progress.notify_all();
    // The idle team's threads may not run for a long time on a busy
    // machine: a pass they still hold goes with the last of them. Its
    // buffers are then its own; the next pass makes new ones.
    if (p.in.fIdleClass && p.holders.load() > 1) {
        Release(m_pass.release());
        return;
    }
    for (;;) {
        const uint32_t seen = t.released.load();
        if (p.holders.load() == 1)
            break;
        t.released.wait(seen);
    }
    p.counts.swap(t_counts);
    p.colours.swap(t_colours);
    p.states.swap(t_newStates);
    if (!p.stateRing.empty())
        p.stateRing.swap(t_states);
}

bool RowPass::WaitRow(int32_t row, bool (*pfnGiveUp)(void* pCtx), void* pCtx)
{
    PassState& p = *m_pass;
    const std::atomic<uint32_t>& complete = p.slots[row % p.window].complete;
    for (;;) {
        const uint32_t seen = p.signal.load(std::memory_order_acquire);
        if (complete.load() != 0)
            return true;
        if (pfnGiveUp && pfnGiveUp(pCtx))
            return false;
        p.signal.wait(seen, std::memory_order_acquire);
    }
}

std::atomic<uint32_t>* RowPass::Signal()
{
    return &m_pass->signal;
}

const int32_t* RowPass::RowCounts(int32_t row) const
{
    const PassState& p = *m_pass;
    return p.pCounts + static_cast<size_t>(row % p.window) * p.cx;
}

const uint8_t* RowPass::RowStates(int32_t row) const
{
    const PassState& p = *m_pass;
    return p.pbStates + static_cast<size_t>(row % p.window) * p.cx;
}

const uint8_t* RowPass::RowColours(int32_t row) const
{
    const PassState& p = *m_pass;
    return p.pbColours + static_cast<size_t>(row % p.window) * p.cx * 3;
}

void RowPass::RowWritten(int32_t row)
{
    PassState& p = *m_pass;
    RowSlot& slot = p.slots[row % p.window];
    p.iterations += slot.iterations.load(std::memory_order_relaxed);
    slot.iterations.store(0, std::memory_order_relaxed);
    slot.runsDone.store(0, std::memory_order_relaxed);
    slot.complete.store(0, std::memory_order_relaxed);
    // The slot's row is done with: it takes the next row the team may
    // take, before the team may take it.
    if (!p.stateRing.empty() && row + p.window < p.rowEnd)
        CopyStates(p, row + p.window);
    p.rowNext.store(row + 1);
    // A thread that looks for work sees the new row at once; one that
    // sleeps is woken only every few rows, so that a row written does not
    // wake the whole team for the few runs it frees. The owner writes a
    // window's rows between the one that frees a row and that row, so
    // every row freed is followed by a wake-up before the owner waits for it.
    Team& t = *p.team;
    t.progress.fetch_add(1, std::memory_order_release);
    const int32_t step = std::max(1, p.window / 8);
    if ((row + 1 - p.in.rowFirst) % step == 0)
        t.progress.notify_all();
}

int64_t RowPass::Iterations() const
{
    return m_pass->iterations;
}

int64_t PictureIterations(double reLeft, double reRight, double imBottom, double imTop, int32_t cx, int32_t cy,
                          int32_t limit)
{
    if (cx <= 0 || cy <= 0)
        return 0;
    RowPassInput in{};
    in.grid = PixelGrid::OfRegion(reLeft, reRight, imBottom, imTop, cx, cy);
    in.limit = limit;
    RowPass pass(std::move(in));
    for (int32_t row = 0; row < cy; ++row) {
        pass.WaitRow(row);
        pass.RowWritten(row);
    }
    return pass.Iterations();
}

void SetRowTeamThreads(int threads)
{
    // A team looks at its size when its next pass starts it.
    g_teamThreads.store(std::max(0, threads));
}

void StartRowTeam(bool fIdleClass)
{
    Team& t = TeamOf(fIdleClass);
    std::lock_guard lock(t.lock);
    StartTeamLocked(t);
}

int RowTeamThreads()
{
    const int n = g_teamThreads.load();
    return n > 0 ? n : ProcessorsToUse();
}
