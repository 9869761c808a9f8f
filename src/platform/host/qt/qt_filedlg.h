// The file dialog of the Qt driver.
#pragma once

#include "../../pmtypes.h"

void QtShowFileDialog(ULONG idDlg, HWND hwndOwner, const char* pszTitle, const char* pszFilter, const char* pszName);
