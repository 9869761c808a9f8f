#include "publish.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr ULONG CREATE_FLAGS = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS;
constexpr ULONG CREATE_MODE = OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_WRITEONLY;
// A hidden name is taken only by a file a killed process left with the
// same process id; the next number is tried then.
constexpr int TEMP_NAME_TRIES = 100;
// A name that appears and goes again between the look and the move is
// looked at again, a few times.
constexpr int REPLACE_TRIES = 4;

std::atomic<unsigned> g_nTemp{0};  // makes the hidden names of one process differ

SaveOutcome MoveNeverReplacing(HiddenFile* pFile, PCSZ pszName)
{
    const APIRET rc = DosMove(pFile->szTemp, pszName);
    if (rc == ERROR_ALREADY_EXISTS)
        return SaveOutcome::NameTaken;
    return rc == NO_ERROR ? SaveOutcome::Saved : SaveOutcome::Failed;
}

// Replaces a regular file in one step, so a reader finds the old file or
// the new one. What is looked at is what the rename replaces, unless
// another writer of the directory changes the name in between; such a
// writer could replace it just as well itself.
SaveOutcome MoveReplacingAFile(HiddenFile* pFile, PCSZ pszName)
{
    for (int i = 0; i < REPLACE_TRIES; ++i) {
        struct stat st;
        if (lstat(pszName, &st) != 0) {
            if (errno != ENOENT)
                return SaveOutcome::Failed;
            const SaveOutcome outcome = MoveNeverReplacing(pFile, pszName);
            if (outcome != SaveOutcome::NameTaken)
                return outcome;
            continue;  // it came meanwhile: look at it
        }
        if (ReplaceRefusalOfMode(st.st_mode))
            return SaveOutcome::NotAFile;
        if (std::rename(pFile->szTemp, pszName) == 0)
            return SaveOutcome::Saved;
        if (errno != ENOENT)
            return SaveOutcome::Failed;
    }
    return SaveOutcome::Failed;
}

}  // namespace

BOOL CreateHiddenFile(PCSZ pszBeside, ULONG cbFile, FEA2LIST* pEaList, HiddenFile* pFile)
{
    std::memset(pFile, 0, sizeof *pFile);
    const char* pszSlash = std::strrchr(pszBeside, '/');
    const int cchDir = pszSlash ? static_cast<int>(pszSlash + 1 - pszBeside) : 0;
    EAOP2 eaop{nullptr, pEaList, 0};
    APIRET rc = ERROR_OPEN_FAILED;
    // Hidden, and no picture by its name: what a killed program leaves is
    // never taken for one.
    for (int i = 0; i < TEMP_NAME_TRIES && rc == ERROR_OPEN_FAILED; ++i) {
        const int cch = std::snprintf(pFile->szTemp, sizeof pFile->szTemp, "%.*s.zentolo-%d-%u.part", cchDir,
                                      pszBeside, static_cast<int>(getpid()), g_nTemp.fetch_add(1));
        if (cch < 0 || static_cast<size_t>(cch) >= sizeof pFile->szTemp)
            return FALSE;
        ULONG ulAction;
        rc = DosOpen(pFile->szTemp, &pFile->hf, &ulAction, cbFile, FILE_NORMAL, CREATE_FLAGS, CREATE_MODE,
                     pEaList ? &eaop : nullptr);
    }
    if (rc != NO_ERROR) {
        pFile->hf = 0;
        return FALSE;
    }
    return TRUE;
}

SaveOutcome PublishHiddenFile(HiddenFile* pFile, PCSZ pszName, Replace replace)
{
    if (pFile->hf == 0 || pFile->fPublished)
        return SaveOutcome::Failed;
    if (std::strlen(pszName) >= sizeof pFile->szName)
        return SaveOutcome::Failed;
    const SaveOutcome outcome =
        replace == Replace::RegularFile ? MoveReplacingAFile(pFile, pszName) : MoveNeverReplacing(pFile, pszName);
    if (outcome == SaveOutcome::Saved) {
        pFile->fPublished = true;
        std::strcpy(pFile->szName, pszName);
    }
    return outcome;
}

SaveOutcome PublishHiddenFileNumbered(HiddenFile* pFile, PCSZ pszPattern, int nFirst)
{
    // The last number is tried too, and the count never runs past it.
    for (int n = nFirst;; ++n) {
        char szName[sizeof pFile->szName];
        const int cch = std::snprintf(szName, sizeof szName, pszPattern, n);
        if (cch < 0 || static_cast<size_t>(cch) >= sizeof szName)
            return SaveOutcome::Failed;
        const SaveOutcome outcome = PublishHiddenFile(pFile, szName, Replace::Never);
        if (outcome != SaveOutcome::NameTaken || n == INT_MAX)
            return outcome;
    }
}

BOOL CloseHiddenFile(HiddenFile* pFile)
{
    if (pFile->hf == 0)
        return TRUE;
    // Closed after it got its name: until then a signal removes it.
    const bool fClosed = DosClose(pFile->hf) == NO_ERROR;
    pFile->hf = 0;
    if (!pFile->fPublished)
        DosDelete(pFile->szTemp);
    else if (!fClosed)
        DosDelete(pFile->szName);
    return fClosed ? TRUE : FALSE;
}

PCSZ ReplaceRefusalOfMode(unsigned mode)
{
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISDIR(mode))
        return "is a directory";
    if (S_ISLNK(mode))
        return "is a symbolic link";
    if (S_ISFIFO(mode))
        return "is a FIFO";
    if (S_ISSOCK(mode))
        return "is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device";
    return "is not a regular file";
}

PCSZ ReplaceRefusal(PCSZ pszName)
{
    struct stat st;
    if (lstat(pszName, &st) != 0)
        return nullptr;  // nothing to replace (or nothing that can be looked at: the move will say)
    return ReplaceRefusalOfMode(st.st_mode);
}
