#include "xscreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <vector>

#include "platform/host/driver.h"

void X11RoundTrip(void* pDisplay)
{
    // The server carries out one client's requests in the order they came:
    // its answer to this one (XSync flushes everything the connection holds,
    // the toolkit's image requests included, then waits for the reply)
    // comes after the picture has been written to the window. Xvfb has no
    // compositor and no vertical sync: what the window holds is what the
    // screen shows.
    XSync(static_cast<Display*>(pDisplay), False);
}

bool X11WindowManagerRuns(void* pDisplay)
{
    auto* pd = static_cast<Display*>(pDisplay);
    const Atom atomCheck = XInternAtom(pd, "_NET_SUPPORTING_WM_CHECK", True);
    if (atomCheck == 0)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long cItems = 0, cbAfter = 0;
    unsigned char* pData = nullptr;
    const bool fRuns = XGetWindowProperty(pd, DefaultRootWindow(pd), atomCheck, 0, 1, False, XA_WINDOW, &type,
                                          &format, &cItems, &cbAfter, &pData) == Success &&
                       type == XA_WINDOW && cItems == 1;
    if (pData)
        XFree(pData);
    return fRuns;
}

bool X11WindowHasSize(void* pDisplay, unsigned long window, int cx, int cy)
{
    Window root;
    int x, y;
    unsigned int cxWindow = 0, cyWindow = 0, cBorder, depth;
    return XGetGeometry(static_cast<Display*>(pDisplay), window, &root, &x, &y, &cxWindow, &cyWindow, &cBorder,
                        &depth) &&
           static_cast<int>(cxWindow) == cx && static_cast<int>(cyWindow) == cy;
}

bool X11ScreenShowsClient(HWND hwndClient, std::string* pWhy)
{
    static Display* s_pDisplay = XOpenDisplay(nullptr);
    if (!s_pDisplay) {
        *pWhy = "cannot open the display to read it back";
        return false;
    }
    // The client on the screen: the layer counts from the lower left.
    const HWND hwndFrame = WinQueryWindow(hwndClient, QW_PARENT);
    SWP swpFrame, swpClient;
    WinQueryWindowPos(hwndFrame, &swpFrame);
    WinQueryWindowPos(hwndClient, &swpClient);
    const int cyScreen = DisplayHeight(s_pDisplay, DefaultScreen(s_pDisplay));
    const int x = swpFrame.x + swpClient.x;
    const int y = cyScreen - (swpFrame.y + swpClient.y + swpClient.cy);
    const int cx = swpClient.cx, cy = swpClient.cy;
    std::vector<BYTE> surface(static_cast<size_t>(cx) * cy * 3);
    if (!HostCopySurface(hwndClient, RECTL{0, 0, cx, cy}, surface.data(), 3 * cx)) {
        *pWhy = "the client has no surface";
        return false;
    }
    XImage* pImage = XGetImage(s_pDisplay, DefaultRootWindow(s_pDisplay), x, y, static_cast<unsigned>(cx),
                               static_cast<unsigned>(cy), AllPlanes, ZPixmap);
    if (!pImage) {
        *pWhy = "the client is not within the screen";
        return false;
    }
    bool fSame = true;
    for (int row = 0; row < cy && fSame; ++row)
        for (int col = 0; col < cx && fSame; ++col) {
            const unsigned long pixel = XGetPixel(pImage, col, row);
            const BYTE* bgr = &surface[(static_cast<size_t>(row) * cx + col) * 3];
            const unsigned long want = static_cast<unsigned long>(bgr[2]) << 16 | bgr[1] << 8 | bgr[0];
            if ((pixel & 0xffffff) != want) {
                fSame = false;
                *pWhy = "screen (" + std::to_string(x + col) + "," + std::to_string(y + row) + ") shows " +
                        std::to_string(pixel & 0xffffff) + ", the surface has " + std::to_string(want);
            }
        }
    XDestroyImage(pImage);
    return fSame;
}
