// The Qt driver: every frame is a top-level widget whose only child shows
// the client's surface 1:1. The driver mirrors the core's state onto the
// widgets and turns Qt's input into the layer's messages; it decides
// nothing itself. Everything here runs on the main thread, except the
// wake-up, which only posts an event.
#include "qt_driver.h"
#include "qt_scale.h"
#include "x11_probe.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "../../pmdrag.h"
#include "../../pmmenu.h"
#include "../../pmwin.h"
#include "../driver.h"
#include "qt_dialog.h"
#include "qt_filedlg.h"
#include "qt_windows.h"

namespace {

class ClientWidget;
class FrameWidget;

std::unordered_map<HWND, FrameWidget*> g_frames;
QObject* g_wakeTarget = nullptr;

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

USHORT ShiftFlags(Qt::KeyboardModifiers m)
{
    return static_cast<USHORT>(((m & Qt::ShiftModifier) ? KC_SHIFT : 0) | ((m & Qt::ControlModifier) ? KC_CTRL : 0) |
                               ((m & Qt::AltModifier) ? KC_ALT : 0));
}

USHORT VirtualKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Escape:
        return VK_ESC;
    case Qt::Key_Return:
        return VK_NEWLINE;
    case Qt::Key_Enter:
        return VK_ENTER;
    case Qt::Key_Tab:
        return VK_TAB;
    case Qt::Key_Backspace:
        return VK_BACKSPACE;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_F1:
        return VK_F1;
    case Qt::Key_F10:
        return VK_F10;
    case Qt::Key_Menu:
        return VK_MENU;
    default:
        return 0;
    }
}

// The window's overlay text, if it has one, in the top-left corner on a
// translucent plate: drawn over what was painted, never into the surface.
void PaintOverlay(QPainter& painter, HWND hwnd)
{
    const LONG cch = WinQueryOverlayText(hwnd, 0, nullptr);
    if (cch <= 0)
        return;
    std::vector<char> text(static_cast<size_t>(cch) + 1, '\0');
    WinQueryOverlayText(hwnd, static_cast<LONG>(text.size()), text.data());
    const QString lines = QString::fromUtf8(text.data());
    constexpr int MARGIN = 6, PADDING = 5;
    const QFontMetrics metrics(painter.font());
    const QRect textRect =
        metrics.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, lines);
    const QRect plate(MARGIN, MARGIN, textRect.width() + 2 * PADDING, textRect.height() + 2 * PADDING);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 160));
    painter.drawRoundedRect(plate, 4, 4);
    painter.setPen(Qt::white);
    painter.drawText(plate.adjusted(PADDING, PADDING, -PADDING, -PADDING), Qt::AlignLeft | Qt::AlignTop, lines);
}

