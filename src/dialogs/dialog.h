// Ids of the dialogs and their controls.
#pragma once

#include "platform/pmtypes.h"

constexpr ULONG IDD_ABOUT = 1002;
constexpr ULONG IDD_SETTINGS = 1003;
constexpr ULONG IDD_EXPORT = 1010;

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
constexpr USHORT IDC_LIMIT = 209;  // any limit typed, beside the slider
constexpr USHORT IDC_COLOURGROUP = 1004;

// The export options: the picture's size, the view's size times one of
// the scale buttons or any width and height, and its samples a side.
constexpr USHORT IDB_EXPORT_X1 = 110;
constexpr USHORT IDB_EXPORT_X2 = 111;
constexpr USHORT IDB_EXPORT_X4 = 112;
constexpr USHORT IDC_EXPORT_CX = 220;
constexpr USHORT IDC_EXPORT_CY = 221;
constexpr USHORT IDC_EXPORT_SS = 222;
constexpr USHORT IDC_STATIC = 65535;
