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

// Where the profile lives. Beside the program (pszProfile) where a profile
// can be kept there, else the user's own (pszUserProfile). A place is used
// for reading and writing alike, so that a Save and the next start agree:
// it is skipped when its file is not a regular file of profile size (a
// directory, a FIFO, a device, also behind a symbolic link, which is never
// opened), or when its directory cannot be written. Reading takes the one
// beside the program when a profile is there, else the user's.
//
// Whether the program keeps its profile beside itself (beside: that path):
// when it runs from the directory its build put it in (pszBuildDir, the
// same directory however it is spelt), or when a regular file is already
// there. An installed program keeps it in the user's place.
bool ProfileBesideProgram(const std::string& beside, PCSZ pszBuildDir);
//
// The user's profile: $XDG_CONFIG_HOME/zentolo/ZENTOLO.INI when that is an
// absolute path, else $HOME/.config/zentolo/ZENTOLO.INI; empty without
// either.
std::string UserProfilePath(const char* pszXdgConfigHome, const char* pszHome);
using PFNPLACECHECK = bool (*)(const std::string& path);
// The file to read: beside when holdsProfile says a profile is kept there,
// else the user's (empty when there is none: the defaults stay).
std::string ProfileToRead(const std::string& beside, const std::string& user, PFNPLACECHECK holdsProfile);
// The files to try writing, in order: beside when canKeep says a profile
// can be kept there (or there is no other place), then the user's.
std::vector<std::string> ProfilesToWrite(const std::string& beside, const std::string& user,
                                         PFNPLACECHECK canKeep);
