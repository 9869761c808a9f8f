// Modal dialogs and their controls. The dialog window runs the program's
// dialog procedure; each control is a window of a class of the layer whose
// state (arm position, check state, spin value and limits, ticks, scale
// texts, an entry field's selection) lives here, where a driver reads it
// and where tests observe it; an entry field's text is its window text.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "../host/driver.h"
#include "../pmdlg.h"
#include "../pmmenu.h"
#include "internal.h"

namespace {

// What one control holds beyond its window. pTemplate points into the dialog's resource and is set
// by WinDlgBox before the entry joins g_controls, so code that finds an entry there reads it
// unchecked. The limits start as 0 and 0, so a spin button clamps every value to 0 until
// SPBM_SETLIMITS arrives.
struct Control {
    const DLGCONTROL* pTemplate = nullptr;
    LONG value = 0;  // arm position, check state or spin value
    LONG lo = 0, hi = 0;
    std::map<int, int> tickSizes;
    std::map<int, std::string> scaleTexts;
    int allTicks = 0;
    LONG cchLimit = 0;
    LONG selFirst = 0, selLast = 0;
    // Counts EM_SETSEL messages, so a reader can tell the same range selected again from no new
    // request.
    ULONG selSerial = 0;
};

// One open dialog. WinDlgBox fills a local one and copies it into g_dialogs; from then on the copy
// in the map is the one that counts, since WinDismissDlg writes fDismissed and result there.
struct Dialog {
    const DLGTEMPLATE* pTemplate;
    HWND hwndOwner;
    bool fDismissed = false;
    ULONG result = 0;
    std::vector<HWND> controls;
};

// Guards the three maps below. It is not recursive: a thread that holds it must not send a message
// to a control, or ControlWndProc would wait for it forever. The maps and the lock are allocated
// and never freed, so they outlive static destruction at exit.
std::mutex& g_dialogsLock = *new std::mutex;
auto& g_controls = *new std::unordered_map<HWND, Control>;
auto& g_dialogs = *new std::unordered_map<HWND, Dialog>;
auto& g_dialogClasses = *new std::map<PFNWP, std::string>;

// The number of arm positions on the slider's first scale, or 0 for a control without slider data.
LONG Increments(const Control& c)
{
    return c.pTemplate->pSlider ? c.pTemplate->pSlider->usScale1Increments : 0;
}

// The control's new value or limits, shown again where its dialog is on
// the screen; outside the lock, since the driver reads them back.
MRESULT ValueChanged(HWND hwndControl, std::unique_lock<std::mutex>& lock, MRESULT mr)
{
    lock.unlock();
    const HWND hwndDlg = WinQueryWindow(hwndControl, QW_PARENT);
    core::CallDriver([hwndDlg](const HostDriver& d) { d.pfnDialogChanged(hwndDlg); });
    return mr;
}

bool IsClass(const Control& c, PCSZ pszClass)
{
    return std::strcmp(c.pTemplate->pszClass, pszClass) == 0;
}

// Tells the control's dialog of a change (WM_CONTROL); outside the lock,
// since the dialog procedure works its controls in answer.
void Notify(HWND hwndControl, USHORT id, USHORT code, MPARAM mp2)
{
    const HWND hwndDlg = WinQueryWindow(hwndControl, QW_PARENT);
    WinSendMsg(hwndDlg, WM_CONTROL, MPFROM2SHORT(id, code), mp2);
}

// The window procedure shared by all the control classes. It takes the lock first and holds it
// while it works on the entry; each path that calls the driver, the dialog or the default
// procedure releases it before that. Messages sent while WinCreateWindow still runs find no entry
// yet and get the default treatment, as does WM_DESTROY, which also drops the entry.
MRESULT ControlWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    std::unique_lock lock(g_dialogsLock);
    auto it = g_controls.find(hwnd);
    if (it == g_controls.end() || msg == WM_DESTROY) {
        if (it != g_controls.end())
            g_controls.erase(it);
        lock.unlock();
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    Control& c = it->second;
    switch (msg) {
    case BM_SETCHECK:
        c.value = SHORT1FROMMP(mp1) ? 1 : 0;
        return ValueChanged(hwnd, lock, nullptr);
    case BM_QUERYCHECK:
        return MRFROMSHORT(static_cast<SHORT>(c.value));
    case SPBM_SETLIMITS:
        c.hi = LONGFROMMP(mp1);
        c.lo = LONGFROMMP(mp2);
        // std::clamp needs its low bound no greater than its high one, hence the inner max: with
        // limits 10 to 5 the value becomes 10.
        c.value = std::clamp(c.value, c.lo, std::max(c.lo, c.hi));
        return ValueChanged(hwnd, lock, MRFROMLONG(TRUE));
    case SPBM_SETCURRENTVALUE:
        // A value beyond the limits shows the nearest one it can.
        c.value = std::clamp(LONGFROMMP(mp1), c.lo, std::max(c.lo, c.hi));
        return ValueChanged(hwnd, lock, MRFROMLONG(TRUE));
    case SPBM_QUERYVALUE:
        if (mp1)
            *static_cast<LONG*>(mp1) = c.value;
        return MRFROMLONG(TRUE);
    case SLM_SETSLIDERINFO: {
        const LONG before = c.value;
        // The id is copied here, and the new value below, because ValueChanged releases the lock
        // and the entry behind c may be gone afterwards.
        const USHORT id = c.pTemplate->id;
        if (SHORT1FROMMP(mp1) == SMA_SLIDERARMPOSITION)
            c.value = std::clamp<LONG>(LONGFROMMP(mp2), 0, std::max<LONG>(0, Increments(c) - 1));
        const LONG after = c.value;
        ValueChanged(hwnd, lock, nullptr);
        // A request that leaves the arm where it was sends no SLN_CHANGE, so a dialog procedure
        // that sets the same position again in answer does not loop.
        if (after != before)
            Notify(hwnd, id, SLN_CHANGE, MPFROMLONG(after));
        return MRFROMLONG(TRUE);
    }
    case SLM_QUERYSLIDERINFO:
        return MRFROMLONG(SHORT1FROMMP(mp1) == SMA_SLIDERARMPOSITION ? c.value : 0);
    case SLM_SETTICKSIZE:
        // A size for all ticks discards the sizes set singly before it; one set singly later is
        // kept beside it.
        if (SHORT1FROMMP(mp1) == SMA_SETALLTICKS) {
            c.allTicks = SHORT2FROMMP(mp1);
            c.tickSizes.clear();
        } else {
            c.tickSizes[SHORT1FROMMP(mp1)] = SHORT2FROMMP(mp1);
        }
        return MRFROMLONG(TRUE);
    case EM_SETSEL:
        c.selFirst = SHORT1FROMMP(mp1);
        c.selLast = SHORT2FROMMP(mp1);
        ++c.selSerial;
        return ValueChanged(hwnd, lock, MRFROMLONG(TRUE));
    case EM_QUERYSEL:
        return MRFROM2SHORT(static_cast<SHORT>(c.selFirst), static_cast<SHORT>(c.selLast));
    case EM_SETTEXTLIMIT:
        // The limit is only stored for the driver to read; text already in the field is not cut
        // here.
        c.cchLimit = SHORT1FROMMP(mp1);
        return ValueChanged(hwnd, lock, MRFROMLONG(TRUE));
    case SLM_SETSCALETEXT:
        c.scaleTexts[SHORT1FROMMP(mp1)] = mp2 ? static_cast<const char*>(mp2) : "";
        return MRFROMLONG(TRUE);
    default:
        lock.unlock();
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Gives each dialog procedure a window class of its own, registered at its first use and reused
// afterwards. Entries are never removed, so the size of the map yields a fresh name each time
// ("#dialog0", then "#dialog1") and the returned pointer stays valid.
PCSZ DialogClassFor(PFNWP pfn)
{
    std::lock_guard lock(g_dialogsLock);
    auto it = g_dialogClasses.find(pfn);
    if (it == g_dialogClasses.end()) {
        it = g_dialogClasses.emplace(pfn, "#dialog" + std::to_string(g_dialogClasses.size())).first;
        WinRegisterClass(0, it->second.c_str(), pfn, 0, 8);
    }
    return it->second.c_str();
}

}  // namespace

// Runs a dialog from its resource to its dismissal and returns the result given to WinDismissDlg.
// The order matters: the controls and the entry in g_dialogs exist before WM_INITDLG, so the
// procedure can already set controls or dismiss the dialog, and the driver shows it only after
// that, with its initial values in place.
ULONG WinDlgBox(HWND, HWND hwndOwner, PFNWP pfnDlgProc, ULONG, ULONG idDlg, PVOID pCreateParams)
{
    const auto* pTemplate = static_cast<const DLGTEMPLATE*>(WinQueryResource(RT_DIALOG, idDlg, nullptr));
    if (!pTemplate || !pfnDlgProc)
        return DID_ERROR;
    for (PCSZ cls : {WC_BUTTON, WC_STATIC, WC_SPINBUTTON, WC_SLIDER, WC_ENTRYFIELD})
        core::RegisterSystemClass(cls, ControlWndProc, 0);
    // The dialog window runs the dialog procedure; WM_INITDLG follows once
    // the controls exist.
    PCSZ cls = DialogClassFor(pfnDlgProc);
    HWND hwndDlg = WinCreateWindow(HWND_DESKTOP, cls, pTemplate->pszTitle, pTemplate->flStyle, pTemplate->x,
                                   pTemplate->y, pTemplate->cx, pTemplate->cy, hwndOwner, HWND_TOP, idDlg, nullptr,
                                   nullptr);
    Dialog dlg{pTemplate, hwndOwner, false, 0, {}};
    for (USHORT i = 0; i < pTemplate->cControls; ++i) {
        const DLGCONTROL& t = pTemplate->pControls[i];
        HWND hwndCtl = WinCreateWindow(hwndDlg, t.pszClass, t.pszText, t.flStyle, t.x, t.y, t.cx, t.cy, hwndDlg,
                                       HWND_TOP, t.id, nullptr, nullptr);
        {
            std::lock_guard lock(g_dialogsLock);
            Control c;
            c.pTemplate = &t;
            g_controls[hwndCtl] = std::move(c);
        }
        // Kept in template order, which is the order HostQueryDialog reports.
        dlg.controls.push_back(hwndCtl);
    }
    if (hwndDlg == NULLHANDLE)
        return DID_ERROR;
    {
        std::lock_guard lock(g_dialogsLock);
        g_dialogs[hwndDlg] = dlg;
    }
    // The owner takes no input while the dialog is open.
    const HWND hwndOwnerFrame = WinQueryWindow(hwndOwner, QW_PARENT);
    WinSetWindowBits(hwndOwnerFrame, QWL_STYLE, WS_DISABLED, WS_DISABLED);
    pfnDlgProc(hwndDlg, WM_INITDLG, nullptr, pCreateParams);
    // The dialog has the keyboard while it is open; then it goes back.
    const HWND hwndFocus = WinQueryFocus(HWND_DESKTOP);
    WinSetFocus(HWND_DESKTOP, hwndDlg);
    core::CallDriver([hwndDlg](const HostDriver& d) { d.pfnShowDialog(hwndDlg); });

    // Asks the map afresh each time, since the local dlg never learns of the dismissal.
    auto dismissed = [&] {
        std::lock_guard lock(g_dialogsLock);
        return g_dialogs[hwndDlg].fDismissed;
    };
    const bool fQuit = core::RunModalLoop(dismissed);
    ULONG result;
    {
        std::lock_guard lock(g_dialogsLock);
        // Fetched before the entry is erased below; operator[] would afterwards make a new one
        // with result 0.
        result = g_dialogs[hwndDlg].result;
    }
    core::CallDriver([hwndDlg](const HostDriver& d) { d.pfnDestroyDialog(hwndDlg); });
    WinDestroyWindow(hwndDlg);
    {
        std::lock_guard lock(g_dialogsLock);
        g_dialogs.erase(hwndDlg);
    }
    // The owner's frame takes input again before EndModal is handed the window that had the focus.
    WinSetWindowBits(hwndOwnerFrame, QWL_STYLE, 0, WS_DISABLED);
    core::EndModal(hwndFocus, fQuit);
    return result;
}

// Only marks the dialog; WinDlgBox destroys it once its loop has ended, so the procedure may go on
// using the window after this call. A second call before then replaces the result. FALSE for a
// window that is not an open dialog.
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult)
{
    {
        std::lock_guard lock(g_dialogsLock);
        auto it = g_dialogs.find(hwndDlg);
        if (it == g_dialogs.end())
            return FALSE;
        it->second.fDismissed = true;
        it->second.result = usResult;
    }
    // The nested loop looks at the dialog after each message it takes: give it one.
    WinPostMsg(NULLHANDLE, WM_NULL, nullptr, nullptr);
    return TRUE;
}

// Closing becomes a Cancel command, posted rather than sent, and goes no further. Nothing here
// dismisses the dialog: its procedure has to answer the command with WinDismissDlg.
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CLOSE) {
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        return nullptr;
    }
    return WinDefWindowProc(hwndDlg, msg, mp1, mp2);
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinSendMsg(WinWindowFromID(hwndDlg, idItem), msg, mp1, mp2);
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText)
{
    return WinSetWindowText(WinWindowFromID(hwndDlg, idItem), pszText);
}

LONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer)
{
    return WinQueryWindowText(WinWindowFromID(hwndDlg, idItem), cchBufferMax, pchBuffer);
}

// Looks at the window's own style bit alone. WinDlgBox disables the owner's parent, so the owner
// itself can still read as enabled while a dialog is open.
BOOL WinIsWindowEnabled(HWND hwnd)
{
    return (WinQueryWindowULong(hwnd, QWL_STYLE) & WS_DISABLED) ? FALSE : TRUE;
}

// Copies a dialog's whole state for a driver or a test, so that the caller needs no lock to read
// it. For an unknown dialog it returns false and leaves *p untouched.
bool HostQueryDialog(HWND hwndDlg, HostDialogInfo* p)
{
    {
        std::lock_guard lock(g_dialogsLock);
        auto it = g_dialogs.find(hwndDlg);
        if (it == g_dialogs.end())
            return false;
        p->pTemplate = it->second.pTemplate;
        p->hwndOwner = it->second.hwndOwner;
        p->controls.clear();
        for (HWND hwnd : it->second.controls) {
            const Control& c = g_controls[hwnd];
            HostControlInfo ci{hwnd,       c.pTemplate, c.value,    c.lo,      c.hi,       c.allTicks, c.tickSizes,
                               c.scaleTexts, {},         c.cchLimit, c.selFirst, c.selLast, c.selSerial};
            p->controls.push_back(ci);
        }
    }
    // The texts are the windows', read outside the dialogs' lock.
    for (HostControlInfo& ci : p->controls) {
        char text[512];
        WinQueryWindowText(ci.hwnd, sizeof text, text);
        ci.text = text;
    }
    return true;
}

