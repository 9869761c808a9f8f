// The Qt driver: every frame is a top-level widget whose only child shows
// the client's surface 1:1. The driver mirrors the core's state onto the
// widgets and turns Qt's input into the layer's messages; it decides
// nothing itself. Everything here runs on the main thread, except the
// wake-up, which only posts an event.
// The parts: the frames (qt_frame.cpp), the client's painting
// (qt_client.cpp) and input (qt_input.cpp), the popup menu (qt_menu.cpp),
// the dialogs (qt_dialog.cpp, qt_filedlg.cpp).
#include "qt_driver.h"
#include "x11_probe.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "../../pmwin.h"
#include "../driver.h"
#include "qt_client.h"
#include "qt_dialog.h"
#include "qt_filedlg.h"
#include "qt_frame.h"
#include "qt_input.h"
#include "qt_menu.h"
#include "qt_windows.h"

namespace {

QObject* g_wakeTarget = nullptr;

// Receives the wake-up events that a post from another thread sends.
class WakeTarget : public QObject {
public:
    bool event(QEvent* e) override { return e->type() == QEvent::User ? true : QObject::event(e); }
};

void QtWaitEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtWake()
{
    QCoreApplication::postEvent(g_wakeTarget, new QEvent(QEvent::User));
}

// The core's timers: one host timer that ends the wait when the next one
// falls due.
void QtWakeAfter(ULONG ms)
{
    static QTimer* s_timer = [] {
        auto* timer = new QTimer(g_wakeTarget);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        return timer;
    }();
    s_timer->start(static_cast<int>(std::min<ULONG>(ms, 1u << 30)));
}

// A real message box, application-modal; the layer's nested loop keeps
// the program's messages flowing while it is open. It stands over its
// owner's window, a view's or a dialog's (Qt centres it there); a box of
// no window goes to the middle of the screen.
void QtShowMessageBox(ULONG idBox, HWND hwndOwner, const char* pszText, const char* pszCaption, ULONG flStyle)
{
    QWidget* parent = hwndOwner != NULLHANDLE ? QtTopLevelOf(hwndOwner) : nullptr;
    auto* box = new QMessageBox((flStyle & MB_ERROR) ? QMessageBox::Critical : QMessageBox::Information,
                                QString::fromUtf8(pszCaption), QString::fromUtf8(pszText), QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, [idBox](int) { HostMessageBoxDismissed(idBox, MBID_OK); });
    box->show();
}

void QtSetClipboardText(const char* pszText)
{
    QGuiApplication::clipboard()->setText(QString::fromUtf8(pszText));
}

bool QtQueryClipboardText(std::string* pText)
{
    *pText = QGuiApplication::clipboard()->text().toStdString();
    return true;
}

const HostDriver QtHostDriver = {
    .pszName = "qt",
    .pfnWaitEvents = QtWaitEvents,
    .pfnWakeHostThread = QtWake,
    .pfnQueryMetrics = QtMetrics,
    .pfnFrameCreated = QtFrameCreated,
    .pfnFrameDestroyed = QtFrameDestroyed,
    .pfnFrameChanged = QtFrameChanged,
    .pfnSurfaceChanged = QtSurfaceChanged,
    .pfnCaptureChanged = QtCaptureChanged,
    .pfnQueryPointer = QtQueryPointer,
    .pfnPopupMenu = QtPopupMenu,
    .pfnShowMessageBox = QtShowMessageBox,
    .pfnShowDialog = QtShowDialog,
    .pfnDestroyDialog = QtDestroyDialog,
    .pfnDialogChanged = QtDialogChanged,
    .pfnShowFileDialog = QtShowFileDialog,
    .pfnSetClipboardText = QtSetClipboardText,
    .pfnQueryClipboardText = QtQueryClipboardText,
    .pfnWakeAfter = QtWakeAfter,
};

}  // namespace

bool QtDriverStart(int* pargc, char** argv, std::string* pError)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if ((!display || !*display) && (!wayland || !*wayland) && (!platform || !*platform)) {
        *pError = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    // The toolkit aborts the process when its X display cannot be opened;
    // try it first, so that the user gets one line and an exit code.
    const bool fX11 = (!platform || !*platform || std::strncmp(platform, "xcb", 3) == 0) && display && *display &&
                      (!wayland || !*wayland);
    if (fX11 && !X11DisplayOpens(display)) {
        *pError = std::string("cannot open display '") + display + "'";
        return false;
    }
    // The windows' class (WM_CLASS on X, the application id on Wayland) is
    // the one the desktop entry names, whatever the program file is called,
    // so that a dock shows the windows under the program's icon.
    QCoreApplication::setApplicationName("zentolo");
    // The application lives as long as the process.
    new QApplication(*pargc, argv);
    QGuiApplication::setDesktopFileName("org.zentolo.Zentolo");
    // On X a held key's repeats come as presses alone (the offscreen
    // platform answers as X too, without a display).
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>(); x11 && x11->display())
        X11DetectableAutoRepeat(x11->display());
    QApplication::setQuitOnLastWindowClosed(false);
    g_wakeTarget = new WakeTarget;
    HostInstallDriver(&QtHostDriver);
    return true;
}
