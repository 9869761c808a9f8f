// Profiles: text INI files holding binary values by application and key.
#pragma once

#include "pmtypes.h"

// The largest file that is read as a profile.
constexpr ULONG PRF_MAX_FILE_BYTES = 64 * 1024;

// Opens a profile file and reads it; a file that does not exist yet is
// created by the first write. Only a regular file of at most 64 KiB is
// read; anything else reads as empty and is never replaced by a write.
// NULLHANDLE when the path cannot be used.
HINI PrfOpenProfile(HAB hab, PCSZ pszFileName);
BOOL PrfCloseProfile(HINI hini);
// Copies the value when it fits into *pulBufferMax bytes and sets
// *pulBufferMax to its length. FALSE when the key is absent, and when the
// value is longer than the buffer: then nothing is copied and
// *pulBufferMax is set to the value's length. Without a buffer only the
// length is set. Values of more than 1 KiB are damaged and absent.
BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, PULONG pulBufferMax);
// Writes the value and replaces the file atomically; FALSE, and the file
// left as it is, when it could not be read as a profile or written (then
// errno holds the system's reason).
BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG cbData);
