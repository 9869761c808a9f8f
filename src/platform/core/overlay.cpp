// The overlay text of windows: kept here, drawn by the host over the
// window's surface.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "../pmwin.h"

namespace {

std::mutex& g_overlayLock = *new std::mutex;
std::unordered_map<HWND, std::string>& g_overlays = *new std::unordered_map<HWND, std::string>;

}  // namespace

BOOL WinSetOverlayText(HWND hwnd, PCSZ pszText)
{
    if (!WinIsWindow(0, hwnd))
        return FALSE;
    {
        std::lock_guard lock(g_overlayLock);
        if (pszText && *pszText)
            g_overlays[hwnd] = pszText;
        else
            g_overlays.erase(hwnd);
    }
    // The plate lies over the picture: what it covered, or covers now,
    // is shown again.
    WinInvalidateRect(hwnd, nullptr, FALSE);
    return TRUE;
}

LONG WinQueryOverlayText(HWND hwnd, LONG cchBufferMax, PSZ pchBuffer)
{
    const bool fWindow = WinIsWindow(0, hwnd);
    std::lock_guard lock(g_overlayLock);
    auto it = g_overlays.find(hwnd);
    if (it == g_overlays.end())
        return 0;
    if (!fWindow) {
        g_overlays.erase(it);  // the window has gone since its overlay was set
        return 0;
    }
    if (!pchBuffer || cchBufferMax <= 0)
        return static_cast<LONG>(it->second.size());
    const size_t n = std::min<size_t>(it->second.size(), static_cast<size_t>(cchBufferMax) - 1);
    std::memcpy(pchBuffer, it->second.data(), n);
    pchBuffer[n] = '\0';
    return static_cast<LONG>(n);
}
