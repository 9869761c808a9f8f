#include "shortcuts.h"

#include <cctype>
#include <string>
#include <vector>

#include "commands.h"
#include "dialogs/dialogs.h"
#include "engine/deepmemory.h"
#include "history.h"
#include "infooverlay.h"
#include "menu_ids.h"
#include "selection.h"
#include "view.h"
#include "zoomfloor.h"

namespace {

constexpr USHORT MODIFIERS = KC_SHIFT | KC_CTRL | KC_ALT;
constexpr USHORT BUTTON_BACK = 8;
constexpr USHORT BUTTON_FORWARD = 9;
// The preview in ZoomInAboutCentre takes margins of a quarter, which fits a step of 2 only;
// another step needs other margins there.
constexpr double ZOOM_STEP = 2.0;

bool ItemEnabled(const ViewData* pvd, USHORT id)
{
    // The query returns just the bits named in the mask, so zero means that the item is not
    // disabled.
    return LONGFROMMR(WinSendMsg(pvd->hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE),
                                 MPFROMSHORT(MIA_DISABLED))) == 0;
}

// The region may change when "Zoom out" is offered: a load disables it,
// and a request posted during a load would be discarded by the worker
// while the record already held the new region.
bool RegionMayChange(const ViewData* pvd)
{
    return ItemEnabled(pvd, IDM_ZOOMOUT);
}

// A menu command from the keyboard runs as the menu's item would, and
// only while that item is enabled.
void RunCommand(HWND hwnd, USHORT id)
{
    WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
}

void RunMenuItem(HWND hwnd, const ViewData* pvd, USHORT id)
{
    if (ItemEnabled(pvd, id))
        RunCommand(hwnd, id);
}

void GoHome(HWND hwnd, ViewData* pvd)
{
    const ViewState st = HomeLocation(CurrentViewState(pvd));
    if (SameLocation(st, CurrentViewState(pvd)))
        return;
    PushHistory(pvd);
    GoToViewState(hwnd, pvd, st);
}

void NewWindowHere(const ViewData* pvd)
{
    SWP swp;
    WinQueryWindowPos(pvd->hwndFrame, &swp);
    OpenNewView(swp.cx, swp.cy, pvd, CurrentViewState(pvd));
}

// Every view closes as its close button would close it.
void CloseAllViews()
{
    // The first call only counts the windows, the second fills the list; the final size is what
    // the second call returned, should the two differ.
    std::vector<HWND> clients(WinEnumWindowsOfClass(VIEW_CLASS, nullptr, 0));
    clients.resize(WinEnumWindowsOfClass(VIEW_CLASS, clients.data(), static_cast<ULONG>(clients.size())));
    // Posted rather than sent, so no close is handled inside this loop.
    for (HWND hwnd : clients)
        WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
}

// What a key does: its virtual key or its character, with exactly these
// modifiers (Shift is not looked at for characters, which carry it).
enum class Action { None, Back, Forward, ZoomIn, ZoomOut, Home, Save, NewWindow, Close, CloseAll, About, Settings,
                    Cancel, Copy, Paste, Info };

Action ActionOf(USHORT fsflags, USHORT ch, USHORT vk)
{
    const USHORT mods = fsflags & MODIFIERS;
    const USHORT modsNoShift = mods & ~KC_SHIFT;
    // Keys with a virtual code are settled first and never reach the character tests. A plain Left
    // gives None here, which leaves it free to pan; only with Alt alone does it mean Back.
    switch (vk) {
    case VK_LEFT:
        return mods == KC_ALT ? Action::Back : Action::None;
    case VK_RIGHT:
        return mods == KC_ALT ? Action::Forward : Action::None;
    case VK_BACKSPACE:
        return mods == 0 ? Action::Back : Action::None;
    case VK_HOME:
        return mods == 0 ? Action::Home : Action::None;
    case VK_F1:
        return mods == 0 ? Action::About : Action::None;
    case VK_ESC:
        return mods == 0 ? Action::Cancel : Action::None;
    default:
        break;
    }
    // A key without a character is of no use below, except with Ctrl held, where the key may come
    // without KC_CHAR though its code is filled in.
    if (!(fsflags & KC_CHAR) && !(modsNoShift & KC_CTRL))
        return Action::None;
    // Lower case makes the letters work with Caps Lock on as well.
    const int c = std::tolower(ch);
    if (modsNoShift == 0) {
        switch (c) {
        case '+':
            return Action::ZoomIn;
        case '-':
            return Action::ZoomOut;
        case 'i':
            return Action::Info;
        default:
            return Action::None;
        }
    }
    // Here Shift does count: Ctrl+S saves, while Ctrl+Shift+S and Ctrl+Alt+S do nothing.
    if (mods != KC_CTRL)
        return Action::None;
    switch (c) {
    case 's':
        return Action::Save;
    case 'n':
        return Action::NewWindow;
    case 'w':
        return Action::Close;
    case 'q':
        return Action::CloseAll;
    case ',':
        return Action::Settings;
    case 'c':
        return Action::Copy;
    case 'v':
        return Action::Paste;
    default:
        return Action::None;
    }
}

}  // namespace

