// Message boxes: the box is the driver's; the layer runs the nested loop
// that keeps every queue's messages flowing until the box is closed.
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

#include "../host/driver.h"
#include "../pmwin.h"
#include "inspect.h"
#include "internal.h"

namespace {

std::mutex& g_boxesLock = *new std::mutex;
auto& g_open = *new std::unordered_map<ULONG, ULONG>;  // open box -> result, MBID_ERROR while open
auto& g_shown = *new std::vector<MessageBoxRecord>;
ULONG g_nextBox = 1;

}  // namespace

ULONG WinMessageBox(HWND, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG, ULONG flStyle)
{
    const char* caption = pszCaption ? pszCaption : MB_DEFAULT_CAPTION;
    ULONG idBox;
    {
        std::lock_guard lock(g_boxesLock);
        idBox = g_nextBox++;
        g_open[idBox] = MBID_ERROR;
        g_shown.push_back(MessageBoxRecord{hwndOwner, pszText ? pszText : "", caption, flStyle});
    }
    // The box has the keyboard while it is open; then it goes back.
    const HWND hwndFocus = WinQueryFocus(HWND_DESKTOP);
    WinSetFocus(HWND_DESKTOP, NULLHANDLE);
    core::CallDriver([idBox, hwndOwner, text = std::string(pszText ? pszText : ""), title = std::string(caption),
                      flStyle](const HostDriver& d) {
        d.pfnShowMessageBox(idBox, hwndOwner, text.c_str(), title.c_str(), flStyle);
    });
    auto closed = [&] {
        std::lock_guard lock(g_boxesLock);
        return g_open[idBox] != MBID_ERROR;
    };
    const bool fQuit = core::RunModalLoop(closed);
    ULONG result;
    {
        std::lock_guard lock(g_boxesLock);
        result = g_open[idBox];
        g_open.erase(idBox);
    }
    core::EndModal(hwndFocus, fQuit);
    return result == MBID_ERROR ? MBID_OK : result;
}

void HostMessageBoxDismissed(ULONG idBox, ULONG ulResult)
{
    {
        std::lock_guard lock(g_boxesLock);
        auto it = g_open.find(idBox);
        if (it == g_open.end())
            return;
        it->second = ulResult;
    }
    // The nested loop looks at the box after each message it takes: give it one.
    WinPostMsg(NULLHANDLE, WM_NULL, nullptr, nullptr);
}

std::vector<MessageBoxRecord> NullQueryMessageBoxes()
{
    std::lock_guard lock(g_boxesLock);
    return g_shown;
}
