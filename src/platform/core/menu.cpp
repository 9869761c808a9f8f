// Menus: a menu is a window of the class WC_MENU whose items live here.
// A submenu is a menu window of its own, the child of its menu.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "../host/driver.h"
#include "../pmmenu.h"
#include "inspect.h"
#include "internal.h"

namespace {

struct MenuItem {
    USHORT afStyle;
    USHORT afAttribute;
    USHORT id;
    std::string text;
    // NULLHANDLE for an item that opens no submenu.
    HWND hwndSubMenu;
};

struct Menu {
    std::vector<MenuItem> items;
    USHORT idDefault = MIT_NONE;
};

// One lock guards both the menus and the last popup record. The lock and the map are allocated and
// never deleted, so they stay valid for code that still runs while the process's statics are being
// destroyed.
std::mutex& g_menusLock = *new std::mutex;
auto& g_menus = *new std::unordered_map<HWND, Menu>;
PopupRecord g_lastPopup{};

// The item with this id in the menu or, with fSubmenus, in its submenus:
// its menu and index. False when there is none.
bool FindItem(HWND hwndMenu, USHORT id, bool fSubmenus, HWND* phwndOwner, size_t* pIndex)
{
    // The caller holds g_menusLock, also through the recursion below. A menu's own items are tried
    // before its submenus, so a direct item wins over a nested one with the same id.
    auto it = g_menus.find(hwndMenu);
    if (it == g_menus.end())
        return false;
    for (size_t i = 0; i < it->second.items.size(); ++i) {
        if (it->second.items[i].id == id) {
            *phwndOwner = hwndMenu;
            *pIndex = i;
            return true;
        }
    }
    if (fSubmenus)
        for (const MenuItem& item : it->second.items)
            if (item.hwndSubMenu != NULLHANDLE && FindItem(item.hwndSubMenu, id, true, phwndOwner, pIndex))
                return true;
    return false;
}

MRESULT MenuWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Held through each case that touches the items. The mutex is not recursive, so nothing called
    // under it may send a message to a menu.
    std::unique_lock lock(g_menusLock);
    HWND hwndOwner;
    size_t index;
    switch (msg) {
    case MM_QUERYITEM: {
        if (!FindItem(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0, &hwndOwner, &index))
            return MRFROMLONG(FALSE);
        // The lookup cannot insert here: FindItem found this entry under the same lock.
        const MenuItem& item = g_menus[hwndOwner].items[index];
        auto* pmi = static_cast<MENUITEM*>(mp2);
        // Without a buffer the reply still tells whether the item exists.
        if (pmi)
            *pmi = MENUITEM{static_cast<SHORT>(index), item.afStyle, item.afAttribute, item.id, item.hwndSubMenu, 0};
        return MRFROMLONG(TRUE);
    }
    case MM_SETITEMATTR: {
        if (!FindItem(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0, &hwndOwner, &index))
            return MRFROMLONG(FALSE);
        MenuItem& item = g_menus[hwndOwner].items[index];
        const USHORT mask = SHORT1FROMMP(mp2), data = SHORT2FROMMP(mp2);
        // Only the bits in the mask change: attribute 0x2001 with mask 0x2000 and data 0 becomes
        // 0x0001.
        item.afAttribute = static_cast<USHORT>((item.afAttribute & ~mask) | (data & mask));
        return MRFROMLONG(TRUE);
    }
    case MM_QUERYITEMATTR: {
        if (!FindItem(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0, &hwndOwner, &index))
            return MRFROMLONG(0);
        return MRFROMLONG(g_menus[hwndOwner].items[index].afAttribute & SHORT1FROMMP(mp2));
    }
    case MM_QUERYITEMTEXT: {
        // The second half of mp1 is the buffer size here, not the submenu flag, so only the menu's
        // own items are searched. Size 0 is refused, as the subtraction below would wrap.
        if (!FindItem(hwnd, SHORT1FROMMP(mp1), false, &hwndOwner, &index) || !mp2 || SHORT2FROMMP(mp1) == 0)
            return MRFROMLONG(0);
        const std::string& text = g_menus[hwndOwner].items[index].text;
        // One byte is kept for the terminator: "Delete" into a buffer of 5 gives "Dele" and the
        // result 4.
        const size_t n = std::min<size_t>(text.size(), SHORT2FROMMP(mp1) - 1u);
        std::memcpy(mp2, text.data(), n);
        static_cast<char*>(mp2)[n] = '\0';
        return MRFROMLONG(static_cast<LONG>(n));
    }
    case MM_QUERYITEMCOUNT:
        return MRFROMLONG(static_cast<LONG>(g_menus[hwnd].items.size()));
    case MM_ITEMIDFROMPOSITION: {
        const auto& items = g_menus[hwnd].items;
        const size_t pos = SHORT1FROMMP(mp1);
        return MRFROMLONG(pos < items.size() ? items[pos].id : MIT_NONE);
    }
    case MM_SETDEFAULTITEMID:
        g_menus[hwnd].idDefault = SHORT1FROMMP(mp1);
        return MRFROMLONG(TRUE);
    case MM_QUERYDEFAULTITEMID:
        return MRFROMLONG(g_menus[hwnd].idDefault);
    case WM_DESTROY:
        // Only this menu's entry goes; a submenu's stays until its own window gets WM_DESTROY.
        g_menus.erase(hwnd);
        return nullptr;
    default:
        // The default procedure can send WM_CONTEXTMENU back to this window, which would deadlock
        // on the lock.
        lock.unlock();
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

HWND CreateMenu(HWND hwndParent, HWND hwndOwner, const MENUTEMPLATEITEM* pItems, USHORT cItems)
{
    HWND hwndMenu = WinCreateWindow(hwndParent, WC_MENU, nullptr, 0, 0, 0, 0, 0, hwndOwner, HWND_BOTTOM, 0,
                                    nullptr, nullptr);
    if (hwndMenu == NULLHANDLE)
        return NULLHANDLE;
    // Built without the lock, because creating windows can call MenuWndProc. Submenus are thus
    // stored before the menu that holds them.
    Menu menu;
    for (USHORT i = 0; i < cItems; ++i) {
        const MENUTEMPLATEITEM& t = pItems[i];
        HWND hwndSub = NULLHANDLE;
        // An item marked as a submenu but without a template for it is kept, with no submenu
        // window.
        if ((t.afStyle & MIS_SUBMENU) && t.pSubItems)
            hwndSub = CreateMenu(hwndMenu, hwndOwner, t.pSubItems, t.cSubItems);
        menu.items.push_back(MenuItem{t.afStyle, t.afAttribute, t.id, t.pszText ? t.pszText : "", hwndSub});
    }
    std::lock_guard lock(g_menusLock);
    g_menus[hwndMenu] = std::move(menu);
    return hwndMenu;
}

}  // namespace

HWND WinLoadMenu(HWND hwndFrame, ULONG, ULONG idMenu)
{
    const auto* pTemplate = static_cast<const MENUTEMPLATE*>(WinQueryResource(RT_MENU, idMenu, nullptr));
    if (!pTemplate)
        return NULLHANDLE;
    // The class must exist before CreateMenu makes its first window.
    core::RegisterSystemClass(WC_MENU, MenuWndProc, 0);
    return CreateMenu(HWND_OBJECT, hwndFrame, pTemplate->pItems, pTemplate->cItems);
}

BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem, ULONG fs)
{
    {
        std::lock_guard lock(g_menusLock);
        // An unknown menu is refused before the record, the focus or the driver is touched.
        if (!g_menus.contains(hwndMenu))
            return FALSE;
        // The record is replaced whole, so the count is carried over. The block ends before
        // WinSetFocus, whose WM_SETFOCUS can reach MenuWndProc and take this lock again.
        const int cShown = g_lastPopup.cShown + 1;
        g_lastPopup = PopupRecord{hwndParent, hwndOwner, hwndMenu, x, y, idItem, fs, cShown};
    }
    // The menu takes the keyboard while it is shown; the host gives it back
    // when the menu closes.
    WinSetFocus(HWND_DESKTOP, hwndMenu);
    // Captured by value, since off the host thread the call runs after this function has returned.
    core::CallDriver([=](const HostDriver& d) { d.pfnPopupMenu(hwndParent, hwndOwner, hwndMenu, x, y, fs); });
    return TRUE;
}

PopupRecord NullQueryLastPopup()
{
    std::lock_guard lock(g_menusLock);
    return g_lastPopup;
}

bool HostQueryMenu(HWND hwndMenu, HostMenuInfo* pInfo)
{
    // Asked before the lock is taken, which keeps the window call outside it.
    const ULONG flStyle = WinQueryWindowULong(hwndMenu, QWL_STYLE);
    std::lock_guard lock(g_menusLock);
    auto it = g_menus.find(hwndMenu);
    if (it == g_menus.end())
        return false;
    pInfo->flStyle = flStyle;
    pInfo->idDefault = it->second.idDefault;
    // A caller may pass the same structure again; old items must not pile up.
    pInfo->items.clear();
    for (const MenuItem& item : it->second.items) {
        HostMenuItem hi{item.afStyle, item.afAttribute, item.id, {}, item.hwndSubMenu};
        // Text too long for the host's buffer is cut and still terminated; the "%s" keeps a
        // percent sign in an item's text from being read as a format.
        std::snprintf(hi.szText, sizeof hi.szText, "%s", item.text.c_str());
        pInfo->items.push_back(hi);
    }
    return true;
}
