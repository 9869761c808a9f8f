// The view's client window procedure: one switch on the message number.
#include "commands.h"
#include "files.h"
#include "keys.h"
#include "lifecycle.h"
#include "selection.h"
#include "popupmenu.h"
#include "menu_ids.h"
#include "view.h"

void RegisterViewResources()
{
    WinRegisterResource(RT_MENU, IDM_POPUP, &PopupMenuTemplate, sizeof PopupMenuTemplate);
}

MRESULT ViewWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE)
        return OnCreate(hwnd, static_cast<ViewData*>(mp1));
    auto* pvd = static_cast<ViewData*>(WinQueryWindowPtr(hwnd, QWL_USER));
    if (!pvd)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);  // the view is gone

    switch (msg) {
    case UM_WORKER_READY:
        OnWorkerReady(pvd);
        return nullptr;
    case UM_CALC_STARTED:
        OnCalcStarted(pvd);
        return nullptr;
    case UM_CALC_DONE:
        OnCalcDone(pvd);
        return nullptr;
    case WM_PAINT:
        OnPaint(hwnd, pvd);
        return nullptr;
    case WM_SIZE:
        OnSize(pvd, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
        return nullptr;
    case UM_IMAGE_SIZE:
        OnImageSize(pvd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
        return nullptr;
    case WM_CLOSE:
        OnClose(pvd);
        return nullptr;
    case UM_WORKER_GONE:
        OnWorkerGone(hwnd, pvd);
        return nullptr;
    case WM_BEGINSELECT:
        return OnBeginSelect(hwnd, pvd, mp1, mp2);
    case WM_MOUSEMOVE:
        return OnMouseMove(hwnd, pvd, mp1, mp2);
    case WM_ENDSELECT:
        return OnEndSelect(hwnd, pvd, mp1);
    case WM_CONTEXTMENU:
        OnContextMenu(hwnd, pvd, mp1);
        return nullptr;
    case WM_COMMAND:
        OnCommand(hwnd, pvd, SHORT1FROMMP(mp1));
        return nullptr;
    case WM_CHAR: {
        // A key the view does not use gets the default processing, which
        // opens the context menu from the keyboard.
        const MRESULT mr = OnChar(pvd, mp1, mp2);
        return LONGFROMMR(mr) ? mr : WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_SETFOCUS:
        OnSetFocus(pvd, SHORT1FROMMP(mp2));
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case UM_SAVE_STARTED:
        OnSaveStarted(pvd);
        return nullptr;
    case UM_SAVE_DONE:
        OnSaveDone(hwnd, pvd, LONGFROMMP(mp1));
        return nullptr;
    case UM_LOAD_STARTED:
        OnLoadStarted(hwnd, pvd);
        return nullptr;
    case UM_LOAD_DONE:
        OnLoadDone(hwnd, pvd, LONGFROMMP(mp1), static_cast<char*>(mp2));
        return nullptr;
    case UM_OPEN_FILE:
        OnOpenFile(pvd, mp1);
        return nullptr;
    case DM_DRAGOVER:
        return OnDragOver(mp1);
    case DM_DROP:
        return OnDrop(hwnd, pvd, mp1, mp2);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}