// Shows a client window's surface and forwards its input. The surface is
// shown 1:1 in device pixels, its first row at the bottom; the pointer's
// positions are device pixels too, so the program's pixel arithmetic holds
// at any scale.
class ClientWidget : public QWidget {
public:
    ClientWidget(QWidget* parent, HWND hwnd) : QWidget(parent), m_hwnd(hwnd)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAcceptDrops(true);
    }
    HWND Hwnd() const { return m_hwnd; }
    // The surface's size in device pixels, as the layer has it.
    void SetDeviceSize(LONG cx, LONG cy)
    {
        m_cxDevice = cx;
        m_cyDevice = cy;
    }

    // A rectangle of the layer (device pixels, origin lower left) as the
    // widget rectangle that covers it.
    QRect ToWidget(const RECTL& r) const
    {
        return LogicalBounds(QRect(r.xLeft, m_cyDevice - r.yTop, r.xRight - r.xLeft, r.yTop - r.yBottom),
                             DeviceRatio(this));
    }
    // The pointer at a logical widget position, in the layer's coordinates.
    POINTL ToLayer(QPointF p) const
    {
        const QPoint d = DevicePoint(p, DeviceRatio(this));
        return POINTL{d.x(), m_cyDevice - 1 - d.y()};
    }
    // The layer's point (x, y) as a logical widget position.
    QPointF FromLayer(LONG x, LONG y) const
    {
        return LogicalPoint(QPoint(x, m_cyDevice - 1 - y), DeviceRatio(this));
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        const qreal dpr = DeviceRatio(this);
        const QRect wanted = DeviceBounds(e->rect(), dpr);
        const QRect q = wanted & QRect(0, 0, m_cxDevice, m_cyDevice);
        QPainter painter(this);
        // Where a fractional scale makes the widget a pixel larger than the
        // surface, the rest is black.
        if (q != wanted)
            painter.fillRect(e->rect(), Qt::black);
        if (q.isEmpty())
            return;
        const RECTL r{q.left(), m_cyDevice - (q.top() + q.height()), q.left() + q.width(), m_cyDevice - q.top()};
        QImage& image = PaintImage(q.size());
        const QRect part(0, 0, q.width(), q.height());
        if (!HostCopySurface(m_hwnd, r, image.bits(), static_cast<int>(image.bytesPerLine())))
            image.fill(Qt::black);
        // One image pixel is one device pixel: no scaling, no blur.
        image.setDevicePixelRatio(dpr);
        painter.drawImage(LogicalPoint(q.topLeft(), dpr), image, part);
        PaintOverlay(painter, m_hwnd);
    }
    // Button 1's release always follows its press: where a popup or a box
    // took the release, the next pointer event without the button held
    // delivers it.
    void mousePressEvent(QMouseEvent* e) override
    {
        EndLostSelect(e);
        if (e->button() == Qt::LeftButton) {
            m_fButton1Down = true;
            WinPostMsg(m_hwnd, WM_BEGINSELECT, Position(e), MPFROM2SHORT(TRUE, ShiftFlags(e->modifiers())));
        } else if (e->button() == Qt::MiddleButton) {
            m_fButton3Down = true;
            WinPostMsg(m_hwnd, WM_BUTTON3DOWN, Position(e), MPFROM2SHORT(0, ShiftFlags(e->modifiers())));
        } else if (e->button() == Qt::RightButton) {
            WinPostMsg(m_hwnd, WM_CONTEXTMENU, Position(e), MPFROM2SHORT(TRUE, 0));
        } else if (e->button() == Qt::BackButton || e->button() == Qt::ForwardButton) {
            WinPostMsg(m_hwnd, WM_XBUTTONDOWN, Position(e), MPFROMSHORT(e->button() == Qt::BackButton ? 8 : 9));
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        EndLostSelect(e);
        WinPostMsg(m_hwnd, WM_MOUSEMOVE, Position(e), nullptr);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton) {
            m_fButton1Down = false;
            WinPostMsg(m_hwnd, WM_ENDSELECT, Position(e), MPFROMSHORT(TRUE));
        } else if (e->button() == Qt::MiddleButton && m_fButton3Down) {
            m_fButton3Down = false;
            WinPostMsg(m_hwnd, WM_BUTTON3UP, Position(e), MPFROM2SHORT(0, ShiftFlags(e->modifiers())));
        }
    }
    // One notch is 120 eighths of a degree; a finer wheel's parts add up.
    void wheelEvent(QWheelEvent* e) override
    {
        m_wheelEighths += e->angleDelta().y();
        const int notches = m_wheelEighths / 120;
        m_wheelEighths -= notches * 120;
        if (notches != 0) {
            const POINTL p = ToLayer(e->position());  // device pixels, as every pointer position
            WinPostMsg(m_hwnd, WM_MOUSEWHEEL, MPFROM2SHORT(static_cast<USHORT>(p.x), static_cast<USHORT>(p.y)),
                       MPFROM2SHORT(static_cast<USHORT>(static_cast<SHORT>(notches)), ShiftFlags(e->modifiers())));
        }
        e->accept();
    }
    // The keyboard went elsewhere (another window, a popup menu, a box):
    // the keys that went down here will come up there, so their releases
    // are delivered here now.
    void focusOutEvent(QFocusEvent* e) override
    {
        for (const auto& [physical, down] : m_keysDown) {
            const USHORT fl = static_cast<USHORT>(KC_KEYUP | KC_PREVDOWN | (down.vk ? KC_VIRTUALKEY : 0));
            WinPostMsg(m_hwnd, WM_CHAR, MPFROM2SHORT(fl, 1), MPFROM2SHORT(down.ch, down.vk));
        }
        m_keysDown.clear();
        HostFocusChanged(m_hwnd, false);
        QWidget::focusOutEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override
    {
        HostFocusChanged(m_hwnd, true);
        QWidget::focusInEvent(e);
    }
    // A drag of files: one item each, the type "Bitmap" for a file whose
    // content is a BMP picture, "PNG" for a PNG one; anything else is an
    // item of no type.
    void dragEnterEvent(QDragEnterEvent* e) override { Offer(e, DM_DRAGOVER); }
    void dragMoveEvent(QDragMoveEvent* e) override { Offer(e, DM_DRAGOVER); }
    void dropEvent(QDropEvent* e) override { Offer(e, DM_DROP); }

    // A held key repeats its press: X without a release between (the
    // driver asks for detectable auto-repeat), other platforms with the
    // toolkit's auto-repeat flag. So the view sees one press, its repeats
    // and one release, posted the moment the key comes up. Only keys whose
    // press was delivered here are repeated and released here: a key held
    // while the keyboard moved in belongs to another window.
    //
    // A key is the physical key, not its character: "+" typed as Shift
    // down, "=" down, Shift up comes up as "=", and keypad + gives the same
    // character as the shifted "=" from another key. The repeats and the
    // release of a key carry what its press did.
    void keyPressEvent(QKeyEvent* e) override
    {
        const auto down = m_keysDown.find(PhysicalKey(e));
        if (down == m_keysDown.end()) {
            if (e->isAutoRepeat())
                return;  // the repeat of a key that went down elsewhere
            const KeyDown pressed{VirtualKey(e->key()), CharOf(e)};
            m_keysDown.emplace(PhysicalKey(e), pressed);
            PostKey(pressed, ShiftFlags(e->modifiers()));
            return;
        }
        PostKey(down->second, static_cast<USHORT>(ShiftFlags(e->modifiers()) | KC_PREVDOWN));
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        if (e->isAutoRepeat())
            return;  // the toolkit saw the repeat itself; its press follows
        const auto down = m_keysDown.find(PhysicalKey(e));
        if (down == m_keysDown.end())
            return;  // it went down in another window
        const KeyDown released = down->second;
        m_keysDown.erase(down);
        const USHORT fl = static_cast<USHORT>(ShiftFlags(e->modifiers()) | KC_KEYUP | KC_PREVDOWN |
                                              (released.vk ? KC_VIRTUALKEY : 0));
        WinPostMsg(m_hwnd, WM_CHAR, MPFROM2SHORT(fl, 1), MPFROM2SHORT(released.ch, released.vk));
    }

private:
    MPARAM Position(QMouseEvent* e) const
    {
        const POINTL p = ToLayer(e->position());
        return MPFROM2SHORT(static_cast<USHORT>(p.x), static_cast<USHORT>(p.y));
    }
    void Offer(QDropEvent* e, ULONG msg)
    {
        std::vector<HostDragItem> items;
        static const QMimeDatabase mimes;
        for (const QUrl& url : e->mimeData()->urls()) {
            HostDragItem item;
            if (url.isLocalFile()) {
                const QFileInfo file(url.toLocalFile());
                item.container = file.absolutePath().toStdString() + "/";
                item.source = file.fileName().toStdString();
                const QString mime = mimes.mimeTypeForFile(file).name();
                if (mime == "image/bmp")
                    item.type = "Bitmap";
                else if (mime == "image/png")
                    item.type = "PNG";
            }
            items.push_back(item);
        }
        const POINTL p = ToLayer(e->position());
        DRAGINFO* pdinfo = HostMakeDraginfo(items, p.x, p.y);
        MRESULT mr = WinSendMsg(m_hwnd, msg, pdinfo, MPFROM2SHORT(static_cast<USHORT>(p.x), static_cast<USHORT>(p.y)));
        DrgFreeDraginfo(pdinfo);
        if (msg == DM_DROP || SHORT1FROMMR(mr) == DOR_DROP)
            e->acceptProposedAction();
        else
            e->ignore();
    }
    static USHORT CharOf(QKeyEvent* e)
    {
        // With Ctrl the key's own character, not the control code X makes
        // of it (Ctrl+S is 's', Ctrl+comma ',').
        if ((e->modifiers() & Qt::ControlModifier) && e->key() >= 0x20 && e->key() < 0x7f) {
            const int key = e->key();
            return static_cast<USHORT>(key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key);
        }
        const QString text = e->text();
        return text.isEmpty() ? 0 : static_cast<USHORT>(text.at(0).unicode());
    }
    struct KeyDown {
        USHORT vk;
        USHORT ch;
    };
    // The key's scan code where the platform gives one (X does); a key
    // event without one (made by a test or another program) is known by
    // its toolkit key.
    static quint64 PhysicalKey(QKeyEvent* e)
    {
        const quint32 scan = e->nativeScanCode();
        return scan != 0 ? scan : (quint64{1} << 32) | static_cast<quint32>(e->key());
    }
    void PostKey(const KeyDown& key, USHORT fl)
    {
        fl = static_cast<USHORT>(fl | (key.vk ? KC_VIRTUALKEY : 0) | (key.ch ? KC_CHAR : 0));
        WinPostMsg(m_hwnd, WM_CHAR, MPFROM2SHORT(fl, 1), MPFROM2SHORT(key.ch, key.vk));
    }
    void EndLostSelect(QMouseEvent* e)
    {
        if (m_fButton3Down && !(e->buttons() & Qt::MiddleButton)) {
            m_fButton3Down = false;
            WinPostMsg(m_hwnd, WM_BUTTON3UP, Position(e), MPFROM2SHORT(0, ShiftFlags(e->modifiers())));
        }
        if (!m_fButton1Down || (e->buttons() & Qt::LeftButton))
            return;
        m_fButton1Down = false;
        WinPostMsg(m_hwnd, WM_ENDSELECT, Position(e), MPFROMSHORT(TRUE));
    }

    // The image a paint copies the surface into, at least as large as the
    // part it paints. It is kept: a new one for every paint took a page
    // fault for every 4 KB of a whole window's picture. It grows in steps,
    // so that a window made larger bit by bit does not make a new one each
    // time.
    QImage& PaintImage(QSize size)
    {
        if (m_paintImage.width() < size.width() || m_paintImage.height() < size.height()) {
            const auto step = [](int have, int want) { return have >= want ? have : (want + 255) / 256 * 256; };
            m_paintImage = QImage(step(m_paintImage.width(), size.width()), step(m_paintImage.height(), size.height()),
                                  QImage::Format_BGR888);
            m_paintImage.fill(Qt::black);
        }
        return m_paintImage;
    }

    HWND m_hwnd;
    LONG m_cxDevice = 0;
    LONG m_cyDevice = 0;
    QImage m_paintImage;
    bool m_fButton1Down = false;
    bool m_fButton3Down = false;
    int m_wheelEighths = 0;
    std::unordered_map<quint64, KeyDown> m_keysDown;  // physical key -> what its press posted
};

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

}  // namespace

