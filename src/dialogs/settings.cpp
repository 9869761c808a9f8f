// The Settings dialog and the command around it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/deepmemory.h"
#include "viewdata/profile.h"
#include "dialog.h"
#include "dialogs.h"

namespace {

MRESULT Send(HWND hwndDlg, USHORT id, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinSendDlgItemMsg(hwndDlg, id, msg, mp1, mp2);
}

void SetTick(HWND hwndDlg, USHORT id, USHORT tick, USHORT length, const char* pszLabel)
{
    Send(hwndDlg, id, SLM_SETTICKSIZE, MPFROM2SHORT(tick, length), nullptr);
    if (pszLabel)
        Send(hwndDlg, id, SLM_SETSCALETEXT, MPFROMSHORT(static_cast<SHORT>(tick)), MPFROMP(pszLabel));
}

void SetCheck(HWND hwndDlg, USHORT id, bool fChecked)
{
    Send(hwndDlg, id, BM_SETCHECK, MPFROMSHORT(fChecked ? 1 : 0), nullptr);
}

bool QueryCheck(HWND hwndDlg, USHORT id)
{
    return SHORT1FROMMR(Send(hwndDlg, id, BM_QUERYCHECK, nullptr, nullptr)) != 0;
}

// SMA_INCREMENTVALUE asks for the arm's place in increments, counted from 0, and not in pixels.
// The conversions between positions and settings rest on that.
LONG ArmPosition(HWND hwndDlg, USHORT id)
{
    return SHORT1FROMMR(Send(hwndDlg, id, SLM_QUERYSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE),
                             nullptr));
}

LONG FieldLimit(HWND hwndDlg)
{
    char text[32];
    WinQueryDlgItemText(hwndDlg, IDC_LIMIT, sizeof text, text);
    return TypedLimit(text);
}

void SetFieldLimit(HWND hwndDlg, LONG maxIter)
{
    WinSetDlgItemText(hwndDlg, IDC_LIMIT, std::to_string(maxIter).c_str());
}

// The slider and the field agree: the arm stands at the position of the
// field's limit (at its end for one above its range). Whichever the user
// moved, the other follows, and only where they disagree, so that a typed
// limit between two positions stays as typed.
void OnSliderMoved(HWND hwndDlg, LONG position)
{
    const LONG typed = FieldLimit(hwndDlg);
    if (typed == 0 || SliderPositionOfLimit(typed) != position)
        SetFieldLimit(hwndDlg, LimitOfSliderPosition(position));
}

void OnLimitTyped(HWND hwndDlg)
{
    const LONG typed = FieldLimit(hwndDlg);
    if (typed != 0 && SliderPositionOfLimit(typed) != ArmPosition(hwndDlg, IDC_MAXITER))
        Send(hwndDlg, IDC_MAXITER, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE),
             MPFROMLONG(SliderPositionOfLimit(typed)));
}

// Refuses with a message box, and gives the field back selected.
void RefuseLimit(HWND hwndDlg, const std::string& why)
{
    WinMessageBox(HWND_DESKTOP, hwndDlg, why.c_str(), "Settings", 0, MB_OK | MB_ERROR | MB_MOVEABLE);
    const HWND hwndField = WinWindowFromID(hwndDlg, IDC_LIMIT);
    char text[32];
    const LONG cch = WinQueryWindowText(hwndField, sizeof text, text);
    Send(hwndDlg, IDC_LIMIT, EM_SETSEL, MPFROM2SHORT(0, static_cast<USHORT>(cch)), nullptr);
    WinSetFocus(HWND_DESKTOP, hwndField);
}

// Whether the field holds a limit the view can take; a new one must fit the
// machine's memory at the view's depth (the limit it has needs no check:
// OK without a change is never refused).
bool LimitIsTaken(HWND hwndDlg, const ViewData* pvd)
{
    const LONG typed = FieldLimit(hwndDlg);
    if (typed == 0) {
        RefuseLimit(hwndDlg, "The limit must be a whole number from " + std::to_string(MIN_TYPED_LIMIT) + " to " +
                                 std::to_string(MAX_TYPED_LIMIT) + ".");
        return false;
    }
    if (typed == SharedLoad(pvd->calc.maxIter))
        return true;
    const std::string why = LimitMemoryRefusal(pvd, typed, QueryMachineMemory());
    if (!why.empty()) {
        RefuseLimit(hwndDlg, why);
        return false;
    }
    return true;
}

