// The toolkit's side of the measurement rig: QtCore and QtGui only.
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>

#include "platform/host/qt/qt_driver.h"
#include "xhost.h"
#include "xscreen.h"

namespace {

void* g_pDisplay = nullptr;  // the toolkit's Xlib display
int g_cExposed = 0;

// Counts the X server's exposures the toolkit has handled: each one
// repaints the part of a window the server has uncovered or cleared.
class ExposeCounter : public QObject {
public:
    bool eventFilter(QObject* pObject, QEvent* e) override
    {
        g_cExposed += e->type() == QEvent::Expose;
        return QObject::eventFilter(pObject, e);
    }
};

}  // namespace

bool XHostStart(std::string* pError)
{
    static bool s_fStarted = false;
    if (s_fStarted) {
        // The toolkit starts once a process.
        if (!g_pDisplay)
            *pError = "the toolkit has no Xlib display";
        return g_pDisplay != nullptr;
    }
    const char* pszDisplay = std::getenv("DISPLAY");
    if (!pszDisplay || !*pszDisplay) {
        *pError = "no X display (DISPLAY is not set): run bench/xbench, which starts its own Xvfb";
        return false;
    }
    // The measurement is of X: not Wayland, not the offscreen platform.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    static int s_argc = 1;
    static char s_szName[] = "zentolo-xbench";
    static char* s_argv[] = {s_szName, nullptr};
    if (!QtDriverStart(&s_argc, s_argv, pError))
        return false;
    s_fStarted = true;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    g_pDisplay = x11 ? x11->display() : nullptr;
    qApp->installEventFilter(new ExposeCounter);
    if (!g_pDisplay)
        *pError = "the toolkit has no Xlib display";
    return g_pDisplay != nullptr;
}

void XHostFlushToServer()
{
    // The widgets' repaints wait as posted update requests; delivering them
    // paints the window's backing store and flushes it, which puts the
    // image to the X server on the toolkit's connection.
    QCoreApplication::sendPostedEvents();
    X11RoundTrip(g_pDisplay);
}

void XHostProcessEvents(int ms)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, ms);
}

bool XHostWindowManagerRuns()
{
    return X11WindowManagerRuns(g_pDisplay);
}

int XHostExposeCount()
{
    return g_cExposed;
}

bool XHostWindowsAtSize()
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible())
            continue;
        const QSize size = window->size() * window->devicePixelRatio();
        if (!X11WindowHasSize(g_pDisplay, window->winId(), size.width(), size.height()))
            return false;
    }
    return true;
}

bool XHostScreenShowsClient(HWND hwndClient, std::string* pWhy)
{
    return X11ScreenShowsClient(hwndClient, pWhy);
}
