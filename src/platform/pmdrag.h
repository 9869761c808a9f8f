// Direct manipulation: the drag information a window receives with
// DM_DRAGOVER and DM_DROP, its items and their string handles.
#pragma once

#include "pmwin.h"

constexpr ULONG DM_DROP = 0x032F;
constexpr ULONG DM_DRAGOVER = 0x032E;
constexpr USHORT DOR_NODROP = 0;
constexpr USHORT DOR_DROP = 1;
constexpr USHORT DOR_NEVERDROP = 3;
constexpr USHORT DO_UNKNOWN = 0xBFFF;

typedef ULONG HSTR;

struct DRAGITEM {
    HWND hwndItem;
    ULONG ulItemID;
    HSTR hstrType;           // "Bitmap" for a BMP picture, "PNG" for a PNG one
    HSTR hstrRMF;
    HSTR hstrContainerName;  // a file's directory with its trailing '/'
    HSTR hstrSourceName;     // the file's name
    HSTR hstrTargetName;
    SHORT cxOffset, cyOffset;
    USHORT fsControl, fsSupportedOps;
};
typedef DRAGITEM* PDRAGITEM;

struct DRAGINFO {
    ULONG cbDraginfo;
    USHORT cbDragitem;
    USHORT usOperation;
    HWND hwndSource;
    SHORT xDrop, yDrop;
    USHORT cditem;
    USHORT usReserved;
};
typedef DRAGINFO* PDRAGINFO;

BOOL DrgAccessDraginfo(PDRAGINFO pdinfo);
BOOL DrgFreeDraginfo(PDRAGINFO pdinfo);
ULONG DrgQueryDragitemCount(PDRAGINFO pdinfo);
PDRAGITEM DrgQueryDragitemPtr(PDRAGINFO pdinfo, ULONG i);
// TRUE when pszType is among the item's types (a comma-separated list).
BOOL DrgVerifyType(PDRAGITEM pditem, PCSZ pszType);
ULONG DrgQueryStrNameLen(HSTR hstr);
// Copies at most cbBuffer - 1 characters and a zero; returns the count.
ULONG DrgQueryStrName(HSTR hstr, ULONG cbBuffer, PSZ pBuffer);
HSTR DrgAddStrHandle(PCSZ psz);
