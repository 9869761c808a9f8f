// Menus: templates as constant tables, menu windows with items, attributes,
// default items and the conditional cascade.
#pragma once

#include "pmwin.h"

constexpr USHORT MIS_TEXT = 0x0001;
constexpr USHORT MIS_SUBMENU = 0x0010;
constexpr USHORT MIS_SEPARATOR = 0x0004;
constexpr USHORT MIA_DISABLED = 0x4000;
constexpr USHORT MIA_CHECKED = 0x2000;
constexpr ULONG MS_CONDITIONALCASCADE = 0x00000040;
constexpr USHORT MIT_NONE = 0xFFFF;

constexpr ULONG MM_INSERTITEM = 0x0180;
constexpr ULONG MM_QUERYITEM = 0x0182;
constexpr ULONG MM_SETITEMATTR = 0x0192;
constexpr ULONG MM_QUERYITEMATTR = 0x0193;
constexpr ULONG MM_QUERYITEMTEXT = 0x018B;
constexpr ULONG MM_QUERYITEMCOUNT = 0x0184;
constexpr ULONG MM_ITEMIDFROMPOSITION = 0x0190;
constexpr ULONG MM_SETDEFAULTITEMID = 0x0431;
constexpr ULONG MM_QUERYDEFAULTITEMID = 0x0432;

struct MENUITEM {
    SHORT iPosition;
    USHORT afStyle;
    USHORT afAttribute;
    USHORT id;
    HWND hwndSubMenu;
    ULONG hItem;
};
typedef MENUITEM* PMENUITEM;

// One item of a menu template; a submenu points at its own items.
struct MENUTEMPLATEITEM {
    USHORT afStyle;
    USHORT afAttribute;
    USHORT id;
    const char* pszText;
    const MENUTEMPLATEITEM* pSubItems;
    USHORT cSubItems;
};

struct MENUTEMPLATE {
    USHORT codepage;
    const MENUTEMPLATEITEM* pItems;
    USHORT cItems;
};

// WinPopupMenu options.
constexpr ULONG PU_POSITIONONITEM = 0x0001;
constexpr ULONG PU_HCONSTRAIN = 0x0002;
constexpr ULONG PU_VCONSTRAIN = 0x0004;
constexpr ULONG PU_MOUSEBUTTON1 = 0x0040;
constexpr ULONG PU_MOUSEBUTTON2 = 0x0080;
constexpr ULONG PU_KEYBOARD = 0x0200;
constexpr ULONG PU_SELECTITEM = 0x0010;

// WM_COMMAND's source, in the low half of mp2.
constexpr USHORT CMDSRC_MENU = 2;
constexpr USHORT CMDSRC_ACCELERATOR = 3;

// Shows a menu at (x, y) of hwndParent and returns at once; the item the
// user chooses arrives later at hwndOwner as a posted WM_COMMAND.
BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem, ULONG fs);

// Loads the RT_MENU resource idMenu as a new, invisible menu window.
HWND WinLoadMenu(HWND hwndFrame, ULONG hmod, ULONG idMenu);
