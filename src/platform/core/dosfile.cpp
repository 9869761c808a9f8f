// Files with extended attributes over Linux files. Extended attributes live in the "user." namespace.
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "../pmdos.h"
#include "writehook.h"

namespace {

// A file handle is its descriptor plus one, so that NULLHANDLE is never a
// valid handle.
int FdOf(HFILE hf)
{
    return static_cast<int>(hf) - 1;
}

HFILE HandleOf(int fd)
{
    return static_cast<HFILE>(fd + 1);
}

thread_local int t_lastErrno = 0;

std::atomic<PFNWRITEHOOK> g_pfnWriteHook{nullptr};

// Files in the making, where a signal handler can reach them: a slot is
// claimed (SLOT_CLAIMED) while its owner writes the path, held
// (SLOT_OPENING) while the file is created, then published (SLOT_MAKING)
// until the owner closes the file. Only lock-free atomics and plain bytes,
// so the handler may read them at any moment.
constexpr int SLOT_FREE = 0;
constexpr int SLOT_CLAIMED = 1;
constexpr int SLOT_OPENING = 2;
constexpr int SLOT_MAKING = 3;
constexpr int MAKING_SLOTS = 32;
struct MakingSlot {
    std::atomic<int> state{SLOT_FREE};
    std::atomic<int> fd{-1};
    char szPath[PATH_MAX];
};
MakingSlot g_making[MAKING_SLOTS];
static_assert(std::atomic<int>::is_always_lock_free);
// Set by the ending signal's handler: no file is created from then on, so
// that none can appear after the handler has taken the others away.
std::atomic<bool> g_fEnding{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The signals that end the program after taking files in the making away.
sigset_t ExitSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, sig);
    return set;
}

// Claims a slot for a file about to be created, with its absolute path (a
// later change of directory does not matter): the slot's index, or -1 when
// the path does not fit or the table is full (the file is then an ordinary
// one).
int ClaimMaking(const char* pszName)
{
    char szPath[PATH_MAX];
    if (pszName[0] == '/') {
        if (std::strlen(pszName) >= sizeof szPath)
            return -1;
        std::strcpy(szPath, pszName);
    } else {
        if (!getcwd(szPath, sizeof szPath))
            return -1;
        const size_t cbDir = std::strlen(szPath);
        if (cbDir + 1 + std::strlen(pszName) >= sizeof szPath)
            return -1;
        szPath[cbDir] = '/';
        std::strcpy(szPath + cbDir + 1, pszName);
    }
    for (int i = 0; i < MAKING_SLOTS; ++i) {
        MakingSlot& slot = g_making[i];
        int expected = SLOT_FREE;
        if (slot.state.compare_exchange_strong(expected, SLOT_CLAIMED)) {
            std::memcpy(slot.szPath, szPath, std::strlen(szPath) + 1);
            slot.state.store(SLOT_OPENING);
            return i;
        }
    }
    return -1;
}

// The create of a claimed slot's file succeeded (fd) or failed (-1).
void SettleMaking(int slot, int fd)
{
    if (slot < 0)
        return;
    g_making[slot].fd.store(fd);
    g_making[slot].state.store(fd >= 0 ? SLOT_MAKING : SLOT_FREE);
}

void ForgetMaking(int fd)
{
    for (MakingSlot& slot : g_making)
        if (slot.state.load() == SLOT_MAKING && slot.fd.load() == fd) {
            slot.fd.store(-1);
            slot.state.store(SLOT_FREE);
            return;
        }
}

// Creates a file exclusively as one of the files in the making. The ending
// signals are blocked on this thread meanwhile, so that a handler never
// runs here between the create and the slot's publication; a handler on
// another thread waits for the slot to settle. Once the end has begun, no
// file is created (EINTR).
int OpenInTheMaking(const char* pszName, int flags)
{
    const sigset_t exits = ExitSignals();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &exits, &old);
    const int slot = ClaimMaking(pszName);
    // The claim comes before this look (both sequentially consistent), and
    // the handler sets the flag before it waits for claims to settle: a
    // create either sees the end coming or is waited for.
    int fd = -1, err = EINTR;
    if (!g_fEnding.load()) {
        fd = open(pszName, flags | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        err = errno;
    }
    SettleMaking(slot, fd);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return fd;
}

