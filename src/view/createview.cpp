#include "createview.h"

#include "view/view.h"

BOOL CreateView(ViewData* pvd, LONG cxFrame, LONG cyFrame)
{
    FRAMECDATA fcd{sizeof(FRAMECDATA), FRAME_FLAGS, 0, static_cast<USHORT>(ID_MAINFRAME)};
    pvd->hwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Zentolo", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP,
                                     ID_MAINFRAME, &fcd, nullptr);
    if (pvd->hwndFrame == NULLHANDLE)
        return FALSE;
    const HWND hwndFrame = pvd->hwndFrame;
    const HWND hwndClient = WinCreateWindow(hwndFrame, VIEW_CLASS, nullptr, 0, 0, 0, 0, 0, hwndFrame, HWND_TOP,
                                            FID_CLIENT, pvd, nullptr);
    if (hwndClient == NULLHANDLE) {
        WinDestroyWindow(hwndFrame);
        return FALSE;
    }
    // The client's WM_CREATE has put its handle into calc.hwndClient before
    // the worker started; writing it again here would race with the worker.
    WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, cxFrame, cyFrame, SWP_SIZE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE);
    cOpenViews += 1;
    return TRUE;
}
