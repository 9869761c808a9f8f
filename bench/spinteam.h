// A few threads that take one round of independent parts at a time, as
// fast as they come: the parts of the reference orbit's step (its squares
// and its product) take under a microsecond each at thousands of bits,
// far too short to hand to a queue or to put a thread to sleep between
// them, so the helpers spin on a round counter until the next round is
// given, and the giver spins until every part of it is done.
//
// Here for bench_splitstep only: it measures whether splitting the step
// pays on a machine (on the 15-core virtual machine it was measured on,
// handing the operands and products between cores cost more than the two
// products the giver no longer computes).
//
// A round's parts may read what the rounds before wrote, and the giver
// may read what a round wrote once Round() returns (the counters' release
// and acquire order it). The team is made for one run of rounds and ended
// with it: its helpers spin for as long as it lives.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class SpinTeam {
public:
    // A part of a round: part 0 runs on the giver's thread, 1 .. helpers
    // on the helpers.
    using Part = void (*)(void* pCtx, int part);

    SpinTeam(int helpers, Part pfnPart, void* pCtx);
    ~SpinTeam();
    SpinTeam(const SpinTeam&) = delete;
    SpinTeam& operator=(const SpinTeam&) = delete;

    // Runs every part once, and returns when all are done.
    void Round();

private:
    void Help(int part);

    // Each counter on its own cache line, so that the spinning threads
    // read their own and write nothing another spins on.
    struct alignas(64) Counter {
        std::atomic<uint64_t> value{0};
    };

    Part m_pfnPart;
    void* m_pCtx;
    Counter m_round;                    // the rounds given; all ones: stop
    std::unique_ptr<Counter[]> m_done;  // the rounds each helper has done
    std::vector<std::thread> m_helpers;
};
