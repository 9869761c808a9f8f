// Base services: files with extended attributes over Linux files, and the
// runtime's thread start.
#pragma once

#include "pmtypes.h"

// Return codes.
constexpr APIRET NO_ERROR = 0;
constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
constexpr APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr APIRET ERROR_ACCESS_DENIED = 5;
constexpr APIRET ERROR_INVALID_HANDLE = 6;
constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr APIRET ERROR_WRITE_PROTECT = 19;
constexpr APIRET ERROR_WRITE_FAULT = 29;
constexpr APIRET ERROR_READ_FAULT = 30;
constexpr APIRET ERROR_SHARING_VIOLATION = 32;
constexpr APIRET ERROR_INVALID_PARAMETER = 87;
constexpr APIRET ERROR_OPEN_FAILED = 110;
constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
constexpr APIRET ERROR_DISK_FULL = 112;
constexpr APIRET ERROR_INVALID_LEVEL = 124;
constexpr APIRET ERROR_ALREADY_EXISTS = 183;
constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;
constexpr APIRET ERROR_EAS_NOT_SUPPORTED = 282;
constexpr APIRET ERROR_THREAD_NOT_TERMINATED = 294;
constexpr APIRET ERROR_INVALID_THREADID = 309;

// DosOpen: what to do when the file exists (low nibble) and when it does
// not (high nibble).
constexpr ULONG OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
constexpr ULONG OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
constexpr ULONG OPEN_ACTION_CREATE_IF_NEW = 0x0010;

constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
constexpr ULONG OPEN_ACCESS_WRITEONLY = 0x0001;
constexpr ULONG OPEN_ACCESS_READWRITE = 0x0002;
constexpr ULONG OPEN_SHARE_DENYREADWRITE = 0x0010;
constexpr ULONG OPEN_SHARE_DENYWRITE = 0x0020;
constexpr ULONG OPEN_SHARE_DENYREAD = 0x0030;
constexpr ULONG OPEN_SHARE_DENYNONE = 0x0040;
constexpr ULONG OPEN_FLAGS_SEQUENTIAL = 0x0100;

constexpr ULONG FILE_NORMAL = 0x0000;

// Actions reported by DosOpen.
constexpr ULONG FILE_EXISTED = 1;
constexpr ULONG FILE_CREATED = 2;
constexpr ULONG FILE_TRUNCATED = 3;

// DosQueryFileInfo levels.
constexpr ULONG FIL_STANDARD = 1;
constexpr ULONG FIL_QUERYEASFROMLIST = 3;

// Extended attribute lists. The layer reads and writes them as byte
// buffers: a ULONG cbList, then entries aligned to 4 bytes, each starting
// with a ULONG offset to the next entry (0 for the last).
#pragma pack(push, 1)
struct FEA2 {
    ULONG oNextEntryOffset;
    BYTE fEA;
    BYTE cbName;
    USHORT cbValue;
    CHAR szName[1];  // cbName characters, a zero, then cbValue bytes
};
struct FEA2LIST {
    ULONG cbList;
    FEA2 list[1];
};
struct GEA2 {
    ULONG oNextEntryOffset;
    BYTE cbName;
    CHAR szName[1];  // cbName characters and a zero
};
struct GEA2LIST {
    ULONG cbList;
    GEA2 list[1];
};
#pragma pack(pop)

struct EAOP2 {
    GEA2LIST* fpGEA2List;
    FEA2LIST* fpFEA2List;
    ULONG oError;
};
typedef EAOP2* PEAOP2;

struct FILESTATUS3 {
    ULONG cbFile;  // saturates at 0xFFFFFFFF for larger files
    ULONG cbFileAlloc;
    ULONG attrFile;
};

// Extended attribute names are kept as Linux attributes of this namespace.
constexpr const char* EA_NAMESPACE_PREFIX = "user.";

// Opening with OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS creates
// the file exclusively (ERROR_OPEN_FAILED when the name is taken), attaches
// the attributes of peaop2->fpFEA2List and gives it cbFile bytes; when any of
// these steps fails the new file is removed again. Such a file is in the
// making until DosClose: a process ended by a signal of DosSetExitSignals
// removes it first. Opening for reading refuses everything but a regular
// file.
APIRET DosOpen(PCSZ pszFileName, HFILE* phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute, ULONG fsOpenFlags,
               ULONG fsOpenMode, PEAOP2 peaop2);
