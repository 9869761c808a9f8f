#include "qt_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <cstring>
#include <unordered_map>

#include "../../pmdlg.h"
#include "../../pmmenu.h"
#include "../driver.h"

namespace {

// Dialog units: a quarter of an average character's width, an eighth of
// its height, for the dialog's 8-point font.
constexpr double DU_X = 1.6;
constexpr double DU_Y = 2.0;

QFont FontOf(PCSZ pszFont, const QFont& fallback)
{
    // "8.Helv", "12.Helvetica Bold": the size, a dot, the face.
    if (!pszFont)
        return fallback;
    const QString text = QString::fromLatin1(pszFont);
    const qsizetype dot = text.indexOf('.');
    QString face = text.mid(dot + 1);
    QFont font(fallback);
    font.setPointSize(text.left(dot).toInt());
    if (face.endsWith(" Bold")) {
        font.setBold(true);
        face.chop(5);
    }
    font.setFamily(face == "Helv" ? "Helvetica" : face);
    return font;
}

void PostCommand(HWND hwndDlg, USHORT id)
{
    WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(static_cast<SHORT>(id)), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
}

class Dialog : public QDialog {
public:
    explicit Dialog(HWND hwndDlg) : m_hwnd(hwndDlg) {}

    void reject() override { PostCommand(m_hwnd, DID_CANCEL); }  // Escape: the dialog procedure decides

protected:
    void closeEvent(QCloseEvent* e) override
    {
        e->ignore();
        PostCommand(m_hwnd, DID_CANCEL);
    }

private:
    HWND m_hwnd;
};

std::unordered_map<HWND, Dialog*> g_dialogs;

QRect Place(const DLGCONTROL& t, int height)
{
    const int left = static_cast<int>(t.x * DU_X), top = height - static_cast<int>((t.y + t.cy) * DU_Y);
    return QRect(left, top, static_cast<int>(t.cx * DU_X), static_cast<int>(t.cy * DU_Y));
}

QWidget* MakeSlider(QWidget* parent, const HostControlInfo& c, QRect r)
{
    auto* box = new QWidget(parent);
    box->setGeometry(r);
    auto* slider = new QSlider(Qt::Horizontal, box);
    const int n = c.pTemplate->pSlider ? c.pTemplate->pSlider->usScale1Increments : 1;
    slider->setRange(0, n - 1);
    slider->setValue(c.value);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    slider->setPageStep(std::max(1, n / 10));
    slider->setGeometry(0, 0, r.width(), r.height() / 2 + 4);
    const HWND hwnd = c.hwnd;
    QObject::connect(slider, &QSlider::valueChanged, [hwnd](int v) { HostControlChanged(hwnd, v); });
    // The scale texts under their ticks.
    for (const auto& [tick, text] : c.scaleTexts) {
        auto* label = new QLabel(QString::fromUtf8(text), box);
        label->setFont(FontOf(c.pTemplate->pszFont, label->font()));
        label->adjustSize();
        const int margin = 8;
        const int x = margin + (r.width() - 2 * margin) * tick / std::max(1, n - 1) - label->width() / 2;
        label->move(std::clamp(x, 0, r.width() - label->width()), r.height() / 2 + 4);
    }
    return slider;
}

}  // namespace

