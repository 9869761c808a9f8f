// The frames: a frame is a top-level widget whose only child is its
// client's widget. Title, position, size and icon follow the core; the
// window manager's moves, sizes and decorations go back to it.
#include "qt_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <unordered_map>

#include "../../pmwin.h"
#include "../driver.h"
#include "qt_client.h"
#include "qt_scale.h"
#include "qt_windows.h"
#include "x11_probe.h"

namespace {

class FrameWidget;

std::unordered_map<HWND, FrameWidget*> g_frames;

// The screen in device pixels.
QSize ScreenSize()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(1280, 1024);
    const qreal dpr = screen->devicePixelRatio();
    return QSize(DeviceLength(screen->geometry().width(), dpr), DeviceLength(screen->geometry().height(), dpr));
}

LONG ScreenHeight()
{
    return ScreenSize().height();
}

QIcon IconFromResource(ULONG idIcon);

// The decorations that the window manager puts around a frame, in device
// pixels, as the window manager counts them: asked for before the first
// frame is shown, then what the frame has whenever Qt sees it decorated (a
// maximised or full-screen frame may have fewer). Without a window manager
// they stay 0.
QMargins g_decorations;
// Whether the window manager told the decorations before the first frame
// was shown; then a frame in its normal state that Qt still sees without
// decorations has not been decorated yet.
bool g_fDecorationsAsked = false;
bool g_fDecorationsTold = false;

// A rectangle of the layer (origin at the screen's lower left) as a
// rectangle of the screen in device pixels (origin at the top left).
QRect ToScreen(LONG x, LONG y, LONG cx, LONG cy)
{
    return QRect(x, ScreenHeight() - (y + cy), cx, cy);
}

// A rectangle of device pixels on the screen as the logical one that Qt
// places: the least logical size that covers it, so that a window is never
// smaller than asked (at a fractional scale it may be a pixel larger).
QRect ToLogical(const QRect& device, qreal dpr)
{
    return QRect(LogicalPosition(device.left(), dpr), LogicalPosition(device.top(), dpr),
                 LogicalLength(device.width(), dpr), LogicalLength(device.height(), dpr));
}

// The decorations of a frame in device pixels, given the logical ones Qt
// measured: on X the window manager's own figures, which a scale factor
// would otherwise round (a 1-pixel border is half a logical pixel at 2).
QMargins DeviceDecorations(const QWidget* frame, const QMargins& logical, qreal dpr)
{
    if (logical.isNull())
        return logical;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    int aiExtents[4];
    if (x11 && x11->display() && X11ReadFrameExtents(x11->display(), frame->winId(), aiExtents))
        return QMargins(aiExtents[0], aiExtents[2], aiExtents[1], aiExtents[3]);
    return QMargins(DeviceLength(logical.left(), dpr), DeviceLength(logical.top(), dpr),
                    DeviceLength(logical.right(), dpr), DeviceLength(logical.bottom(), dpr));
}

