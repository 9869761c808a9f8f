// Basic types of the window-services layer: integers, handles, message
// parameters and the small geometric records that every part of the
// program passes around.
#pragma once

#include <cstdint>

typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint8_t BYTE;
typedef char CHAR;
typedef int32_t BOOL;
typedef ULONG APIRET;
typedef ULONG TID;

typedef LONG* PLONG;
typedef ULONG* PULONG;
typedef BYTE* PBYTE;
typedef CHAR* PSZ;
typedef const CHAR* PCSZ;
typedef void* PVOID;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Handles are indexes into the layer's tables, never pointers, so that a
// stale handle is refused instead of touching freed memory.
typedef ULONG LHANDLE;
typedef LHANDLE HAB;
typedef LHANDLE HMQ;
typedef LHANDLE HWND;
typedef LHANDLE HPS;
typedef LHANDLE HDC;
typedef LHANDLE HBITMAP;
typedef LHANDLE HPOINTER;
typedef LHANDLE HFILE;
typedef LHANDLE HPROF;
typedef LHANDLE HINI;

constexpr LHANDLE NULLHANDLE = 0;

// Message parameters are pointer-wide, so a heap pointer can travel in one.
typedef void* MPARAM;
typedef void* MRESULT;

typedef MRESULT (*PFNWP)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

inline MPARAM MPFROMLONG(LONG l) { return reinterpret_cast<MPARAM>(static_cast<intptr_t>(l)); }
inline MPARAM MPFROMULONG(ULONG ul) { return reinterpret_cast<MPARAM>(static_cast<uintptr_t>(ul)); }
inline MPARAM MPFROMSHORT(SHORT s) { return MPFROMLONG(s); }
inline MPARAM MPFROMP(const void* p) { return const_cast<void*>(p); }
inline MPARAM MPFROMHWND(HWND hwnd) { return MPFROMULONG(hwnd); }
inline MPARAM MPFROM2SHORT(USHORT s1, USHORT s2)
{
    return MPFROMULONG(static_cast<ULONG>(s1) | (static_cast<ULONG>(s2) << 16));
}
inline ULONG ULONGFROMMP(MPARAM mp) { return static_cast<ULONG>(reinterpret_cast<uintptr_t>(mp)); }
inline LONG LONGFROMMP(MPARAM mp) { return static_cast<LONG>(ULONGFROMMP(mp)); }
inline USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(ULONGFROMMP(mp) & 0xFFFF); }
inline USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>(ULONGFROMMP(mp) >> 16); }
inline void* PVOIDFROMMP(MPARAM mp) { return mp; }
inline HWND HWNDFROMMP(MPARAM mp) { return ULONGFROMMP(mp); }

inline MRESULT MRFROMLONG(LONG l) { return MPFROMLONG(l); }
inline MRESULT MRFROMSHORT(SHORT s) { return MPFROMLONG(s); }
inline MRESULT MRFROM2SHORT(USHORT s1, USHORT s2) { return MPFROM2SHORT(s1, s2); }
inline MRESULT MRFROMP(const void* p) { return MPFROMP(p); }
inline LONG LONGFROMMR(MRESULT mr) { return LONGFROMMP(mr); }
inline USHORT SHORT1FROMMR(MRESULT mr) { return SHORT1FROMMP(mr); }
inline USHORT SHORT2FROMMR(MRESULT mr) { return SHORT2FROMMP(mr); }

struct POINTL {
    LONG x;
    LONG y;
};
typedef POINTL* PPOINTL;

// Rectangles: left and bottom inclusive, right and top exclusive.
struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
};
typedef RECTL* PRECTL;

struct SIZEL {
    LONG cx;
    LONG cy;
};
typedef SIZEL* PSIZEL;

struct QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
    ULONG reserved;
};
typedef QMSG* PQMSG;