APIRET DosRead(HFILE hf, PVOID pBuffer, ULONG cbRead, PULONG pcbActual);
APIRET DosWrite(HFILE hf, const void* pBuffer, ULONG cbWrite, PULONG pcbActual);
APIRET DosClose(HFILE hf);
APIRET DosDelete(PCSZ pszFileName);
// Gives a file a new name and takes the old one away; an existing file of
// the new name is never replaced (ERROR_ALREADY_EXISTS). A file in the
// making may be moved before it is closed; under its new name it is no
// longer removed by a signal.
APIRET DosMove(PCSZ pszOld, PCSZ pszNew);
// At start-up: SIGTERM, SIGINT and SIGHUP (those not ignored when the process
// began) remove every file in the making and then end the process as the
// signal would, and so does an exit() (a library that gives up); SIGXFSZ
// is ignored, so that a write beyond the file-size limit fails
// (ERROR_DISK_FULL) instead of ending the process.
void DosSetExitSignals(void);
// FIL_STANDARD fills a FILESTATUS3; FIL_QUERYEASFROMLIST takes an EAOP2 and
// fills its FEA2LIST with the attributes its GEA2LIST names (an absent
// attribute comes back with cbValue 0; ERROR_BUFFER_OVERFLOW when the answer
// does not fit the list's cbList).
APIRET DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf);
// Moves the file's read and write position to ib bytes from its start
// (FILE_BEGIN), from where it is (FILE_CURRENT) or from its end (FILE_END);
// *pibActual, when given, receives the new position.
constexpr ULONG FILE_BEGIN = 0;
constexpr ULONG FILE_CURRENT = 1;
constexpr ULONG FILE_END = 2;
APIRET DosSetFilePtr(HFILE hf, LONG ib, ULONG method, PULONG pibActual);

// Thread priorities. The class a thread is asked for is kept by the layer.
// For an ordinary user the idle class cannot be left again once a thread is
// in it, so the thread asked for never enters it: its heavy work is handed
// to threads that entered the idle class for good (DosEnterIdleClass), and
// returning to the regular class works.
constexpr ULONG PRTYS_THREAD = 2;
constexpr ULONG PRTYC_NOCHANGE = 0;
constexpr ULONG PRTYC_IDLETIME = 1;
constexpr ULONG PRTYC_REGULAR = 2;
constexpr ULONG PRTYC_TIMECRITICAL = 3;
APIRET DosSetPriority(ULONG ulScope, ULONG ulClass, LONG lDelta, TID tid);
// The class last asked for for a thread (0: the calling thread).
ULONG DosQueryThreadClass(TID tid);
// Moves the calling thread into the idle class for good (the one way an
// ordinary user can go), for threads that only ever do idle-class work.
void DosEnterIdleClass(void);
// Puts the calling thread in the regular class with delta 0, at the priority
// the process started with, whatever the thread that created it was raised to.
void DosEnterRegularClass(void);

constexpr ULONG QSV_MAX_PATH_LENGTH = 1;
APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf);

// The system's own error number (errno) behind the last failing file call
// of the calling thread, for messages that give the system's reason.
int DosLastSystemError();
// Forgets it, so that a failure that comes from no file call is not given
// the reason of an earlier one.
void DosClearSystemError();

// Threads of the runtime library. The stack size asked for is raised to
// what this system needs; the result is the thread id, or -1. A new thread
// runs in the regular class with delta 0, not at its creator's priority.
typedef void (*PFNTHREAD)(void* pArg);
int BeginThread(PFNTHREAD pfnStart, ULONG cbStack, void* pArg);

// Waits for a thread of BeginThread to end (DCWW_WAIT) or tells whether it
// has (DCWW_NOWAIT). A thread that has ended gives ERROR_INVALID_THREADID.
constexpr ULONG DCWW_WAIT = 0;
constexpr ULONG DCWW_NOWAIT = 1;
APIRET DosWaitThread(TID* ptid, ULONG ulWait);