// A create in progress on another thread settles within moments; waits
// for it a little (async-signal-safe calls only), then takes every file in
// the making away. No file is created from then on.
void TakeAwayFilesInTheMaking()
{
    g_fEnding.store(true);
    timespec start{}, now{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (MakingSlot& slot : g_making)
        while (slot.state.load() == SLOT_OPENING || slot.state.load() == SLOT_CLAIMED) {
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (now.tv_sec - start.tv_sec >= 2)
                break;
            sched_yield();
        }
    for (MakingSlot& slot : g_making)
        if (slot.state.load() == SLOT_MAKING)
            unlink(slot.szPath);
}

extern "C" void OnExitSignal(int sig)
{
    TakeAwayFilesInTheMaking();
    // The handler was reset on entry; the signal, blocked until the return,
    // then ends the process as it would have without us.
    raise(sig);
}

// A library that gives up ends the process with exit() (the parallel
// runtime when it cannot start its threads): its files in the making go
// too.
extern "C" void OnExit()
{
    TakeAwayFilesInTheMaking();
}

APIRET FromErrno(int err)
{
    t_lastErrno = err;
    switch (err) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTSUP:
        return ERROR_EAS_NOT_SUPPORTED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case E2BIG:
    case ERANGE:
        return ERROR_BUFFER_OVERFLOW;
    default:
        // Never ERROR_OPEN_FAILED: callers read that as "the name is taken".
        return ERROR_ACCESS_DENIED;
    }
}

ULONG ReadULong(const BYTE* p)
{
    return static_cast<ULONG>(p[0]) | static_cast<ULONG>(p[1]) << 8 | static_cast<ULONG>(p[2]) << 16 |
           static_cast<ULONG>(p[3]) << 24;
}

void WriteULong(BYTE* p, ULONG v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

std::string LinuxName(const char* pszName, size_t cbName)
{
    return std::string(EA_NAMESPACE_PREFIX) + std::string(pszName, cbName);
}

// Attaches every attribute of an FEA2LIST to an open file.
APIRET AttachAttributes(int fd, const FEA2LIST* pList)
{
    const BYTE* base = reinterpret_cast<const BYTE*>(pList);
    const ULONG cbList = pList->cbList;
    ULONG off = 4;
    while (off + 8 <= cbList) {
        const BYTE* entry = base + off;
        const ULONG oNext = ReadULong(entry);
        const BYTE cbName = entry[5];
        const USHORT cbValue = static_cast<USHORT>(entry[6] | entry[7] << 8);
        if (off + 8 + cbName + 1 + cbValue > cbList)
            return ERROR_INVALID_PARAMETER;
        const std::string name = LinuxName(reinterpret_cast<const char*>(entry + 8), cbName);
        if (fsetxattr(fd, name.c_str(), entry + 8 + cbName + 1, cbValue, 0) != 0)
            return FromErrno(errno);
        if (oNext == 0)
            break;
        off += oNext;
    }
    return NO_ERROR;
}

// Answers an FIL_QUERYEASFROMLIST query: for each name of the GEA2LIST one
// FEA2 entry in the FEA2LIST, whose cbList gives the room on entry and the
// size used on return.
APIRET QueryAttributes(int fd, EAOP2* peaop)
{
    if (!peaop || !peaop->fpGEA2List || !peaop->fpFEA2List)
        return ERROR_INVALID_PARAMETER;
    const BYTE* gea = reinterpret_cast<const BYTE*>(peaop->fpGEA2List);
    BYTE* fea = reinterpret_cast<BYTE*>(peaop->fpFEA2List);
    const ULONG cbGea = ReadULong(gea);
    const ULONG cbRoom = ReadULong(fea);
    if (cbRoom < 4)
        return ERROR_BUFFER_OVERFLOW;
    ULONG offGea = 4, offFea = 4, offPrevFea = 0;
    while (offGea + 5 <= cbGea) {
        const ULONG oNext = ReadULong(gea + offGea);
        const BYTE cbName = gea[offGea + 4];
        if (offGea + 5 + cbName > cbGea)
            return ERROR_INVALID_PARAMETER;
        const char* pszName = reinterpret_cast<const char*>(gea + offGea + 5);
        const ULONG cbHead = 8 + cbName + 1;
        if (offFea + cbHead > cbRoom)
            return ERROR_BUFFER_OVERFLOW;
        BYTE* entry = fea + offFea;
        const std::string name = LinuxName(pszName, cbName);
        const size_t cbValueRoom = std::min<size_t>(cbRoom - offFea - cbHead, 0xFFFF);
        ssize_t got = fgetxattr(fd, name.c_str(), entry + cbHead, cbValueRoom);
        if (got < 0) {
            if (errno == ENODATA || errno == ENOTSUP)
                got = 0;  // absent, or a file system without attributes
            else if (errno == ERANGE)
                return ERROR_BUFFER_OVERFLOW;
            else
                return FromErrno(errno);
        }
        WriteULong(entry, 0);
        entry[4] = 0;
        entry[5] = cbName;
        entry[6] = static_cast<BYTE>(got);
        entry[7] = static_cast<BYTE>(got >> 8);
        std::memcpy(entry + 8, pszName, cbName);
        entry[8 + cbName] = 0;
        if (offPrevFea != 0)
            WriteULong(fea + offPrevFea, offFea - offPrevFea);
        offPrevFea = offFea;
        offFea += (cbHead + static_cast<ULONG>(got) + 3) & ~3u;
        if (oNext == 0)
            break;
        offGea += oNext;
    }
    WriteULong(fea, std::min(offFea, cbRoom));
    return NO_ERROR;
}

}  // namespace

