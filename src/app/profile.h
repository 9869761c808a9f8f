// The settings kept in ZENTOLO.INI.
#pragma once

#include "viewdata.h"

// Reads the seven keys into the start-up template; missing keys, damaged
// values and an unreadable profile leave the defaults.
void ReadSettingsProfile(ViewData* pTemplate);

// Writes the view's frame size and settings; a profile that cannot be
// written is left as it was, silently.
void WriteSettingsProfile(const ViewData* pvd, HWND hwndClient);