// A frame: title, position, size and icon follow the core; the window
// manager's moves and sizes go back to it. The layer's frame is the
// decorated window, its client the window's content.
class FrameWidget : public QWidget {
public:
    explicit FrameWidget(HWND hwnd) : m_hwnd(hwnd)
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
        m_askSettle.setSingleShot(true);
        m_askSettle.setInterval(ASK_SETTLE_MS);
        QObject::connect(&m_askSettle, &QTimer::timeout, this, [this] {
            // No answer that is the ask: what the window manager made of it
            // is the truth now.
            m_fAskPending = false;
            if (!m_fMirroring)
                ReportGeometry();
        });
    }

    void Mirror()
    {
        HostFrameInfo info;
        if (!HostQueryFrame(m_hwnd, &info))
            return;
        m_fMirroring = true;
        if (windowTitle() != QString::fromUtf8(info.szText))
            setWindowTitle(QString::fromUtf8(info.szText));
        if (info.idIcon != 0 && m_idIcon != info.idIcon) {
            m_idIcon = info.idIcon;
            setWindowIcon(IconFromResource(info.idIcon));
        }
        // Position and size only when the program asked for them: a title
        // change or the window manager's own move applies nothing.
        if (info.ulPlacement != m_ulPlacement && info.cx > 0 && info.cy > 0) {
            m_ulPlacement = info.ulPlacement;
            m_rectAsked = ToScreen(info.x, info.y, info.cx, info.cy);
            m_fHostPlaced = false;
            ApplyAsked();
        }
        LayoutClient(info);
        if (info.fVisible && !isVisible())
            show();
        else if (!info.fVisible && isVisible())
            hide();
        m_fMirroring = false;
    }
    void LayoutClient(const HostFrameInfo& info)
    {
        if (info.hwndClient == NULLHANDLE)
            return;
        if (!m_client || m_client->Hwnd() != info.hwndClient) {
            delete m_client;
            m_client = new ClientWidget(this, info.hwndClient);
            setFocusProxy(m_client);
        }
        // The core's client lies within the decorated frame (device pixels,
        // origin at the frame's lower left); the widget's origin is the
        // content's top left, in logical pixels.
        const qreal dpr = DeviceRatio(this);
        m_client->SetDeviceSize(info.cxClient, info.cyClient);
        m_client->setGeometry(ToLogical(QRect(info.xClient - g_decorations.left(),
                                              info.cy - (info.yClient + info.cyClient) - g_decorations.top(),
                                              info.cxClient, info.cyClient),
                                        dpr));
        m_client->show();
    }
    void LayoutClient()
    {
        HostFrameInfo info;
        if (HostQueryFrame(m_hwnd, &info))
            LayoutClient(info);
    }
    ClientWidget* Client() const { return m_client; }

protected:
    bool event(QEvent* e) override
    {
        const bool fResult = QWidget::event(e);
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowStateChange:
            if (!m_fMirroring)
                ReportGeometry();
            break;
        default:
            break;
        }
        return fResult;
    }
    void showEvent(QShowEvent* e) override
    {
        QWidget::showEvent(e);
        // The window manager decorates a window after it is mapped, and Qt
        // may learn the decorations without a move of the window.
        for (int ms : {50, 200, 600})
            QTimer::singleShot(ms, this, [this] {
                if (!m_fMirroring)
                    ReportGeometry();
            });
    }
    void closeEvent(QCloseEvent* e) override
    {
        // The window stays until the program destroys it.
        e->ignore();
        HostFrameCloseRequested(m_hwnd);
    }