QWidget* QtTopLevelOf(HWND hwnd)
{
    if (const auto it = g_frames.find(hwnd); it != g_frames.end())
        return it->second;
    ClientWidget* client = FindClient(hwnd);
    return client ? client->window() : nullptr;
}

namespace {

void QtSurfaceChanged(HWND hwnd, const RECTL* prcl)
{
    if (ClientWidget* client = FindClient(hwnd))
        client->update(client->ToWidget(*prcl));
}

void QtCaptureChanged(HWND hwnd)
{
    static QPointer<ClientWidget> s_grabber;
    if (s_grabber && (hwnd == NULLHANDLE || s_grabber->Hwnd() != hwnd)) {
        s_grabber->releaseMouse();
        s_grabber = nullptr;
    }
    if (ClientWidget* client = hwnd != NULLHANDLE ? FindClient(hwnd) : nullptr) {
        client->grabMouse();
        s_grabber = client;
    }
}

void PostCommand(HWND hwndOwner, USHORT id)
{
    WinPostMsg(hwndOwner, WM_COMMAND, MPFROMSHORT(static_cast<SHORT>(id)), MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

// A real QMenu built from the layer's menu. A submenu with the conditional
// cascade style runs its default item when its own item is chosen (a click
// or Enter on it); its cascade, opened by hovering or the arrow key, offers
// all of its items.
class PopupMenu : public QMenu {
public:
    PopupMenu(HWND hwndMenu, HWND hwndOwner, QWidget* parent) : QMenu(parent), m_hwndOwner(hwndOwner)
    {
        HostMenuInfo info;
        if (!HostQueryMenu(hwndMenu, &info))
            return;
        for (const HostMenuItem& item : info.items) {
            if (item.afStyle & MIS_SEPARATOR) {
                addSeparator();
                continue;
            }
            QAction* action;
            if ((item.afStyle & MIS_SUBMENU) && item.hwndSubMenu != NULLHANDLE) {
                auto* sub = new PopupMenu(item.hwndSubMenu, hwndOwner, this);
                sub->setTitle(QString::fromUtf8(item.szText));
                action = addMenu(sub);
                HostMenuInfo subInfo;
                if (HostQueryMenu(item.hwndSubMenu, &subInfo) && (subInfo.flStyle & MS_CONDITIONALCASCADE) &&
                    subInfo.idDefault != MIT_NONE) {
                    m_cascadeDefaults[action] = subInfo.idDefault;
                    for (QAction* a : sub->actions())
                        if (a->data().toInt() == subInfo.idDefault)
                            sub->setDefaultAction(a);
                }
            } else {
                action = addAction(QString::fromUtf8(item.szText));
                action->setData(item.id);
                const USHORT id = item.id;
                connect(action, &QAction::triggered, [this, id] { PostCommand(m_hwndOwner, id); });
            }
            action->setEnabled(!(item.afAttribute & MIA_DISABLED));
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (RunCascadeDefault(actionAt(e->position().toPoint())))
            return;
        QMenu::mouseReleaseEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && RunCascadeDefault(activeAction()))
            return;
        QMenu::keyPressEvent(e);
    }

private:
    bool RunCascadeDefault(QAction* action)
    {
        auto it = m_cascadeDefaults.find(action);
        if (!action || !action->isEnabled() || it == m_cascadeDefaults.end())
            return false;
        PostCommand(m_hwndOwner, it->second);
        // Close the whole menu, as any chosen item does.
        QWidget* top = this;
        while (auto* parentMenu = qobject_cast<QMenu*>(top->parentWidget()))
            top = parentMenu;
        top->close();
        return true;
    }
    HWND m_hwndOwner;
    std::unordered_map<QAction*, USHORT> m_cascadeDefaults;
};

void QtPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, ULONG)
{
    ClientWidget* client = FindClient(hwndParent);
    if (!client)
        return;
    auto* menu = new PopupMenu(hwndMenu, hwndOwner, nullptr);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Held on the screen by QMenu itself; no item preselected.
    menu->popup(client->mapToGlobal(client->FromLayer(x, y)).toPoint());
}

bool QtQueryPointer(HWND hwnd, POINTL* pptl)
{
    ClientWidget* client = FindClient(hwnd);
    if (!client)
        return false;
    *pptl = client->ToLayer(client->mapFromGlobal(QPointF(QCursor::pos())));
    return true;
}

// A real message box, application-modal; the layer's nested loop keeps
// the program's messages flowing while it is open.
void QtShowMessageBox(ULONG idBox, HWND hwndOwner, const char* pszText, const char* pszCaption, ULONG flStyle)
{
    QWidget* parent = nullptr;
    if (ClientWidget* client = FindClient(hwndOwner))
        parent = client->window();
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
