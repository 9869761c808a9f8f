// The nested message loop of a modal box or dialog: the workers'
// notifications keep being handled while it is open.
#include "internal.h"

#include "../pmwin.h"

namespace core {

bool RunModalLoop(const std::function<bool()>& fDone)
{
    while (!fDone()) {
        QMSG qmsg;
        if (!WinGetMsg(0, &qmsg, NULLHANDLE, 0, 0))
            return true;  // WM_QUIT: handed on to the outer loop by EndModal
        WinDispatchMsg(0, &qmsg);
    }
    return false;
}

void EndModal(HWND hwndFocus, bool fQuit)
{
    // The keyboard goes back where it was, unless something took it meanwhile.
    if (WinQueryFocus(HWND_DESKTOP) == NULLHANDLE && WinIsWindow(0, hwndFocus))
        WinSetFocus(HWND_DESKTOP, hwndFocus);
    if (fQuit)
        WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
}

}  // namespace core