private:
    // The program's frame rectangle on the host: the content is the frame
    // less the decorations, both in device pixels, the way the window
    // manager counts; only then in logical ones.
    QRect AskedContent() const
    {
        QRect device = m_rectAsked.marginsRemoved(g_decorations);
        // At a fractional scale Qt tells the window manager to size the
        // window in steps of more than one pixel (2 at 1.5), and the
        // window manager cuts a size between two steps down to the lower:
        // the content would be smaller than asked. It is asked for on the
        // next step up instead.
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        int aiBase[2], aiStep[2];
        if (x11 && x11->display() && testAttribute(Qt::WA_WState_Created) &&
            X11ReadResizeSteps(x11->display(), winId(), aiBase, aiStep)) {
            const auto up = [](int length, int base, int step) {
                return step > 1 && length > base ? base + (length - base + step - 1) / step * step : length;
            };
            device.setSize(QSize(up(device.width(), aiBase[0], aiStep[0]), up(device.height(), aiBase[1], aiStep[1])));
        }
        return ToLogical(device, DeviceRatio(this));
    }
    void ApplyAsked()
    {
        setGeometry(AskedContent());
        m_fAskPending = true;
        m_askSettle.start();
    }
    // The host's geometry is the truth: the decorated frame goes to the core
    // as it is, without a round trip back to the window.
    void ReportGeometry()
    {
        if (!isVisible())
            return;
        const QRect frame = frameGeometry();
        const QRect content = geometry();
        const QMargins measured(content.left() - frame.left(), content.top() - frame.top(),
                                frame.right() - content.right(), frame.bottom() - content.bottom());
        const bool fValid = measured.left() >= 0 && measured.top() >= 0 && measured.right() >= 0 &&
                            measured.bottom() >= 0;
        const bool fUndecoratedYet = g_fDecorationsTold && windowState() == Qt::WindowNoState && measured.isNull();
        const qreal dpr = DeviceRatio(this);
        const QMargins decorations = fValid ? DeviceDecorations(this, measured, dpr) : measured;
        const bool fNewModel = fValid && !fUndecoratedYet && decorations != g_decorations;
        if (fNewModel)
            g_decorations = decorations;  // the core reads the frame model from here
        if (fNewModel && !g_fDecorationsTold && windowState() == Qt::WindowNoState && !m_rectAsked.isEmpty() &&
            !m_fHostPlaced) {
            // The window manager has just decorated the frame: the program's
            // own frame rectangle is applied again around the content; its
            // answer comes back through the next move or resize.
            HostFrameMetricsChanged();
            m_fMirroring = true;
            ApplyAsked();
            m_fMirroring = false;
            LayoutAllClients();
            return;
        }
        if (m_fAskPending) {
            // A reparenting window manager answers the program's ask after
            // steps of its own that it began before the ask: the size it
            // gave the window when it mapped it, a move to decorate it.
            // Reported, they were sizes the user never chose, and a view
            // resized twice on its way to a loaded picture's size. They are
            // not the truth any more: the frame stays as asked until the
            // answer that is the ask comes, or a moment passes without it.
            if (content != AskedContent()) {
                if (fNewModel) {
                    HostFrameMetricsChanged();
                    LayoutAllClients();
                }
                return;
            }
            m_fAskPending = false;
            m_askSettle.stop();
        }
        if (content != AskedContent())
            m_fHostPlaced = true;  // the window manager moved or sized it
        // The frame's new size first, with the new model, so that a
        // maximise that also drops the borders sizes the client once. The
        // frame is the content in device pixels and the decorations around
        // it, so that the core's client is the content as it is.
        const QRect frameDevice = QRect(DeviceLength(content.left(), dpr), DeviceLength(content.top(), dpr),
                                        DeviceLength(content.width(), dpr), DeviceLength(content.height(), dpr))
                                      .marginsAdded(g_decorations);
        HostFrameMoved(m_hwnd, frameDevice.left(), ScreenHeight() - (frameDevice.top() + frameDevice.height()));
        HostFrameSized(m_hwnd, frameDevice.width(), frameDevice.height());
        if (fNewModel) {
            HostFrameMetricsChanged();
            LayoutAllClients();
        } else {
            LayoutClient();
        }
    }
    static void LayoutAllClients()
    {
        for (const auto& [hwnd, frameWidget] : g_frames)
            frameWidget->LayoutClient();
    }

    HWND m_hwnd;
    ClientWidget* m_client = nullptr;
    ULONG m_idIcon = 0;
    ULONG m_ulPlacement = ~ULONG{0};
    bool m_fMirroring = false;
    bool m_fHostPlaced = false;  // the window manager moved or sized it since the program's last ask
    QRect m_rectAsked;           // the program's last frame rectangle, on the screen in device pixels
    // The program's last ask has not been answered yet; the timer ends the
    // wait for an answer that never comes (a window manager that sizes the
    // frame otherwise).
    bool m_fAskPending = false;
    QTimer m_askSettle;
    static constexpr int ASK_SETTLE_MS = 500;
};

