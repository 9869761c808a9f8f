// The threads that compute the rows of every picture (the views', the
// exports', zentolo-render's): one team for each priority class, shared by
// all passes of that class, sized to the machine. A pass hands the team
// the rows of one pixel grid; the team works ahead of the row its owner
// writes next, and a pass that stops leaves no work of its own running.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/pixelgrid.h"

// What a pass computes: the points of its grid whose state is PIX_NEW in
// the grid's rows rowFirst .. rowEnd - 1, each counted by the grid's
// kernel (engine/kernel.h).
struct RowPassInput {
    // Held, unchanged, as long as the pass (an idle pass may outlive its
    // owner).
    PixelGrid grid;
    int32_t limit;
    // The grid's states, row by row; null when every point is new (a
    // picture with no states of its own: an export, a band, a tile).
    const uint8_t* pbState;  // no row of the pass changes while it runs
    int32_t rowFirst;
    int32_t rowEnd = 0;  // the rows end before this one; 0 for the grid's last
    bool fIdleClass;  // computed by the idle-class team
    bool fEscapeR2;   // pfnColour needs the escapes' |z|^2 (else it gets 0)
    // The owner reads the counts (RowCounts). A view needs only the states
    // and colours; counts it never reads would cost the team a line
    // fetched from another processor for every 16 points.
    bool fCounts = false;
    // Called by the team for every computed point with its count and, with
    // fEscapeR2, the |z|^2 of its escape (as IteratePointSmooth gives
    // them), to write the pixel's three bytes (none: the pass gives counts
    // only). It only reads what does not change while the pass runs.
    void (*pfnColour)(const void* pCtx, int32_t count, double r2, uint8_t* pbPixel);
    const void* pColourCtx;
    // The size of *pColourCtx: a pass of the idle class keeps copies of it
    // and of the states, because its team's threads may still hold some of
    // its work after its owner has left it (they get so little time on a
    // busy machine that nobody waits for them).
    size_t cbColourCtx = 0;
};

struct PassState;

class RowPass {
public:
    explicit RowPass(RowPassInput input);
    // Stops the pass: returns when no team thread holds any of its work,
    // or, in the idle class, at once (the pass goes with its last holder).
    ~RowPass();
    RowPass(const RowPass&) = delete;
    RowPass& operator=(const RowPass&) = delete;

    // Waits until every PIX_NEW point of the row (the next one not yet
    // written) has its count, and returns true. pfnGiveUp, when given, is
    // asked before the wait and whenever the pass's signal moves; when it
    // answers true, WaitRow returns false.
    bool WaitRow(int32_t row, bool (*pfnGiveUp)(void* pCtx) = nullptr, void* pCtx = nullptr);
    // With fCounts, the row's counts, indexed by column; only PIX_NEW
    // columns hold one (IteratePoint's answer). Valid as the colours are.
    const int32_t* RowCounts(int32_t row) const;
    // Moves when the row the owner waits for is complete; the owner may
    // have it moved by other news as well (WinSetQueueSignal).
    std::atomic<uint32_t>* Signal();
    // The row's pixels as pfnColour wrote them, 3 bytes a column; valid
    // from WaitRow until RowWritten, for the PIX_NEW columns.
    const uint8_t* RowColours(int32_t row) const;
    // The states the row's counts give their pixels (StateOfCount), a byte
    // a column, valid as the colours are: the owner need not read the
    // counts, which the team's threads wrote, again.
    const uint8_t* RowStates(int32_t row) const;
    // The row's counts are used up; the team may go on beyond it.
    void RowWritten(int32_t row);
    // The useful iterations (the sum of the counts) of the rows written so far.
    int64_t Iterations() const;

private:
    std::unique_ptr<PassState> m_pass;
};

// The useful iterations (the sum of the counts) of every point of a cx by
// cy picture of the region, computed by the regular team; for measurements.
int64_t PictureIterations(double reLeft, double reRight, double imBottom, double imTop, int32_t cx, int32_t cy,
                          int32_t limit);

// The number of threads in each team: 0 for one fewer than the processors
// this process may run on (at least one), the one left for the owners. A
// team takes a new size at its first pass after a time without any.
// The name every thread of a team carries (as /proc shows it).
constexpr char TEAM_THREAD_NAME[] = "zentolo team";

void SetRowTeamThreads(int threads);
int RowTeamThreads();

// Makes the threads of a class's team now instead of at its first pass,
// which then need not wait for them: a program calls it at its start,
// while it makes its window and bitmaps. Throws std::system_error when the
// system refuses a thread (a RowPass that starts its team does too); the
// team then has no thread, and the next start tries again.
void StartRowTeam(bool fIdleClass);