void InitDialog(HWND hwndDlg, ViewData* pvd)
{
    WinSetWindowPtr(hwndDlg, QWL_USER, pvd);
    const CalcParams& calc = pvd->calc;
    Send(hwndDlg, IDC_MAXITER, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE),
         MPFROMLONG(SliderPositionOfLimit(SharedLoad(calc.maxIter))));
    Send(hwndDlg, IDC_LIMIT, EM_SETTEXTLIMIT, MPFROMSHORT(10), nullptr);
    SetFieldLimit(hwndDlg, FieldLimitOfRecord(SharedLoad(calc.maxIter)));
    Send(hwndDlg, IDC_MAXITER, SLM_SETTICKSIZE, MPFROM2SHORT(SMA_SETALLTICKS, 4), nullptr);
    for (double d = 10; d <= 100000; d *= 10) {
        char label[16];
        std::snprintf(label, sizeof label, "%g", d);
        SetTick(hwndDlg, IDC_MAXITER, static_cast<USHORT>((std::log10(d) - 1) * 10), 8, label);
    }
    Send(hwndDlg, IDC_COLORCHANGE, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE),
         MPFROMLONG(SliderPositionOfColourChange(SharedLoad(calc.colorChange))));
    Send(hwndDlg, IDC_COLORCHANGE, SLM_SETTICKSIZE, MPFROM2SHORT(SMA_SETALLTICKS, 4), nullptr);
    SetTick(hwndDlg, IDC_COLORCHANGE, 0, 8, "1");
    for (USHORT t = 4; t <= 19; t += 5) {
        char label[16];
        std::snprintf(label, sizeof label, "%d", t + 1);
        SetTick(hwndDlg, IDC_COLORCHANGE, t, 8, label);
    }
    SetCheck(hwndDlg, IDC_PROPORTIONAL, pvd->fProportional);
    SetCheck(hwndDlg, IDC_IDLEPRIO, pvd->fIdlePriority);
    const LONG mode = SharedLoad(calc.colorMode);
    SetCheck(hwndDlg, IDC_BW, !(mode & 2));
    SetCheck(hwndDlg, IDC_LINEAR, !(mode & 1));
    SetCheck(hwndDlg, IDC_SMOOTH, (mode & COLOR_SMOOTH) != 0);
    Send(hwndDlg, IDC_SEED, SPBM_SETLIMITS, MPFROMLONG(999999999), MPFROMLONG(0));
    Send(hwndDlg, IDC_SEED, SPBM_SETCURRENTVALUE, MPFROMLONG(SharedLoad(calc.seed)), nullptr);
}

void ReadBack(HWND hwndDlg)
{
    auto* pvd = static_cast<ViewData*>(WinQueryWindowPtr(hwndDlg, QWL_USER));
    CalcParams& calc = pvd->calc;
    pvd->fProportional = QueryCheck(hwndDlg, IDC_PROPORTIONAL) ? 1 : 0;
    pvd->fIdlePriority = QueryCheck(hwndDlg, IDC_IDLEPRIO) ? 1 : 0;
    // The check boxes stand for the mode's three low bits; any other bit (a
    // profile or a file may carry one) is kept as it was.
    const LONG modeBits = (QueryCheck(hwndDlg, IDC_BW) ? 0 : 2) + (QueryCheck(hwndDlg, IDC_LINEAR) ? 0 : 1) +
                          (QueryCheck(hwndDlg, IDC_SMOOTH) ? COLOR_SMOOTH : 0);
    SharedStore(calc.colorMode, LONG{(SharedLoad(calc.colorMode) & ~LONG{7}) | modeBits});
    SharedStore(calc.colorChange, ArmPosition(hwndDlg, IDC_COLORCHANGE) + 1);
    LONG seed = 0;
    Send(hwndDlg, IDC_SEED, SPBM_QUERYVALUE, &seed, MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
    SharedStore(calc.seed, seed);
    SharedStore(calc.maxIter, FieldLimit(hwndDlg));
}

}  // namespace

LONG SliderPositionOfLimit(LONG maxIter)
{
    // A limit the slider cannot show (a file can carry any) shows the
    // nearest position; OK then writes that position's limit back.
    if (maxIter <= 10)
        return 0;
    // Adding 0.5 before the floor rounds to the nearest position: 300 gives 14.77 and so position
    // 15, which LimitOfSliderPosition turns into 316. The early return above also keeps zero and
    // negative limits away from the logarithm.
    const double p = std::floor((std::log10(static_cast<double>(maxIter)) - 1) * 10 + 0.5);
    // 40 is the slider's last position, a limit of 100000; 1000000 would come to 50.
    return static_cast<LONG>(std::fmin(p, 40));
}

