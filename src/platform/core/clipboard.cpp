// The clipboard's text: handed to the host's clipboard where the driver has
// one; the layer's own copy serves the null driver and a host that holds
// no text.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "../host/driver.h"
#include "../pmwin.h"

namespace {

std::mutex& g_clipboardLock = *new std::mutex;
std::string& g_clipboard = *new std::string;

}  // namespace

BOOL WinSetClipboardText(PCSZ pszText)
{
    const std::string text = pszText ? pszText : "";
    {
        std::lock_guard lock(g_clipboardLock);
        g_clipboard = text;
    }
    // Driver entries run on the host thread only.
    if (HostIsHostThread())
        HostCurrentDriver().pfnSetClipboardText(text.c_str());
    return TRUE;
}

LONG WinQueryClipboardText(LONG cchBufferMax, PSZ pchBuffer)
{
    std::string text;
    if (!HostIsHostThread() || !HostCurrentDriver().pfnQueryClipboardText(&text)) {
        std::lock_guard lock(g_clipboardLock);
        text = g_clipboard;
    }
    if (!pchBuffer || cchBufferMax <= 0)
        return static_cast<LONG>(text.size());
    const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(cchBufferMax) - 1);
    std::memcpy(pchBuffer, text.data(), n);
    pchBuffer[n] = '\0';
    return static_cast<LONG>(n);
}