// Takes a value the user set on the host's side. It does not pass through ValueChanged, so the
// driver is not told of its own change, and only a slider whose value differs notifies the dialog.
void HostControlChanged(HWND hwndControl, LONG value)
{
    std::unique_lock lock(g_dialogsLock);
    auto it = g_controls.find(hwndControl);
    if (it == g_controls.end())
        return;
    const bool fSliderMoved = IsClass(it->second, WC_SLIDER) && it->second.value != value;
    const USHORT id = it->second.pTemplate->id;
    it->second.value = value;
    lock.unlock();
    if (fSliderMoved)
        Notify(hwndControl, id, SLN_CHANGE, MPFROMLONG(value));
}

void HostControlTextChanged(HWND hwndControl, const char* pszText)
{
    WinSetWindowText(hwndControl, pszText);
}

// Refreshes the dialog on the screen, then sends EN_CHANGE with the field's window handle. The
// text is not compared with the earlier one, so setting equal text notifies too; other kinds of
// control are ignored.
void core::ControlTextChanged(HWND hwnd)
{
    std::unique_lock lock(g_dialogsLock);
    auto it = g_controls.find(hwnd);
    if (it == g_controls.end() || !IsClass(it->second, WC_ENTRYFIELD))
        return;
    const USHORT id = it->second.pTemplate->id;
    ValueChanged(hwnd, lock, nullptr);
    Notify(hwnd, id, EN_CHANGE, MPFROMHWND(hwnd));
}
