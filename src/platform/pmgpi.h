// Graphics services: memory device contexts, presentation spaces and
// 24-bit bitmaps with row transfers and block copies.
#pragma once

#include "pmtypes.h"

constexpr LONG OD_MEMORY = 8;

// GpiCreatePS options.
constexpr ULONG PU_PELS = 0x0008;
constexpr ULONG GPIF_DEFAULT = 0x0000;
constexpr ULONG GPIT_MICRO = 0x1000;
constexpr ULONG GPIA_ASSOC = 0x4000;

constexpr LONG GPI_ERROR = 0;
constexpr LONG GPI_OK = 1;
constexpr LONG GPI_ALTERROR = -1;
constexpr LONG HBM_ERROR = -1;

// Raster operations of GpiBitBlt.
constexpr LONG ROP_SRCCOPY = 0x00CC;
constexpr LONG ROP_ZERO = 0x0000;
constexpr LONG ROP_ONE = 0x00FF;

constexpr ULONG BBO_OR = 0;
constexpr ULONG BBO_AND = 1;
constexpr ULONG BBO_IGNORE = 2;

#pragma pack(push, 1)
struct BITMAPINFOHEADER2 {
    ULONG cbFix;
    ULONG cx;
    ULONG cy;
    USHORT cPlanes;
    USHORT cBitCount;
    ULONG ulCompression;
    ULONG cbImage;
    ULONG cxResolution;
    ULONG cyResolution;
    ULONG cclrUsed;
    ULONG cclrImportant;
    USHORT usUnits;
    USHORT usReserved;
    USHORT usRecording;
    USHORT usRendering;
    ULONG cSize1;
    ULONG cSize2;
    ULONG ulColorEncoding;
    ULONG ulIdentifier;
};

struct RGB2 {
    BYTE bBlue;
    BYTE bGreen;
    BYTE bRed;
    BYTE fcOptions;
};

struct BITMAPINFO2 {
    BITMAPINFOHEADER2 hdr;
    RGB2 argbColor[1];
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER2) == 64);
static_assert(sizeof(BITMAPINFO2) == 68);

typedef BITMAPINFOHEADER2* PBITMAPINFOHEADER2;
typedef BITMAPINFO2* PBITMAPINFO2;

// Bytes of one 24-bit row of the given width, padded to a multiple of 4.
constexpr ULONG RowBytes24(LONG cx) { return cx > 0 ? ((24u * static_cast<ULONG>(cx) + 31u) / 32u) * 4u : 0u; }

// The description of a 24-bit bitmap of cx by cy pixels, and of one row of
// such a bitmap for the row transfers.
inline BITMAPINFOHEADER2 Bitmap24Header(LONG cx, LONG cy)
{
    BITMAPINFOHEADER2 bmih{};
    bmih.cbFix = sizeof bmih;
    bmih.cx = static_cast<ULONG>(cx);
    bmih.cy = static_cast<ULONG>(cy);
    bmih.cPlanes = 1;
    bmih.cBitCount = 24;
    return bmih;
}

inline BITMAPINFO2 Row24Info(LONG cx)
{
    BITMAPINFO2 bmi{};
    bmi.hdr = Bitmap24Header(cx, 1);
    bmi.hdr.cbFix = 40;
    return bmi;
}

HDC DevOpenDC(HAB hab, LONG lType, PCSZ pszToken, LONG lCount, PVOID pdopData, HDC hdcComp);
HDC DevCloseDC(HDC hdc);
HPS GpiCreatePS(HAB hab, HDC hdc, const SIZEL* psizlSize, ULONG flOptions);
BOOL GpiDestroyPS(HPS hps);

// Only 24-bit, single-plane bitmaps exist. A new bitmap is black.
HBITMAP GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER2* pbmpNew, ULONG flOptions, const BYTE* pbInitData,
                        const BITMAPINFO2* pbmiInfoTable);
// Returns the bitmap that was selected before (NULLHANDLE if none), or
// HBM_ERROR when the handles are not valid or the bitmap is selected elsewhere.
HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm);
BOOL GpiDeleteBitmap(HBITMAP hbm);

// Row transfers between a caller's buffer and the bitmap selected into the
// presentation space. The buffer's layout is described by pbmi (width cx,
// 24 bits); rows are copied as far as both the buffer's width and the
// bitmap's width go, and rows outside the bitmap are left out. The result is
// the number of rows copied, GPI_ALTERROR for bad arguments.
LONG GpiQueryBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer, const BITMAPINFO2* pbmi);
LONG GpiSetBitmapBits(HPS hps, LONG lScanStart, LONG lScans, const BYTE* pbBuffer, const BITMAPINFO2* pbmi);

// Line drawing on a presentation space. With FM_INVERT every pixel a line
// covers is inverted, so drawing the same lines twice restores them. Each
// segment covers its start point and not its end point, so a closed
// outline inverts every pixel of it exactly once.
constexpr LONG FM_DEFAULT = 0;
constexpr LONG FM_OVERPAINT = 2;
constexpr LONG FM_INVERT = 6;
BOOL GpiSetMix(HPS hps, LONG lMixMode);
BOOL GpiMove(HPS hps, const POINTL* pptl);
LONG GpiPolyLine(HPS hps, LONG lCount, const POINTL* aptlPoints);

// Block operations. With lCount 3 the points are target lower-left, target
// upper-right (exclusive) and source lower-left; source and target may be the
// same presentation space and may overlap. With lCount 2 (ROP_ZERO, ROP_ONE)
// only the target rectangle is given. With lCount 4 (ROP_SRCCOPY) the last
// two points are the source's lower-left and upper-right (exclusive)
// corners and the source is stretched onto the target, each target pixel
// taking the source pixel its centre falls on.
LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, const POINTL* aptlPoints, LONG lRop, ULONG flOptions);