void QtShowDialog(HWND hwndDlg)
{
    HostDialogInfo info;
    if (!HostQueryDialog(hwndDlg, &info))
        return;
    const DLGTEMPLATE& t = *info.pTemplate;
    auto* dlg = new Dialog(hwndDlg);
    dlg->setWindowTitle(QString::fromUtf8(t.pszTitle));
    dlg->setWindowModality(Qt::ApplicationModal);
    if (!(t.flFrame & FCF_SYSMENU))
        dlg->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const int width = static_cast<int>(t.cx * DU_X), height = static_cast<int>(t.cy * DU_Y);
    dlg->setFixedSize(width, height);
    QWidget* previous = nullptr;
    for (const HostControlInfo& c : info.controls) {
        const DLGCONTROL& ct = *c.pTemplate;
        const QRect r = Place(ct, height);
        const QString text = QString::fromUtf8(ct.pszText ? ct.pszText : "");
        QWidget* focusable = nullptr;
        QWidget* w = nullptr;
        if (std::strcmp(ct.pszClass, WC_STATIC) == 0 && (ct.flStyle & 0xF) == SS_GROUPBOX) {
            auto* group = new QGroupBox(text, dlg);
            group->setGeometry(r);
            group->lower();
            w = group;
        } else if (std::strcmp(ct.pszClass, WC_STATIC) == 0) {
            auto* label = new QLabel(text, dlg);
            label->setGeometry(r);
            label->setAlignment((ct.flStyle & DT_CENTER) ? Qt::AlignHCenter | Qt::AlignVCenter
                                                         : Qt::AlignLeft | Qt::AlignVCenter);
            if (ct.rgbForeground != RGB_NONE) {
                QPalette pal = label->palette();
                pal.setColor(QPalette::WindowText, QColor::fromRgb(ct.rgbForeground));
                label->setPalette(pal);
            }
            w = label;
        } else if (std::strcmp(ct.pszClass, WC_BUTTON) == 0 && (ct.flStyle & 0xF) == BS_AUTOCHECKBOX) {
            auto* check = new QCheckBox(text, dlg);
            check->setGeometry(r);
            check->setChecked(c.value != 0);
            const HWND hwnd = c.hwnd;
            QObject::connect(check, &QCheckBox::toggled, [hwnd](bool on) { HostControlChanged(hwnd, on ? 1 : 0); });
            w = focusable = check;
        } else if (std::strcmp(ct.pszClass, WC_BUTTON) == 0) {
            auto* button = new QPushButton(text, dlg);
            button->setGeometry(r);
            button->setDefault((ct.flStyle & BS_DEFAULT) != 0);
            button->setAutoDefault(false);
            const USHORT id = ct.id;
            QObject::connect(button, &QPushButton::clicked, [hwndDlg, id] { PostCommand(hwndDlg, id); });
            w = focusable = button;
        } else if (std::strcmp(ct.pszClass, WC_SPINBUTTON) == 0) {
            auto* spin = new QSpinBox(dlg);
            spin->setGeometry(r.adjusted(0, 0, 0, 6));
            spin->setRange(c.lo, c.hi);
            spin->setValue(c.value);
            spin->setAlignment(Qt::AlignRight);
            const HWND hwnd = c.hwnd;
            QObject::connect(spin, &QSpinBox::valueChanged, [hwnd](int v) { HostControlChanged(hwnd, v); });
            w = focusable = spin;
        } else if (std::strcmp(ct.pszClass, WC_SLIDER) == 0) {
            focusable = MakeSlider(dlg, c, r);
            w = focusable->parentWidget();
        }
        if (w)
            w->setFont(FontOf(ct.pszFont, w->font()));
        if (focusable) {
            // The template's order is the tab order.
            if (previous)
                QWidget::setTabOrder(previous, focusable);
            previous = focusable;
        }
    }
    // FS_MOUSEALIGN: placed relative to the pointer, held on the screen.
    QPoint pos(QCursor::pos().x() + static_cast<int>(t.x * DU_X),
               QCursor::pos().y() - static_cast<int>(t.y * DU_Y) - height);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->availableGeometry();
        pos.setX(std::clamp(pos.x(), g.left(), std::max(g.left(), g.right() - width)));
        pos.setY(std::clamp(pos.y(), g.top(), std::max(g.top(), g.bottom() - height)));
    }
    dlg->move(pos);
    g_dialogs[hwndDlg] = dlg;
    dlg->show();
    dlg->activateWindow();
}

void QtDestroyDialog(HWND hwndDlg)
{
    auto it = g_dialogs.find(hwndDlg);
    if (it == g_dialogs.end())
        return;
    it->second->hide();
    it->second->deleteLater();
    g_dialogs.erase(it);
}
