// Profiles: text INI files holding binary values by application and key.
#pragma once

#include "pmtypes.h"

// Opens a profile file; a file that does not exist yet is created by the
// first write. NULLHANDLE when the path cannot be used.
HINI PrfOpenProfile(HAB hab, PCSZ pszFileName);
BOOL PrfCloseProfile(HINI hini);
// Copies at most *pulBufferMax bytes of the value and sets *pulBufferMax to
// the number copied; FALSE when the key is absent.
BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, PULONG pulBufferMax);
// Writes the value and replaces the file atomically.
BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG cbData);