void ZoomInAboutCentre(HWND hwnd, ViewData* pvd)
{
    NavStep in;
    in.kind = NavStep::Kind::ZoomAboutCentre;
    in.f = ZOOM_STEP;
    ViewState st{};
    // Past the deep path's floor the notice tells why nothing happens.
    if (StepViewLocation(hwnd, pvd, in, &st) != NavResult::Moved)
        return;
    PushHistory(pvd);
    CancelSelection(hwnd, pvd);
    // The preview: the middle of the picture stretched over all of it.
    const LONG cx = pvd->calc.cx, cy = pvd->calc.cy;
    if (cx > 0 && cy > 0) {
        const LONG qx = cx / 4, qy = cy / 4;
        const POINTL aptl[4] = {{0, 0}, {cx, cy}, {qx, qy}, {cx - qx, cy - qy}};
        GpiBitBlt(pvd->calc.hpsMem, pvd->calc.hpsMem, 4, aptl, ROP_SRCCOPY, BBO_IGNORE);
        const RECTL rcl{0, 0, cx, cy};
        WinInvalidateRect(hwnd, &rcl, FALSE);
    }
    GoToViewState(hwnd, pvd, st);
}

void CopyLocation(const ViewData* pvd)
{
    WinSetClipboardText(FormatLocation(CurrentViewState(pvd)).c_str());
}

void PasteLocation(HWND hwnd, ViewData* pvd)
{
    std::string text(static_cast<size_t>(WinQueryClipboardText(0, nullptr)) + 1, '\0');
    text.resize(static_cast<size_t>(WinQueryClipboardText(static_cast<LONG>(text.size()), text.data())));
    // A line too deep for the doubles at this view's size is a place.
    ViewState st;
    if (!ParseLocationFor(text, pvd->calc.cx, pvd->calc.cy, &st)) {
        WinMessageBox(HWND_DESKTOP, hwnd, TEXT_NOT_A_LOCATION, nullptr, 0, MB_OK | MB_ERROR | MB_MOVEABLE);
        return;
    }
    if (SameLocation(st, CurrentViewState(pvd)))
        return;
    // A limit whose reference the machine cannot hold is refused as
    // Settings refuses it, before any work: the line is not taken.
    if (st.maxIter > pvd->calc.maxIter) {
        const std::string why = LocationMemoryRefusal(st, pvd->calc.cx, QueryMachineMemory());
        if (!why.empty()) {
            WinMessageBox(HWND_DESKTOP, hwnd, why.c_str(), nullptr, 0, MB_OK | MB_ERROR | MB_MOVEABLE);
            return;
        }
    }
    PushHistory(pvd);
    GoToViewState(hwnd, pvd, st);
}

BOOL OnShortcutKey(HWND hwnd, ViewData* pvd, MPARAM mp1, MPARAM mp2)
{
    const USHORT fsflags = SHORT1FROMMP(mp1);
    // A held key acts once. Releases return FALSE too, so that the key-up which ends a pan is not
    // swallowed here.
    if (fsflags & (KC_KEYUP | KC_PREVDOWN))
        return FALSE;
    const USHORT ch = SHORT1FROMMP(mp2), vk = SHORT2FROMMP(mp2);
    const Action action = ActionOf(fsflags, ch, vk);
    if (action == Action::None) {
        // An arrow key starts a pan: the state it leaves is pushed here, the
        // pan itself is OnChar's.
        if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN)
            PushHistory(pvd);
        return FALSE;
    }
    switch (action) {
    case Action::Back:
        // Without this gate a step taken during a load would change the record while the worker
        // dropped the request.
        if (RegionMayChange(pvd))
            HistoryBack(hwnd, pvd);
        break;
    case Action::Forward:
        if (RegionMayChange(pvd))
            HistoryForward(hwnd, pvd);
        break;
    case Action::ZoomIn:
        if (RegionMayChange(pvd))
            ZoomInAboutCentre(hwnd, pvd);
        break;
    case Action::ZoomOut:
        RunMenuItem(hwnd, pvd, IDM_ZOOMOUT);
        break;
    case Action::Home:
        if (RegionMayChange(pvd))
            GoHome(hwnd, pvd);
        break;
    case Action::Save:
        RunMenuItem(hwnd, pvd, IDM_SAVEBMP);
        break;
    case Action::NewWindow:
        NewWindowHere(pvd);
        break;
    case Action::Close:
        WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
        break;
    case Action::CloseAll:
        CloseAllViews();
        break;
    case Action::About:
        RunMenuItem(hwnd, pvd, IDM_ABOUT);
        break;
    case Action::Settings:
        RunMenuItem(hwnd, pvd, IDM_SETTINGS);
        break;
    case Action::Cancel:
        CancelSelection(hwnd, pvd);
        break;
    case Action::Copy:
        CopyLocation(pvd);
        break;
    case Action::Paste:
        if (RegionMayChange(pvd))
            PasteLocation(hwnd, pvd);
        break;
    case Action::Info:
        ToggleInfoOverlay(hwnd, pvd);
        break;
    case Action::None:
        break;
    }
    // TRUE even when a gate held the action back: the key is a shortcut all the same, and Alt+Left
    // must not turn into a pan.
    return TRUE;
}

void OnExtraButton(HWND hwnd, ViewData* pvd, USHORT usButton)
{
    // The same gate as for the keys; buttons other than the two below are ignored.
    if (!RegionMayChange(pvd))
        return;
    if (usButton == BUTTON_BACK)
        HistoryBack(hwnd, pvd);
    else if (usButton == BUTTON_FORWARD)
        HistoryForward(hwnd, pvd);
}
