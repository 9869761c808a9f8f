// The export options dialog: the picture's size and its sampling.
#include "dialog.h"
#include "dialogs.h"

namespace {

// The largest side an export takes (the worker's export refuses more).
constexpr LONG MAX_SIDE = 32768;
constexpr LONG MAX_SAMPLES = 4;

void SetSpin(HWND hwndDlg, USHORT id, LONG lo, LONG hi, LONG value)
{
    // SPBM_SETLIMITS takes the upper limit first. The range goes in before the value, so that the
    // value is set against this range and not the one the control had.
    WinSendDlgItemMsg(hwndDlg, id, SPBM_SETLIMITS, MPFROMLONG(hi), MPFROMLONG(lo));
    WinSendDlgItemMsg(hwndDlg, id, SPBM_SETCURRENTVALUE, MPFROMLONG(value), nullptr);
}

LONG QuerySpin(HWND hwndDlg, USHORT id)
{
    // Stays 0 if the query stores nothing; the clamp on OK then makes it 1.
    LONG value = 0;
    WinSendDlgItemMsg(hwndDlg, id, SPBM_QUERYVALUE, &value, MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
    return value;
}

LONG Clamp(LONG value, LONG lo, LONG hi)
{
    return value < lo ? lo : value > hi ? hi : value;
}

// The view's size times a factor, each side within the limit.
void SetScale(HWND hwndDlg, const ExportOptions& opt, LONG factor)
{
    // Each side is clamped on its own after the product, so a large view can lose its shape: 12000
    // by 6000 at 4x gives 32768 by 24000. A side of 0 becomes 1.
    SetSpin(hwndDlg, IDC_EXPORT_CX, 1, MAX_SIDE, Clamp(opt.cxView * factor, 1, MAX_SIDE));
    SetSpin(hwndDlg, IDC_EXPORT_CY, 1, MAX_SIDE, Clamp(opt.cyView * factor, 1, MAX_SIDE));
}

}  // namespace

MRESULT ExportOptionsDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto* pOpt = static_cast<ExportOptions*>(WinQueryWindowPtr(hwndDlg, QWL_USER));
    switch (msg) {
    case WM_INITDLG:
        pOpt = static_cast<ExportOptions*>(mp2);
        // WM_COMMAND does not carry the options, so the window keeps the pointer for it.
        WinSetWindowPtr(hwndDlg, QWL_USER, pOpt);
        SetScale(hwndDlg, *pOpt, 1);
        SetSpin(hwndDlg, IDC_EXPORT_SS, 1, MAX_SAMPLES, 1);
        return nullptr;
    case WM_COMMAND: {
        const USHORT id = SHORT1FROMMP(mp1);
        if (id == IDB_EXPORT_X1 || id == IDB_EXPORT_X2 || id == IDB_EXPORT_X4) {
            // Returns without dismissing: a factor button only refills the two size fields.
            SetScale(hwndDlg, *pOpt, id == IDB_EXPORT_X1 ? 1 : id == IDB_EXPORT_X2 ? 2 : 4);
            return nullptr;
        }
        if (id == IDB_OK) {
            // The query leaves a typed number uncorrected, hence the second clamp. Only OK writes
            // to the caller's options.
            pOpt->cx = Clamp(QuerySpin(hwndDlg, IDC_EXPORT_CX), 1, MAX_SIDE);
            pOpt->cy = Clamp(QuerySpin(hwndDlg, IDC_EXPORT_CY), 1, MAX_SIDE);
            pOpt->ss = Clamp(QuerySpin(hwndDlg, IDC_EXPORT_SS), 1, MAX_SAMPLES);
        }
        // The button's id becomes WinDlgBox's result, which ExportOptionsDialog compares with
        // IDB_OK.
        WinDismissDlg(hwndDlg, id);
        return nullptr;
    }
    default:
        return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
    }
}

BOOL ExportOptionsDialog(HWND hwndClient, ExportOptions* pOptions)
{
    return WinDlgBox(HWND_DESKTOP, hwndClient, ExportOptionsDlgProc, NULLHANDLE, IDD_EXPORT, pOptions) == IDB_OK;
}