int DosLastSystemError()
{
    return t_lastErrno;
}

void DosClearSystemError()
{
    t_lastErrno = 0;
}

APIRET DosOpen(PCSZ pszFileName, HFILE* phf, PULONG pulAction, ULONG cbFile, ULONG, ULONG fsOpenFlags,
               ULONG fsOpenMode, PEAOP2 peaop2)
{
    if (!pszFileName || !phf)
        return ERROR_INVALID_PARAMETER;
    *phf = 0;
    int access;
    switch (fsOpenMode & 0x7) {
    case OPEN_ACCESS_READONLY:
        access = O_RDONLY;
        break;
    case OPEN_ACCESS_WRITEONLY:
        access = O_WRONLY;
        break;
    case OPEN_ACCESS_READWRITE:
        access = O_RDWR;
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    const ULONG ifExists = fsOpenFlags & 0x0F;
    const ULONG ifNew = fsOpenFlags & 0xF0;
    const bool fCreate = ifNew == OPEN_ACTION_CREATE_IF_NEW;

    if (ifExists == OPEN_ACTION_FAIL_IF_EXISTS && fCreate) {
        // A new file, created exclusively: an existing name is never replaced.
        int fd = OpenInTheMaking(pszFileName, access);
        if (fd < 0)
        {
            if (errno != EEXIST)
                return FromErrno(errno);
            t_lastErrno = EEXIST;
            return ERROR_OPEN_FAILED;
        }
        APIRET rc = NO_ERROR;
        if (peaop2 && peaop2->fpFEA2List)
            rc = AttachAttributes(fd, peaop2->fpFEA2List);
        if (rc == NO_ERROR && cbFile > 0) {
            int err = posix_fallocate(fd, 0, cbFile);
            if (err == EOPNOTSUPP || err == EINVAL)
                err = ftruncate(fd, cbFile) == 0 ? 0 : errno;
            if (err != 0)
                rc = FromErrno(err);
        }
        if (rc != NO_ERROR) {
            // Leave nothing behind of a create that did not complete.
            ForgetMaking(fd);
            close(fd);
            unlink(pszFileName);
            return rc;
        }
        if (pulAction)
            *pulAction = FILE_CREATED;
        *phf = HandleOf(fd);
        return NO_ERROR;
    }

    if (ifExists == OPEN_ACTION_OPEN_IF_EXISTS && !fCreate) {
        // O_NONBLOCK keeps a FIFO from blocking the open; only regular files
        // are accepted.
        int fd = open(pszFileName, access | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return FromErrno(errno);
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            // The reason as the system would give it for a directory; for
            // a device or a FIFO it has none to give.
            const int err = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
            close(fd);
            t_lastErrno = err;
            return ERROR_ACCESS_DENIED;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (fsOpenMode & OPEN_FLAGS_SEQUENTIAL)
            posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        if (pulAction)
            *pulAction = FILE_EXISTED;
        *phf = HandleOf(fd);
        return NO_ERROR;
    }
    return ERROR_INVALID_PARAMETER;  // the other combinations are not used
}

APIRET DosRead(HFILE hf, PVOID pBuffer, ULONG cbRead, PULONG pcbActual)
{
    ULONG done = 0;
    while (done < cbRead) {
        ssize_t n = read(FdOf(hf), static_cast<BYTE*>(pBuffer) + done, cbRead - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (pcbActual)
                *pcbActual = done;
            return errno == EBADF ? ERROR_INVALID_HANDLE : ERROR_READ_FAULT;
        }
        if (n == 0)
            break;  // end of file
        done += static_cast<ULONG>(n);
    }
    if (pcbActual)
        *pcbActual = done;
    return NO_ERROR;
}

APIRET DosWrite(HFILE hf, const void* pBuffer, ULONG cbWrite, PULONG pcbActual)
{
    if (PFNWRITEHOOK pfnHook = g_pfnWriteHook.load())
        pfnHook(hf);
    ULONG done = 0;
    while (done < cbWrite) {
        ssize_t n = write(FdOf(hf), static_cast<const BYTE*>(pBuffer) + done, cbWrite - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (pcbActual)
                *pcbActual = done;
            return n < 0 ? FromErrno(errno) : ERROR_WRITE_FAULT;
        }
        done += static_cast<ULONG>(n);
    }
    if (pcbActual)
        *pcbActual = done;
    return NO_ERROR;
}

APIRET DosClose(HFILE hf)
{
    // Before the close, while the descriptor cannot yet name another file.
    ForgetMaking(FdOf(hf));
    return close(FdOf(hf)) == 0 ? NO_ERROR : ERROR_INVALID_HANDLE;
}

APIRET DosDelete(PCSZ pszFileName)
{
    return unlink(pszFileName) == 0 ? NO_ERROR : FromErrno(errno);
}

APIRET DosMove(PCSZ pszOld, PCSZ pszNew)
{
    if (!pszOld || !pszNew)
        return ERROR_INVALID_PARAMETER;
    // link() fails when the new name exists, whatever appeared there
    // meanwhile; so nothing is ever replaced.
    int err = link(pszOld, pszNew) == 0 ? 0 : errno;
    if (err == 0) {
        unlink(pszOld);
        return NO_ERROR;
    }
    if (err == EPERM || err == EOPNOTSUPP) {
        // A file system without hard links: a rename that never replaces.
        err = renameat2(AT_FDCWD, pszOld, AT_FDCWD, pszNew, RENAME_NOREPLACE) == 0 ? 0 : errno;
        if (err == 0)
            return NO_ERROR;
    }
    if (err == EEXIST) {
        t_lastErrno = EEXIST;
        return ERROR_ALREADY_EXISTS;
    }
    return FromErrno(err);
}

void DosSetExitSignals(void)
{
    static std::atomic<bool> s_fAtExit{false};
    if (!s_fAtExit.exchange(true))
        std::atexit(OnExit);
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &sa, nullptr);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old{};
        // A signal ignored from the start (nohup, a background job) stays so.
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        sa.sa_handler = OnExitSignal;
        sa.sa_flags = SA_RESETHAND;
        sigaction(sig, &sa, nullptr);
    }
}

