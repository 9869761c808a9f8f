// The arrow keys pan the view: a key going down starts a pan on the
// worker, the key coming up stops it; repeats post nothing. While the key
// is held the window's timer paces the pan's steps.
#include "keys.h"

#include "panpace.h"
#include "postworker.h"

namespace {

ULONG PanRequest(USHORT usvk)
{
    switch (usvk) {
    case VK_LEFT:
        return UM_SCROLL_LEFT;
    case VK_UP:
        return UM_SCROLL_UP;
    case VK_RIGHT:
        return UM_SCROLL_RIGHT;
    case VK_DOWN:
        return UM_SCROLL_DOWN;
    default:
        return 0;
    }
}

}  // namespace

MRESULT OnChar(ViewData* pvd, MPARAM mp1, MPARAM mp2)
{
    const USHORT fsflags = SHORT1FROMMP(mp1);
    const ULONG request = PanRequest(SHORT2FROMMP(mp2));
    if (request == 0)
        return MRFROMLONG(FALSE);
    if (fsflags & KC_KEYUP) {
        EndPacedPan(pvd->calc.hwndClient, pvd);
        PostToWorker(pvd, UM_SCROLL_STOP);
        pvd->fPanning = FALSE;
    } else if (!(fsflags & KC_PREVDOWN)) {
        PostToWorker(pvd, request);
        pvd->fPanning = TRUE;
        BeginPacedPan(pvd->calc.hwndClient, pvd);
    }
    return MRFROMLONG(FALSE);
}

void OnSetFocus(ViewData* pvd, BOOL fFocus)
{
    // A key's release goes where the keyboard is: once a menu, a box, a
    // dialog or another window has it, the key-up that would end the pan
    // may never come here.
    if (fFocus || !pvd->fPanning)
        return;
    EndPacedPan(pvd->calc.hwndClient, pvd);
    PostToWorker(pvd, UM_SCROLL_STOP);
    pvd->fPanning = FALSE;
}