// Decodes the colour icons of an RT_POINTER bitmap array: each "CI" pair
// of a double-height mask and a colour image of 8 or 24 bits.
QIcon IconFromResource(ULONG idIcon)
{
    ULONG cb = 0;
    const auto* p = static_cast<const BYTE*>(WinQueryResource(RT_POINTER, idIcon, &cb));
    QIcon icon;
    if (!p)
        return icon;
    auto u16 = [&](size_t at) { return at + 2 <= cb ? static_cast<unsigned>(p[at] | p[at + 1] << 8) : 0u; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    size_t offArray = 0;
    for (int guard = 0; guard < 8 && offArray + 14 + 26 * 2 + 6 <= cb; ++guard) {
        if (p[offArray] != 'B' || p[offArray + 1] != 'A')
            break;
        const size_t offMask = offArray + 14;
        const size_t offColour = offMask + 26 + 6;
        const unsigned cx = u16(offColour + 18), cy = u16(offColour + 20), bits = u16(offColour + 24);
        const size_t offTable = offColour + 26;
        const size_t offBits = u32(offColour + 10);
        const size_t stride = ((cx * bits + 31) / 32) * 4;
        if ((bits == 24 || bits == 8) && offBits + stride * cy <= cb && cx > 0 && cx <= 256) {
            QImage image(static_cast<int>(cx), static_cast<int>(cy), QImage::Format_RGB32);
            for (unsigned y = 0; y < cy; ++y) {
                const BYTE* row = p + offBits + stride * y;
                for (unsigned x = 0; x < cx; ++x) {
                    const BYTE* bgr = bits == 24 ? row + 3 * x : p + offTable + 3 * row[x];
                    image.setPixel(static_cast<int>(x), static_cast<int>(cy - 1 - y), qRgb(bgr[2], bgr[1], bgr[0]));
                }
            }
            icon.addPixmap(QPixmap::fromImage(image));
        }
        const unsigned offNext = u32(offArray + 6);
        if (offNext == 0 || offNext <= offArray)
            break;
        offArray = offNext;
    }
    return icon;
}

}  // namespace

void QtMetrics(HostMetrics* pm)
{
    // The layer's frame has one border width for left and right, one for
    // top and bottom, and a title bar above: the window manager's left and
    // bottom decorations are the borders, the rest of the top the title bar.
    // All in device pixels, as the layer counts.
    QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpr = screen ? screen->devicePixelRatio() : 1.0;
    const QRect g = screen ? DeviceBounds(screen->geometry(), dpr) : QRect(0, 0, 1280, 1024);
    const QRect a = screen ? DeviceBounds(screen->availableGeometry(), dpr) : g;
    const QMargins& d = g_decorations;
    const LONG left = d.left(), top = d.top(), bottom = d.bottom();
    *pm = HostMetrics{left, bottom, std::max<LONG>(0, top - bottom), g.width(), g.height(),
                      RECTL{a.left(), g.height() - (a.top() + a.height()), a.left() + a.width(), g.height() - a.top()}};
}

void QtFrameCreated(HWND hwnd)
{
    auto* frame = new FrameWidget(hwnd);
    if (!g_fDecorationsAsked) {
        // Once, before the first frame is placed: the layer's frame model
        // then holds from the program's first frame size on.
        g_fDecorationsAsked = true;
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        int aiExtents[4];
        if (x11 && x11->display() && X11RequestFrameExtents(x11->display(), frame->winId(), aiExtents)) {
            g_decorations = QMargins(aiExtents[0], aiExtents[2], aiExtents[1], aiExtents[3]);
            g_fDecorationsTold = true;
        }
    }
    g_frames[hwnd] = frame;
    g_frames[hwnd]->Mirror();
}

void QtFrameDestroyed(HWND hwnd)
{
    auto it = g_frames.find(hwnd);
    if (it == g_frames.end())
        return;
    delete it->second;
    g_frames.erase(it);
}

void QtFrameChanged(HWND hwnd)
{
    auto it = g_frames.find(hwnd);
    if (it != g_frames.end())
        it->second->Mirror();
}

ClientWidget* FindClient(HWND hwnd)
{
    for (const auto& [hwndFrame, frame] : g_frames) {
        ClientWidget* client = frame->Client();
        if (client && client->Hwnd() == hwnd)
            return client;
    }
    return nullptr;
}

QWidget* QtTopLevelOf(HWND hwnd)
{
    if (const auto it = g_frames.find(hwnd); it != g_frames.end())
        return it->second;
    if (ClientWidget* client = FindClient(hwnd))
        return client->window();
    return QtDialogWidget(hwnd);
}
