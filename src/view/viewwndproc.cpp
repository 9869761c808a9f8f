// The view's client window procedure: one switch on the message number.
#include <cstdlib>

#include "commands.h"
#include "deepmemory.h"
#include "dragpan.h"
#include "export.h"
#include "files.h"
#include "history.h"
#include "infooverlay.h"
#include "keys.h"
#include "lifecycle.h"
#include "panpace.h"
#include "selection.h"
#include "shortcuts.h"
#include "popupmenu.h"
#include "postworker.h"
#include "title.h"
#include "menu_ids.h"
#include "view.h"
#include "wheel.h"

void RegisterViewResources()
{
    WinRegisterResource(RT_MENU, IDM_POPUP, &PopupMenuTemplate, sizeof PopupMenuTemplate);
}

// The view's state is read from the window's pointer anew for each message, and handlers that
// return nothing are answered with null.
MRESULT ViewWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Creation comes before the lookup below because the view's data arrives in mp1 here, not
    // through the window's pointer.
    if (msg == WM_CREATE)
        return OnCreate(hwnd, static_cast<ViewData*>(mp1));
    auto* pvd = static_cast<ViewData*>(WinQueryWindowPtr(hwnd, QWL_USER));
    // Messages already posted can still arrive once the pointer is null. Two of them carry heap
    // memory that no handler will now take over, so it is released here by the means that fits
    // each: free for the path, delete for the reference.
    if (!pvd) {
        if (msg == UM_SAVE_DONE)
            std::free(mp2);  // the path of a picture saved as the view closed
        // Deleting the carried reference gives up this one share only; the place itself lives on
        // while another holder, such as the history, has it.
        if (msg == UM_DEEP_PLACE)
            delete static_cast<DeepPlaceRef*>(mp1);  // the worker's place as the view closed
        return WinDefWindowProc(hwnd, msg, mp1, mp2);  // the view is gone
    }

    switch (msg) {
    case UM_WORKER_READY:
        OnWorkerReady(pvd);
        return nullptr;
    case UM_CALC_STARTED:
        OnCalcStarted(pvd);
        OnCalcRunning(hwnd, pvd, true);
        KeepSavedNote(pvd, false);
        return nullptr;
    case UM_CALC_DONE:
        OnCalcDone(pvd);
        KeepSavedNote(pvd, true);
        OnCalcRunning(hwnd, pvd, false);
        return nullptr;
    case UM_CALC_PROGRESS:
        OnCalcProgress(hwnd, pvd, LONGFROMMP(mp1));
        return nullptr;
    case UM_REFERENCE_PROGRESS:
        OnReferenceProgress(hwnd, pvd, LONGFROMMP(mp1));
        return nullptr;
    case UM_INFO_EXPIRED:
        OnInfoExpired(hwnd, pvd, LONGFROMMP(mp1));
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
        // The close gets no default processing; UM_WORKER_GONE is the later message whose handler
        // also receives the window.
        OnClose(pvd);
        return nullptr;
    case UM_WORKER_GONE:
        OnWorkerGone(hwnd, pvd);
        return nullptr;
    case WM_BEGINSELECT:
        // With Shift held the same gesture pans instead of selecting. The last argument names the
        // message that ends the drag, WM_ENDSELECT here and WM_BUTTON3UP for the third button.
        if (SHORT2FROMMP(mp2) & KC_SHIFT)
            return OnDragBegin(hwnd, pvd, mp1, WM_ENDSELECT);
        return OnBeginSelect(hwnd, pvd, mp1, mp2);
    case WM_MOUSEMOVE:
        // Only a tracking pan takes the pointer's moves; in any other drag state they go to the
        // selection's handler.
        if (pvd->fDragPan == DRAG_TRACKING)
            return OnDragMove(hwnd, pvd, mp1);
        return OnMouseMove(hwnd, pvd, mp1, mp2);
    case WM_ENDSELECT:
        // A pan and a selection can both end with this message, so the pan is asked first and the
        // selection sees it only if the pan did not take it.
        if (OnDragEnd(hwnd, pvd, msg, mp1))
            return nullptr;
        return OnEndSelect(hwnd, pvd, mp1);
    case WM_BUTTON3DOWN:
        return OnDragBegin(hwnd, pvd, mp1, WM_BUTTON3UP);
    case WM_BUTTON3UP:
        // The result is not needed: no selection ends with the third button.
        OnDragEnd(hwnd, pvd, msg, mp1);
        return nullptr;
    case UM_PAN_DONE:
        OnPanDone(hwnd, pvd);
        return nullptr;
    case UM_DEEP_PLACE:
        OnDeepPlace(pvd, mp1, mp2);
        // A load's end names its picture itself.
        if (!(ULONGFROMMP(mp2) & PLACE_OF_LOAD))
            SetViewTitle(pvd, pvd->fCalculating ? TITLE_CALCULATING : TITLE_IDLE);
        return nullptr;
    case WM_MOUSEWHEEL:
        return OnMouseWheel(hwnd, pvd, mp1, mp2);
    case WM_TIMER:
        switch (ULONGFROMMP(mp1)) {
        // When 250 ms pass without a further notch, the run gets its single request: three quick
        // notches in shrink the region to an eighth and are computed once.
        case TID_WHEEL:
            OnWheelTimer(hwnd, pvd);
            break;
        case TID_PAN:
            OnPanTimer(hwnd, pvd);
            break;
        case TID_SAVED_NOTE:
            OnSavedNoteTimer(hwnd, pvd);
            break;
        case TID_SAVED_NAME:
            OnSavedNameTimer(hwnd, pvd);
            break;
        default:
            break;
        }
        return nullptr;
    case WM_CONTEXTMENU:
        OnContextMenu(hwnd, pvd, mp1);
        return nullptr;
    case WM_COMMAND:
        OnCommandKeepingHistory(hwnd, pvd, SHORT1FROMMP(mp1));
        return nullptr;
    case WM_CHAR: {
        // The region a run of wheel notches set reaches the worker before
        // any key's request (a pan starts from the worker's region).
        if (pvd->fWheelPending)
            FlushWheel(hwnd, pvd);
        // Shortcuts come before OnChar, and a key they take goes no further. Releases and the
        // arrow keys' pan fall through to it.
        if (OnShortcutKey(hwnd, pvd, mp1, mp2))
            return MRFROMLONG(TRUE);
        // A key the view does not use gets the default processing, which
        // opens the context menu from the keyboard.
        const MRESULT mr = OnChar(pvd, mp1, mp2);
        // A zero result from OnChar marks a key it did not use.
        return LONGFROMMR(mr) ? mr : WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_XBUTTONDOWN:
        OnExtraButton(hwnd, pvd, SHORT1FROMMP(mp2));
        return MRFROMLONG(TRUE);
    case WM_SETFOCUS:
        OnSetFocus(pvd, SHORT1FROMMP(mp2));
        // The default processing still runs after the view's own handling of the focus change.
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case UM_SAVE_STARTED:
        OnSaveStarted(pvd);
        return nullptr;
    case UM_SAVE_DONE:
        OnSaveDone(hwnd, pvd, LONGFROMMP(mp1), static_cast<char*>(mp2));
        return nullptr;
    case UM_SAVED_NOTE_GONE:
        OnSavedNoteGone(pvd, LONGFROMMP(mp1));
        return nullptr;
    case UM_LOAD_STARTED:
        // Wheel notches or a drag begun before the load belong to the region it is about to
        // replace.
        DropMouseNavigation(hwnd, pvd);
        OnLoadStarted(hwnd, pvd);
        return nullptr;
    case UM_LOAD_REASON:
        // The reason is only stored here, as UM_LOAD_DONE already uses both its parameters for the
        // result and the path.
        pvd->errLoadReason = LONGFROMMP(mp1);
        return nullptr;
    case UM_DEEP_NO_MEMORY:
        OnDeepNoMemory(hwnd, pvd, LONGFROMMP(mp1));
        return nullptr;
    case UM_LOAD_DONE:
        // Done a second time because the wheel can start a new run between the load's start and
        // its end.
        DropMouseNavigation(hwnd, pvd);
        OnLoadDoneHistory(pvd, LONGFROMMP(mp1));
        OnLoadDone(hwnd, pvd, LONGFROMMP(mp1), static_cast<char*>(mp2));
        return nullptr;
    case UM_EXPORT_PROGRESS:
        OnExportProgress(pvd, LONGFROMMP(mp1));
        return nullptr;
    case UM_EXPORT_DONE:
        OnExportDone(hwnd, pvd, LONGFROMMP(mp1), mp2);
        return nullptr;
    case UM_OPEN_FILE:
        // Noted before the request is handled, as for a dropped file below.
        NoteLoadAsked(pvd);
        OnOpenFile(pvd, mp1);
        return nullptr;
    case DM_DRAGOVER:
        return OnDragOver(mp1);
    case DM_DROP:
        NoteLoadAsked(pvd);
        return OnDrop(hwnd, pvd, mp1, mp2);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}