void NullSetWriteHook(PFNWRITEHOOK pfnHook)
{
    g_pfnWriteHook.store(pfnHook);
}

APIRET DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf)
{
    const int fd = FdOf(hf);
    switch (ulInfoLevel) {
    case FIL_STANDARD: {
        if (!pInfo || cbInfoBuf < sizeof(FILESTATUS3))
            return ERROR_BUFFER_OVERFLOW;
        struct stat st;
        if (fstat(fd, &st) != 0)
            return FromErrno(errno);
        auto* pfs = static_cast<FILESTATUS3*>(pInfo);
        pfs->cbFile = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<ULONG>(st.st_size);
        pfs->cbFileAlloc = pfs->cbFile;
        pfs->attrFile = FILE_NORMAL;
        return NO_ERROR;
    }
    case FIL_QUERYEASFROMLIST:
        if (cbInfoBuf < sizeof(EAOP2))
            return ERROR_BUFFER_OVERFLOW;
        return QueryAttributes(fd, static_cast<EAOP2*>(pInfo));
    default:
        return ERROR_INVALID_LEVEL;
    }
}

APIRET DosSetFilePtr(HFILE hf, LONG ib, ULONG method, PULONG pibActual)
{
    const int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0)
        return ERROR_INVALID_PARAMETER;
    const off_t at = lseek(FdOf(hf), static_cast<off_t>(ib), whence);
    if (at < 0) {
        t_lastErrno = errno;
        return errno == EBADF ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER;
    }
    if (pibActual)
        *pibActual = at > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<ULONG>(at);
    return NO_ERROR;
}
