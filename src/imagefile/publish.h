// Every file the program writes for a user (a saved picture, an export,
// zentolo-render's pictures and their side files) is written whole under
// a hidden name in its target's directory and takes the target's name
// only then, in one step: nothing under the target's name is ever part of
// a file. Until it has its name the file is one in the making (pmdos.h):
// an ending signal or an exit of the process removes it, and so does a
// failure here. A killed process leaves a hidden file whose name no later
// run takes, so it never stands in the way of one.
#pragma once

#include "platform/pm.h"

// Outcome of giving a finished file its name.
enum class SaveOutcome {
    Saved,
    NameTaken,  // a file of that name exists and was not to be replaced
    NotAFile,   // replacing was agreed to, but the name is not a regular file's
    Failed,     // the system refused (DosLastSystemError tells why)
};

// What becomes of an existing file of the target's name.
enum class Replace {
    Never,        // it stays, and the new file is not published (NameTaken)
    RegularFile,  // a regular file is replaced; anything else stays (NotAFile)
};

struct HiddenFile {
    HFILE hf;  // open for writing until CloseHiddenFile
    bool fPublished;
    char szTemp[4096];
    char szName[4096];  // the name it was published under
};

// Creates a new, empty hidden file in the directory of pszBeside (the part
// up to its last '/'; without one the current directory), exclusively, as
// DosOpen creates a file: with the attributes of pEaList (may be null) and
// cbFile bytes set aside. FALSE when it cannot be made; then nothing is
// left.
BOOL CreateHiddenFile(PCSZ pszBeside, ULONG cbFile, FEA2LIST* pEaList, HiddenFile* pFile);

// Gives the finished file pszName, which must lie in the same directory.
SaveOutcome PublishHiddenFile(HiddenFile* pFile, PCSZ pszName, Replace replace);
// Gives the finished file the first free name of pszPattern (with one
// "%d") from number nFirst up to INT_MAX; a name taken meanwhile is passed
// over, never replaced. NameTaken when every one of them is taken.
SaveOutcome PublishHiddenFileNumbered(HiddenFile* pFile, PCSZ pszPattern, int nFirst);

// Closes the file; one that has no name yet is removed. FALSE when the
// system reports an error at the close: the file may not be whole, and a
// published one is removed as well.
BOOL CloseHiddenFile(HiddenFile* pFile);

// Why an existing pszName may not be replaced by a published file: null
// when nothing has that name or a regular file has, else a short reason
// ("is a directory"). A symbolic link is not followed: it is refused, so
// that neither the link nor what it names is written.
PCSZ ReplaceRefusal(PCSZ pszName);
// The same decision for a file of the given st_mode (as lstat gives it).
PCSZ ReplaceRefusalOfMode(unsigned mode);
