// The memory a deep reference needs: the figures against what a real orbit
// and table allocate, the most they hold at once inside an address space
// of that size, the machine's figures under an address-space limit, and
// which limits fit.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include <gtest/gtest.h>

#include "engine/deepmemory.h"
#include "engine/deeppicture.h"
#include "support/addressspace.h"

namespace {

constexpr int32_t LIMIT = 500000;

// A centre whose orbit never escapes (-1: 0, -1, 0, ...), as deep centres
// in the set do, with a spacing on the doubles' side of the kinds or the
// FloatExp side.
DeepRegion RegionOfKind(bool fWide)
{
    DeepRegion region;
    const FloatExp spacing{1.0, fWide ? DEEP_DOUBLE_SPACING_LOG2 - 300 : DEEP_DOUBLE_SPACING_LOG2 + 700};
    EXPECT_EQ(DeepSpacingIsWide(spacing), fWide);
    EXPECT_TRUE(SetDeepRegion(&region, "-1", "0", spacing, 8, 8));
    return region;
}

uint64_t BytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST(DeepMemory, WhatARealReferenceKeepsIsWhatTheFiguresSay)
{
    if (SANITIZED)
        GTEST_SKIP() << "the sanitizers' allocator keeps its own books";
    for (const bool fWide : {false, true}) {
        SCOPED_TRACE(fWide ? "FloatExp" : "doubles");
        const DeepRegion region = RegionOfKind(fWide);
        const uint64_t before = BytesInUse();
        DeepPicture picture;
        ASSERT_TRUE(MakeDeepPicture(region, LIMIT, true, nullptr, nullptr, nullptr, &picture));
        const auto measured = static_cast<double>(BytesInUse() - before);
        const DeepReferenceBytes need = DeepReferenceNeed(LIMIT, fWide);
        // Within a fifth: the parts are a few vectors whose sizes the
        // figures follow; an omitted part is a third or more.
        EXPECT_GT(static_cast<double>(need.held), measured * 0.8) << measured;
        EXPECT_LT(static_cast<double>(need.held), measured * 1.2) << measured;
        EXPECT_GT(need.peak, need.held);
        // Tens of bytes an iteration: 60 with doubles, 128 with FloatExp.
        EXPECT_EQ(need.held / (DeepOrbitLength(LIMIT) + 1), fWide ? 128u : 60u);
    }
}

// In a child whose address space leaves it the peak figure (and some room
// for the allocator's own), the reference is made; with a third of it, it
// is not: the peak is what the making needs.
TEST(DeepMemory, TheReferenceIsMadeInAnAddressSpaceOfItsPeak)
{
    if (SANITIZED)
        GTEST_SKIP() << "the sanitizers reserve far more address space than any limit here";
    for (const bool fWide : {false, true}) {
        const uint64_t peak = DeepReferenceNeed(LIMIT, fWide).peak;
        for (const double share : {1.0, 1.0 / 3}) {
            SCOPED_TRACE(testing::Message() << (fWide ? "FloatExp" : "doubles") << " share " << share);
            const DeepRegion region = RegionOfKind(fWide);
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                long pages = 0;
                if (FILE* f = std::fopen("/proc/self/statm", "r")) {
                    if (std::fscanf(f, "%ld", &pages) != 1)
                        pages = 0;
                    std::fclose(f);
                }
                const auto mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
                const rlim_t room = mapped + static_cast<rlim_t>(static_cast<double>(peak) * share) + (16 << 20);
                const struct rlimit space{room, room};
                setrlimit(RLIMIT_AS, &space);
                try {
                    DeepPicture picture;
                    _exit(MakeDeepPicture(region, LIMIT, true, nullptr, nullptr, nullptr, &picture) ? 0 : 3);
                } catch (const std::bad_alloc&) {
                    _exit(2);
                }
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), share == 1.0 ? 0 : 2);
        }
    }
}

// Under an address-space limit the machine's figure is what is left of it;
// without one, the system's available memory.
TEST(DeepMemory, TheMachinesFigureHonoursAnAddressSpaceLimit)
{
    const MachineMemory free = QueryMachineMemory();
    EXPECT_GT(free.available, uint64_t{0});
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // What is mapped now, and 64 MB more: the figure is about 64 MB.
        char text[256] = {};
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        const auto room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{64} << 20);
        const struct rlimit space{room, room};
        setrlimit(RLIMIT_AS, &space);
        const MachineMemory limited = QueryMachineMemory();
        const int n = std::snprintf(text, sizeof text, "%llu %llu", static_cast<unsigned long long>(limited.available),
                                    static_cast<unsigned long long>(limited.addressSpace));
        _exit(write(fds[1], text, static_cast<size_t>(n)) == n ? 0 : 1);
    }
    close(fds[1]);
    char text[256] = {};
    const ssize_t n = read(fds[0], text, sizeof text - 1);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_GT(n, 0);
    unsigned long long available = 0, space = 0;
    ASSERT_EQ(std::sscanf(text, "%llu %llu", &available, &space), 2) << text;
    EXPECT_GT(space, 56ull << 20) << "the child's own few pages more";
    EXPECT_LE(space, 64ull << 20);
    EXPECT_EQ(MachineMemoryBytes(MachineMemory{available, space}), space);
}

TEST(DeepMemory, WhichLimitsFit)
{
    const uint64_t GB = uint64_t{1} << 30;
    struct {
        int64_t limit;
        bool fWide;
        uint64_t available, addressSpace;
        bool fFits;
    } const table[] = {
        {100, false, GB, UINT64_MAX, true},
        {10000000, false, 16 * GB, UINT64_MAX, true},     // ten million: about 1.2 GB
        {10000000, false, 16 * GB, GB, false},            // not within 1 GB of address space
        {10000000, true, 2 * GB, UINT64_MAX, true},       // about 1.9 GB with FloatExp
        {1000000000, false, 16 * GB, UINT64_MAX, false},  // a thousand million: over 100 GB
        {1000000000, false, 256 * GB, UINT64_MAX, true},
        {1000000000, true, 128 * GB, UINT64_MAX, false},
    };
    for (const auto& t : table) {
        EXPECT_EQ(DeepReferenceFits(t.limit, t.fWide, MachineMemory{t.available, t.addressSpace}), t.fFits)
            << t.limit << (t.fWide ? " FloatExp " : " doubles ") << t.available << " " << t.addressSpace;
    }
    // The orbit of the largest limit in the record's range is counted
    // without overflow.
    EXPECT_GT(DeepReferenceNeed(INT32_MAX, true).peak, uint64_t{INT32_MAX} * 100);
}

}  // namespace
