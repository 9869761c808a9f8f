// Tests of threads that the system refuses: an address space too small for
// hundreds of thread stacks, and whether a build can be given one at all.
#pragma once

#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

// The sanitizers' builds reserve more address space than any limit that
// would refuse threads leaves them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// Hundreds of thread stacks of 8 MB do not fit 2 GB of address space. For
// a child process that is about to start them.
inline void LimitTheAddressSpace()
{
    const struct rlimit stack{8 << 20, 8 << 20}, space{rlim_t{2} << 30, rlim_t{2} << 30};
    setrlimit(RLIMIT_STACK, &stack);
    setrlimit(RLIMIT_AS, &space);
}

// The address space this process has mapped now, in bytes: a limit of it
// and a little more leaves a reference orbit of millions of steps no room.
inline rlim_t MappedBytes()
{
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}
