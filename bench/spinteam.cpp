/*
 * Hands out rounds by number. Round() publishes the next one in m_round, runs part 0 itself and
 * waits until every counter in m_done shows it, while Help() runs its part once per new number.
 * Rounds must come from one thread at a time.
 */
#include "spinteam.h"

#include <limits>

namespace {

constexpr uint64_t STOP = std::numeric_limits<uint64_t>::max();

// A spinning thread's pause: it lets the core's other thread run and
// saves the pipeline flush at the loop's exit.
inline void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

SpinTeam::SpinTeam(int helpers, Part pfnPart, void* pCtx)
    : m_pfnPart(pfnPart), m_pCtx(pCtx), m_done(std::make_unique<Counter[]>(static_cast<size_t>(helpers)))
{
    m_helpers.reserve(static_cast<size_t>(helpers));
    for (int i = 0; i < helpers; ++i)
        m_helpers.emplace_back(&SpinTeam::Help, this, i + 1);
}

SpinTeam::~SpinTeam()
{
    m_round.value.store(STOP, std::memory_order_release);
    for (std::thread& t : m_helpers)
        t.join();
}

void SpinTeam::Round()
{
    const uint64_t round = m_round.value.load(std::memory_order_relaxed) + 1;
    m_round.value.store(round, std::memory_order_release);
    m_pfnPart(m_pCtx, 0);
    // No helper can run ahead, as the next round is given only after this wait, so equality is
    // enough.
    for (size_t i = 0; i < m_helpers.size(); ++i)
        while (m_done[i].value.load(std::memory_order_acquire) != round)
            Pause();
}

void SpinTeam::Help(int part)
{
    Counter& done = m_done[static_cast<size_t>(part - 1)];
    // Matches the counter's initial 0, so a helper that starts late still sees round 1 as new.
    uint64_t seen = 0;
    for (;;) {
        uint64_t round;
        while ((round = m_round.value.load(std::memory_order_acquire)) == seen)
            Pause();
        if (round == STOP)
            return;
        m_pfnPart(m_pCtx, part);
        seen = round;
        done.value.store(round, std::memory_order_release);
    }
}