LONG SliderPositionOfColourChange(LONG colorChange)
{
    // A rate outside 1 to 20 (from a profile or a file) shows the nearest
    // end; OK then writes that end back.
    return std::clamp<LONG>(colorChange, 1, 20) - 1;
}

// Position p stands for 10^(p/10 + 1), rounded to a whole number: 0 gives 10, 1 gives 13 (from
// 12.59), 40 gives 100000. Rounding also keeps a power that comes out just below a whole number
// from losing one in the cast.
LONG LimitOfSliderPosition(LONG position)
{
    return static_cast<LONG>(std::floor(std::pow(10.0, position / 10.0 + 1) + 0.5));
}

MRESULT SettingsDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        InitDialog(hwndDlg, static_cast<ViewData*>(mp2));
        return nullptr;
    case WM_CONTROL:
        if (SHORT1FROMMP(mp1) == IDC_MAXITER && SHORT2FROMMP(mp1) == SLN_CHANGE)
            OnSliderMoved(hwndDlg, ArmPosition(hwndDlg, IDC_MAXITER));
        else if (SHORT1FROMMP(mp1) == IDC_LIMIT && SHORT2FROMMP(mp1) == EN_CHANGE)
            OnLimitTyped(hwndDlg);
        return nullptr;
    case WM_COMMAND: {
        const USHORT id = SHORT1FROMMP(mp1);
        if (id == IDB_OK || id == IDB_SAVE) {
            if (!LimitIsTaken(hwndDlg, static_cast<const ViewData*>(WinQueryWindowPtr(hwndDlg, QWL_USER))))
                return nullptr;  // the dialog stays, the field selected
            ReadBack(hwndDlg);
        }
        WinDismissDlg(hwndDlg, id);
        return nullptr;
    }
    default:
        return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
    }
}

// Runs the dialog, then tells the worker what changed by comparing the view with the values taken
// beforehand. The comparison does not depend on the button: after Cancel the dialog itself has
// changed nothing.
void SettingsCommand(HWND hwndClient, ViewData* pvd)
{
    // The fields the dialog may change, before it runs.
    const LONG maxIter = SharedLoad(pvd->calc.maxIter), seed = SharedLoad(pvd->calc.seed),
               colorChange = SharedLoad(pvd->calc.colorChange), colorMode = SharedLoad(pvd->calc.colorMode);
    const BOOL fIdlePriority = pvd->fIdlePriority;
    // The dialog runs its own message loop, so the client window goes on handling messages, its
    // closing among them. The old pvd must not be used after this call.
    const ULONG result = WinDlgBox(HWND_DESKTOP, hwndClient, SettingsDlgProc, NULLHANDLE, IDD_SETTINGS, pvd);
    // The view may have gone while the dialog was open.
    pvd = static_cast<ViewData*>(WinQueryWindowPtr(hwndClient, QWL_USER));
    if (!pvd)
        return;
    if (result == IDB_SAVE) {
        // ReadBack has already run, so the new settings are in the view. If the write fails they
        // stay in force, and the worker is still told of them below.
        const std::string why = WriteSettingsProfile(pvd, hwndClient);
        if (!why.empty()) {
            const std::string text = "Couldn't save the settings.\n" + why;
            WinMessageBox(HWND_DESKTOP, hwndClient, text.c_str(), nullptr, 0, MB_OK | MB_ERROR | MB_MOVEABLE);
            pvd = static_cast<ViewData*>(WinQueryWindowPtr(hwndClient, QWL_USER));  // gone if closed meanwhile
            if (!pvd)
                return;
        }
    }
    const HMQ hmq = SharedLoad(pvd->calc.hmqWorker);
    // The message carries no value; the new limit is already in the view's calc when it is posted.
    if (SharedLoad(pvd->calc.maxIter) != maxIter)
        WinPostQueueMsg(hmq, UM_SET_LIMIT, nullptr, nullptr);
    // One message covers all three, so changing the seed, the rate and the mode together asks for
    // one new palette.
    if (SharedLoad(pvd->calc.seed) != seed || SharedLoad(pvd->calc.colorChange) != colorChange ||
        SharedLoad(pvd->calc.colorMode) != colorMode)
        WinPostQueueMsg(hmq, UM_MAKE_PALETTE, nullptr, nullptr);
    // Set from here for the worker's thread alone, by its id: idle class with a delta of 10, or
    // regular class with 0.
    if (pvd->fIdlePriority != fIdlePriority)
        DosSetPriority(PRTYS_THREAD, pvd->fIdlePriority ? PRTYC_IDLETIME : PRTYC_REGULAR, pvd->fIdlePriority ? 10 : 0,
                       pvd->tidWorker);
}
