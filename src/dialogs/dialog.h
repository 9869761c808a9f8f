// Ids of the dialogs and their controls.
#pragma once

#include "platform/pmtypes.h"

constexpr ULONG IDD_ABOUT = 1002;
constexpr ULONG IDD_SETTINGS = 1003;

constexpr USHORT IDB_OK = 100;
constexpr USHORT IDB_CANCEL = 101;
constexpr USHORT IDB_SAVE = 102;

constexpr USHORT IDC_MAXITER = 201;
constexpr USHORT IDC_PROPORTIONAL = 202;
constexpr USHORT IDC_BW = 203;
constexpr USHORT IDC_LINEAR = 204;
constexpr USHORT IDC_COLORCHANGE = 205;
constexpr USHORT IDC_SEED = 206;
constexpr USHORT IDC_IDLEPRIO = 207;
constexpr USHORT IDC_SMOOTH = 208;
constexpr USHORT IDC_COLOURGROUP = 1004;
constexpr USHORT IDC_STATIC = 65535;
