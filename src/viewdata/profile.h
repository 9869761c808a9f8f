// The settings kept in ZENTOLO.INI.
#pragma once

#include "viewdata.h"

// The built-in settings of a first view before the profile is read: a
// 320 by 240 frame (carried in calc.cx and calc.cy), keep-proportional and
// idle priority on, grey linear colours, seed 32, colour change 10, limit 100.
ViewData DefaultTemplate();

// Reads the seven keys into the start-up template; missing keys, damaged
// values and an unreadable profile leave the defaults.
void ReadSettingsProfile(ViewData* pTemplate);

// Writes the view's frame size and settings; a profile that cannot be
// written is left as it was, silently.
void WriteSettingsProfile(const ViewData* pvd, HWND hwndClient);
