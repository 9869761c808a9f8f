#include "engine/deepmemory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/bla.h"
#include "engine/deeppicture.h"

namespace {

constexpr uint64_t NO_BOUND = std::numeric_limits<uint64_t>::max();

// The bytes of each part for one step of the orbit, as the orbit and the
// table lay them out (referenceorbit.cpp, bla.cpp):
// - the orbit's doubles, re and im;
constexpr uint64_t ORBIT_DOUBLES = 2 * sizeof(double);
// - its FloatExp copy, beside the doubles;
constexpr uint64_t ORBIT_WIDE = 2 * sizeof(FloatExp);
// - while the orbit grows, its old block beside the new one of twice the
//   size (the last growth is capped at the length asked for, so at most
//   half as much again);
// - the table: about one entry a step over all its levels (half of them
//   runs of two, a quarter runs of four...), room made for all at once;
// - while the table is made, the runs of two (five FloatExp each, one for
//   two steps) and the runs of the next level (half as many).
constexpr uint64_t RUN = 5 * sizeof(FloatExp);
constexpr uint64_t RUNS_WHILE_MADE = RUN / 2 + RUN / 4;
// - and, made after all levels, a table of doubles' rows of longer runs:
//   about one r2 for two steps (level 1 has an entry for two steps, and
//   its even entries' rows hold the levels above it, two on average).
constexpr uint64_t LONGER_ROWS = sizeof(double) / 2;

// A whole file of /proc read into buf without the heap (a process short of
// address space can still ask), as a C string; false if it cannot be read.
bool ReadProcFile(const char* pszPath, char* buf, size_t cb)
{
    const int fd = open(pszPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t n = 0;
    for (;;) {
        const ssize_t r = read(fd, buf + n, cb - 1 - n);
        if (r <= 0)
            break;
        n += static_cast<size_t>(r);
        if (n == cb - 1)
            break;
    }
    close(fd);
    buf[n] = '\0';
    return n > 0;
}

// The number in kB after "Name:" in /proc/meminfo's text, in bytes; 0 when
// it is missing.
uint64_t MeminfoBytes(const char* text, const char* pszName)
{
    const char* p = std::strstr(text, pszName);
    if (!p)
        return 0;
    p += std::strlen(pszName);
    char* end = nullptr;
    const unsigned long long kb = std::strtoull(p, &end, 10);
    return end == p ? 0 : static_cast<uint64_t>(kb) * 1024;
}

uint64_t SystemAvailable()
{
    char text[8192];
    if (ReadProcFile("/proc/meminfo", text, sizeof text)) {
        if (const uint64_t bytes = MeminfoBytes(text, "MemAvailable:"))
            return bytes;
        if (const uint64_t bytes = MeminfoBytes(text, "MemTotal:"))
            return bytes;
    }
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    return NO_BOUND;  // nothing to tell: no bound of ours
}

// What of RLIMIT_AS this process has not mapped yet.
uint64_t AddressSpaceLeft()
{
    struct rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return NO_BOUND;
    char text[256];
    uint64_t mapped = 0;
    if (ReadProcFile("/proc/self/statm", text, sizeof text)) {
        const long pageSize = sysconf(_SC_PAGESIZE);
        mapped = std::strtoull(text, nullptr, 10) * static_cast<uint64_t>(std::max(pageSize, 1L));
    }
    const auto cur = static_cast<uint64_t>(limit.rlim_cur);
    return cur > mapped ? cur - mapped : 0;
}

uint64_t Times(uint64_t steps, uint64_t bytes)
{
    return steps > NO_BOUND / bytes ? NO_BOUND : steps * bytes;
}

}  // namespace

bool DeepSpacingIsWide(FloatExp spacing)
{
    return spacing.e < DEEP_DOUBLE_SPACING_LOG2;
}

DeepReferenceBytes DeepReferenceNeed(int64_t limit, bool fWide)
{
    const auto steps = static_cast<uint64_t>(
        DeepOrbitLength(static_cast<int32_t>(std::clamp<int64_t>(limit, 0, std::numeric_limits<int32_t>::max()))) + 1);
    const uint64_t orbit = ORBIT_DOUBLES + (fWide ? ORBIT_WIDE : 0);
    const uint64_t entry = fWide ? sizeof(BlaEntry<FloatExp>) : sizeof(BlaEntry<double>);
    const uint64_t rows = fWide ? 0 : LONGER_ROWS;
    const uint64_t growing = orbit + orbit / 2;
    const uint64_t tableMade = orbit + entry + std::max(RUNS_WHILE_MADE, rows);
    return DeepReferenceBytes{Times(steps, std::max(growing, tableMade)), Times(steps, orbit + entry + rows)};
}

MachineMemory QueryMachineMemory()
{
    return MachineMemory{SystemAvailable(), AddressSpaceLeft()};
}

uint64_t MachineMemoryBytes(const MachineMemory& machine)
{
    return std::min(machine.available, machine.addressSpace);
}

bool DeepReferenceFits(int64_t limit, bool fWide, const MachineMemory& machine)
{
    return DeepReferenceNeed(limit, fWide).peak <= MachineMemoryBytes(machine);
}
