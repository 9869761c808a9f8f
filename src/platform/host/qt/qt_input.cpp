// The client widget's input: the pointer's buttons, moves and wheel, the
// keys, the focus and the drags of files, posted as the layer's messages;
// the pointer's capture and position.
#include "qt_client.h"
#include "qt_input.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <vector>

#include "../../pmdrag.h"
#include "../../pmwin.h"
#include "../driver.h"
#include "qt_windows.h"

namespace {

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

}  // namespace

// Button 1's release always follows its press: where a popup or a box
// took the release, the next pointer event without the button held
// delivers it.
void ClientWidget::mousePressEvent(QMouseEvent* e)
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

void ClientWidget::mouseMoveEvent(QMouseEvent* e)
{
    EndLostSelect(e);
    WinPostMsg(m_hwnd, WM_MOUSEMOVE, Position(e), nullptr);
}

void ClientWidget::mouseReleaseEvent(QMouseEvent* e)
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
void ClientWidget::wheelEvent(QWheelEvent* e)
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
void ClientWidget::focusOutEvent(QFocusEvent* e)
{
    for (const auto& [physical, down] : m_keysDown) {
        const USHORT fl = static_cast<USHORT>(KC_KEYUP | KC_PREVDOWN | (down.vk ? KC_VIRTUALKEY : 0));
        WinPostMsg(m_hwnd, WM_CHAR, MPFROM2SHORT(fl, 1), MPFROM2SHORT(down.ch, down.vk));
    }
    m_keysDown.clear();
    HostFocusChanged(m_hwnd, false);
    QWidget::focusOutEvent(e);
}

void ClientWidget::focusInEvent(QFocusEvent* e)
{
    HostFocusChanged(m_hwnd, true);
    QWidget::focusInEvent(e);
}

// A drag of files: one item each, the type "Bitmap" for a file whose
// content is a BMP picture, "PNG" for a PNG one; anything else is an
// item of no type.
void ClientWidget::dragEnterEvent(QDragEnterEvent* e) { Offer(e, DM_DRAGOVER); }
void ClientWidget::dragMoveEvent(QDragMoveEvent* e) { Offer(e, DM_DRAGOVER); }
void ClientWidget::dropEvent(QDropEvent* e) { Offer(e, DM_DROP); }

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
void ClientWidget::keyPressEvent(QKeyEvent* e)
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

void ClientWidget::keyReleaseEvent(QKeyEvent* e)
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

MPARAM ClientWidget::Position(QMouseEvent* e) const
{
    const POINTL p = ToLayer(e->position());
    return MPFROM2SHORT(static_cast<USHORT>(p.x), static_cast<USHORT>(p.y));
}

void ClientWidget::Offer(QDropEvent* e, ULONG msg)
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

USHORT ClientWidget::CharOf(QKeyEvent* e)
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

// The key's scan code where the platform gives one (X does); a key
// event without one (made by a test or another program) is known by
// its toolkit key.
quint64 ClientWidget::PhysicalKey(QKeyEvent* e)
{
    const quint32 scan = e->nativeScanCode();
    return scan != 0 ? scan : (quint64{1} << 32) | static_cast<quint32>(e->key());
}

void ClientWidget::PostKey(const KeyDown& key, USHORT fl)
{
    fl = static_cast<USHORT>(fl | (key.vk ? KC_VIRTUALKEY : 0) | (key.ch ? KC_CHAR : 0));
    WinPostMsg(m_hwnd, WM_CHAR, MPFROM2SHORT(fl, 1), MPFROM2SHORT(key.ch, key.vk));
}

void ClientWidget::EndLostSelect(QMouseEvent* e)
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

bool QtQueryPointer(HWND hwnd, POINTL* pptl)
{
    ClientWidget* client = FindClient(hwnd);
    if (!client)
        return false;
    *pptl = client->ToLayer(client->mapFromGlobal(QPointF(QCursor::pos())));
    return true;
}
