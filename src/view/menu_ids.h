// Ids of the view's popup menu and its commands.
#pragma once

#include "platform/pmtypes.h"

constexpr ULONG IDM_POPUP = 1001;
constexpr USHORT IDM_ZOOMIN = 100;
constexpr USHORT IDM_ZOOMIN_SAME = 101;
constexpr USHORT IDM_ZOOMIN_NEW = 102;
constexpr USHORT IDM_ZOOMOUT = 103;
constexpr USHORT IDM_SETTINGS = 200;
constexpr USHORT IDM_ABOUT = 300;
constexpr USHORT IDM_SAVEBMP = 400;
constexpr USHORT IDM_EXPORT = 410;         // a picture at any size, to a file the user names
constexpr USHORT IDM_EXPORT_CANCEL = 411;  // enabled while an export runs
constexpr USHORT IDM_SEPARATOR = 65535;
