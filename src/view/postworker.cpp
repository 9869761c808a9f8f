#include "postworker.h"

BOOL PostToWorker(const ViewData* pvd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinPostQueueMsg(SharedLoad(pvd->calc.hmqWorker), msg, mp1, mp2);
}
