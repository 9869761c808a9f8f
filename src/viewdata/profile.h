// The settings kept in ZENTOLO.INI.
#pragma once

#include <string>
#include <vector>

#include "viewdata.h"

// The built-in settings of a first view before the profile is read: a
// 320 by 240 frame (carried in calc.cx and calc.cy), keep-proportional and
// idle priority on, grey linear colours, seed 32, colour change 10, limit 100.
ViewData DefaultTemplate();

// Reads the seven keys into the start-up template; missing keys, damaged
// values and an unreadable profile leave the defaults.
void ReadSettingsProfile(ViewData* pTemplate);

// Writes the view's frame size and settings. An empty answer when they
// were written; else, for each place tried, its path and the system's
// reason, one a line; a place whose first value cannot be written is left
// as it was.
std::string WriteSettingsProfile(const ViewData* pvd, HWND hwndClient);

// Where the profile lives. Beside the program (pszProfile) where that
// directory can be written, else the user's own (pszUserProfile). Reading
// takes the one beside the program when it exists.
//
// The user's profile: $XDG_CONFIG_HOME/zentolo/ZENTOLO.INI when that is an
// absolute path, else $HOME/.config/zentolo/ZENTOLO.INI; empty without
// either.
std::string UserProfilePath(const char* pszXdgConfigHome, const char* pszHome);
using PFNPLACECHECK = bool (*)(const std::string& path);
// The file to read: beside when fileExists says so, else the user's (when
// there is one).
std::string ProfileToRead(const std::string& beside, const std::string& user, PFNPLACECHECK fileExists);
// The files to try writing, in order: beside when dirWritable says its
// directory can be written, then the user's.
std::vector<std::string> ProfilesToWrite(const std::string& beside, const std::string& user,
                                         PFNPLACECHECK dirWritable);
