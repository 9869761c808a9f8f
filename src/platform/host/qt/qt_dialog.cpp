#include "qt_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "../../pmdlg.h"
#include "../../pmmenu.h"
#include "../driver.h"
#include "qt_windows.h"

namespace {

// Dialog units: a quarter of the dialog font's average character width and
// an eighth of its height, so the templates grow with the font and the
// screen's scale and every text keeps the room its box was drawn for.
struct DialogUnits {
    double x, y;
    int Left(SHORT v) const { return static_cast<int>(v * x + 0.5); }
    int Top(SHORT v) const { return static_cast<int>(v * y + 0.5); }
};

DialogUnits UnitsOf(const QFont& font)
{
    const QFontMetricsF fm(font);
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const double cxAverage = fm.horizontalAdvance(letters) / static_cast<double>(letters.size());
    return DialogUnits{cxAverage / 4, fm.height() / 8};
}

QFont FontOf(PCSZ pszFont, const QFont& dialogFont)
{
    // "8.Helv", "12.Helvetica Bold": the size, a dot, the face. A template's
    // small print (a 6-point face) is never drawn smaller than the dialog's
    // own font: below that it cannot be read on today's screens.
    if (!pszFont)
        return dialogFont;
    const QString text = QString::fromLatin1(pszFont);
    const qsizetype dot = text.indexOf('.');
    QString face = text.mid(dot + 1);
    QFont font(dialogFont);
    font.setPointSizeF(std::max(text.left(dot).toDouble(), dialogFont.pointSizeF()));
    if (face.endsWith(" Bold")) {
        font.setBold(true);
        face.chop(5);
    }
    font.setFamily(face == "Helv" ? "Helvetica" : face);
    return font;
}

// A static text keeps its box; a face wider than the dialog's font
// that would cut the text off there is made smaller until it fits.
void FitText(QWidget* w, const QString& text)
{
    QFont font = w->font();
    while (font.pointSizeF() > 4 && QFontMetricsF(font).horizontalAdvance(text) > w->contentsRect().width())
        font.setPointSizeF(font.pointSizeF() - 0.5);
    w->setFont(font);
}

void PostCommand(HWND hwndDlg, USHORT id)
{
    WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(static_cast<SHORT>(id)), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
}

// The style draws a control's focus mark only once a Tab has been
// pressed in the window; a dialog shows it at once, on every control.
template <class Widget, class Option>
class Marked : public Widget {
public:
    using Widget::Widget;

protected:
    void initStyleOption(Option* option) const override
    {
        Widget::initStyleOption(option);
        if (this->hasFocus())
            option->state |= QStyle::State_KeyboardFocusChange;
    }
};

using Slider = Marked<QSlider, QStyleOptionSlider>;
using CheckBox = Marked<QCheckBox, QStyleOptionButton>;

// The style shows a default button the same with and without the focus;
// this one draws the focus frame as well.
class PushButton : public Marked<QPushButton, QStyleOptionButton> {
public:
    using Marked::Marked;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPushButton::paintEvent(e);
        if (!hasFocus())
            return;
        QStyleOptionButton button;
        initStyleOption(&button);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &button, this);
        QStylePainter painter(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
};

class Dialog : public QDialog {
public:
    // Over its owner's window, which it is centred on when it is shown.
    Dialog(HWND hwndDlg, QWidget* pOwner) : QDialog(pOwner), m_hwnd(hwndDlg) {}

    void reject() override { PostCommand(m_hwnd, DID_CANCEL); }  // Escape: the dialog procedure decides

    // The arrow keys go from control to control within a group (from a
    // WS_GROUP control to the next one), in the order they are added.
    void AddControl(QWidget* w, int group) { m_controls.push_back({w, group}); }
    // The control's widget, which the program's own changes go to.
    void AddMirror(HWND hwndControl, QWidget* w) { m_mirrors.emplace_back(hwndControl, w); }
    // The controls' values and limits as the layer has them now, shown
    // without telling the layer back.
    void Mirror(const HostDialogInfo& info)
    {
        for (const auto& [hwnd, w] : m_mirrors) {
            const auto c = std::find_if(info.controls.begin(), info.controls.end(),
                                        [hwnd = hwnd](const HostControlInfo& ci) { return ci.hwnd == hwnd; });
            if (c == info.controls.end())
                continue;
            const QSignalBlocker quiet(w);
            if (auto* check = qobject_cast<QCheckBox*>(w)) {
                check->setChecked(c->value != 0);
            } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
                spin->setRange(c->lo, c->hi);
                spin->setValue(c->value);
            } else if (auto* slider = qobject_cast<QSlider*>(w)) {
                slider->setValue(c->value);
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                MirrorEntryField(edit, *c);
            }
        }
    }

protected:
    // Text the user is typing stays as it is (with its cursor) where the
    // layer has the same; a selection the program set takes the keyboard.
    static void MirrorEntryField(QLineEdit* edit, const HostControlInfo& c)
    {
        const QString text = QString::fromUtf8(c.text);
        if (edit->text() != text)
            edit->setText(text);
        edit->setMaxLength(c.cchLimit > 0 ? static_cast<int>(c.cchLimit) : 32767);
        if (edit->property("selSerial").toUInt() != c.selSerial) {
            edit->setProperty("selSerial", c.selSerial);
            edit->setFocus(Qt::OtherFocusReason);
            edit->setSelection(static_cast<int>(c.selFirst), static_cast<int>(c.selLast - c.selFirst));
        }
    }
    void closeEvent(QCloseEvent* e) override
    {
        e->ignore();
        PostCommand(m_hwnd, DID_CANCEL);
    }
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return QDialog::eventFilter(obj, e);
        const int key = static_cast<QKeyEvent*>(e)->key();
        int step = 0;
        if (key == Qt::Key_Down || key == Qt::Key_Right)
            step = 1;
        else if (key == Qt::Key_Up || key == Qt::Key_Left)
            step = -1;
        const auto it = std::find_if(m_controls.begin(), m_controls.end(), [obj](const auto& c) { return c.w == obj; });
        if (step == 0 || it == m_controls.end())
            return QDialog::eventFilter(obj, e);
        std::vector<QWidget*> group;
        for (const auto& c : m_controls)
            if (c.group == it->group && c.w->isEnabled() && c.w->isVisible())
                group.push_back(c.w);
        const auto at = std::find(group.begin(), group.end(), it->w) - group.begin();
        const auto n = static_cast<std::ptrdiff_t>(group.size());
        if (at == n)
            return QDialog::eventFilter(obj, e);
        QWidget* next = group[static_cast<size_t>((at + step + n) % n)];
        next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

private:
    struct Control {
        QWidget* w;
        int group;
    };
    HWND m_hwnd;
    std::vector<Control> m_controls;
    std::vector<std::pair<HWND, QWidget*>> m_mirrors;
};

// A dialog goes with its owner's window if that goes first.
std::unordered_map<HWND, QPointer<Dialog>> g_dialogs;

// A control's box in pixels; edges are rounded, so boxes that touch in
// dialog units touch on the screen.
QRect Place(const DLGCONTROL& t, const DialogUnits& du, int height)
{
    const int left = du.Left(t.x), right = du.Left(static_cast<SHORT>(t.x + t.cx));
    const int bottom = height - du.Top(t.y), top = height - du.Top(static_cast<SHORT>(t.y + t.cy));
    return QRect(left, top, right - left, bottom - top);
}

// A push button whose box is too small for its text in its font grows
// around the middle of its box, held inside the dialog: it stays where the
// template put it and becomes a target that can be read and hit.
QRect FitButton(QRect r, const QFont& font, const QString& text, QSize dialog)
{
    const QFontMetrics fm(font);
    const int cx = std::max(r.width(), fm.horizontalAdvance(text) + 2 * fm.averageCharWidth() + 8);
    const int cy = std::max(r.height(), fm.height() + 8);
    QRect grown(0, 0, cx, cy);
    grown.moveCenter(r.center());
    grown.moveLeft(std::clamp(grown.left(), 0, std::max(0, dialog.width() - cx)));
    grown.moveTop(std::clamp(grown.top(), 0, std::max(0, dialog.height() - cy)));
    return grown;
}

QWidget* MakeSlider(QWidget* parent, const HostControlInfo& c, QRect r)
{
    auto* box = new QWidget(parent);
    box->setGeometry(r);
    auto* slider = new Slider(Qt::Horizontal, box);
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
        label->setFont(FontOf(c.pTemplate->pszFont, parent->font()));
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
    auto* dlg = new Dialog(hwndDlg, QtTopLevelOf(info.hwndOwner));
    dlg->setWindowTitle(QString::fromUtf8(t.pszTitle));
    dlg->setWindowModality(Qt::ApplicationModal);
    // A title bar and, with FCF_SYSMENU, the close button: no minimise or
    // maximise button, which a dialog of a fixed size has no use for.
    dlg->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        ((t.flFrame & FCF_SYSMENU) ? Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                                                   : Qt::WindowType(0)));
    const DialogUnits du = UnitsOf(dlg->font());
    const int width = du.Left(t.cx), height = du.Top(t.cy);
    dlg->setFixedSize(width, height);
    struct Focusable {
        QWidget* w;
        QRect box;
        int group;
        bool fArrows;  // the arrow keys move to the group's next control
        USHORT id;
    };
    std::vector<Focusable> focusables;
    int group = 0;
    QWidget* firstTabStop = nullptr;  // in the template's order
    for (const HostControlInfo& c : info.controls) {
        const DLGCONTROL& ct = *c.pTemplate;
        const QRect r = Place(ct, du, height);
        const QString text = QString::fromUtf8(ct.pszText ? ct.pszText : "");
        const QFont font = FontOf(ct.pszFont, dlg->font());
        if (ct.flStyle & WS_GROUP)
            ++group;
        QWidget* focusable = nullptr;
        bool fArrows = false;
        if (std::strcmp(ct.pszClass, WC_STATIC) == 0 && (ct.flStyle & 0xF) == SS_GROUPBOX) {
            auto* box = new QGroupBox(text, dlg);
            box->setFont(font);
            box->setGeometry(r);
            box->lower();
        } else if (std::strcmp(ct.pszClass, WC_STATIC) == 0) {
            auto* label = new QLabel(text, dlg);
            label->setFont(font);
            label->setGeometry(r);
            label->setAlignment((ct.flStyle & DT_CENTER) ? Qt::AlignHCenter | Qt::AlignVCenter
                                                         : Qt::AlignLeft | Qt::AlignVCenter);
            if (ct.rgbForeground != RGB_NONE) {
                QPalette pal = label->palette();
                pal.setColor(QPalette::WindowText, QColor::fromRgb(ct.rgbForeground));
                label->setPalette(pal);
            }
            FitText(label, text);
        } else if (std::strcmp(ct.pszClass, WC_BUTTON) == 0 && (ct.flStyle & 0xF) == BS_AUTOCHECKBOX) {
            auto* check = new CheckBox(text, dlg);
            check->setFont(font);
            check->setGeometry(r);
            check->setChecked(c.value != 0);
            const HWND hwnd = c.hwnd;
            QObject::connect(check, &QCheckBox::toggled, [hwnd](bool on) { HostControlChanged(hwnd, on ? 1 : 0); });
            dlg->AddMirror(hwnd, check);
            focusable = check;
            fArrows = true;
        } else if (std::strcmp(ct.pszClass, WC_BUTTON) == 0) {
            auto* button = new PushButton(text, dlg);
            button->setFont(font);
            button->setGeometry(FitButton(r, font, text, dlg->size()));
            // Enter presses the button that has the focus, else the
            // BS_DEFAULT one.
            button->setDefault((ct.flStyle & BS_DEFAULT) != 0);
            button->setAutoDefault(true);
            const USHORT id = ct.id;
            QObject::connect(button, &QPushButton::clicked, [hwndDlg, id] { PostCommand(hwndDlg, id); });
            focusable = button;
            fArrows = true;
        } else if (std::strcmp(ct.pszClass, WC_SPINBUTTON) == 0) {
            auto* spin = new QSpinBox(dlg);
            spin->setFont(font);
            spin->setGeometry(r.adjusted(0, 0, 0, 6));
            spin->setRange(c.lo, c.hi);
            spin->setValue(c.value);
            spin->setAlignment(Qt::AlignRight);
            const HWND hwnd = c.hwnd;
            QObject::connect(spin, &QSpinBox::valueChanged, [hwnd](int v) { HostControlChanged(hwnd, v); });
            dlg->AddMirror(hwnd, spin);
            focusable = spin;
        } else if (std::strcmp(ct.pszClass, WC_ENTRYFIELD) == 0) {
            auto* edit = new QLineEdit(dlg);
            edit->setFont(font);
            edit->setGeometry(r.adjusted(0, 0, 0, 4));
            edit->setAlignment((ct.flStyle & ES_RIGHT) ? Qt::AlignRight : Qt::AlignLeft);
            edit->setProperty("selSerial", c.selSerial);
            edit->setText(QString::fromUtf8(c.text));
            if (c.cchLimit > 0)
                edit->setMaxLength(static_cast<int>(c.cchLimit));
            const HWND hwnd = c.hwnd;
            QObject::connect(edit, &QLineEdit::textEdited,
                             [hwnd](const QString& typed) { HostControlTextChanged(hwnd, typed.toUtf8().constData()); });
            dlg->AddMirror(hwnd, edit);
            focusable = edit;
        } else if (std::strcmp(ct.pszClass, WC_SLIDER) == 0) {
            focusable = MakeSlider(dlg, c, r);
            focusable->parentWidget()->setFont(font);
            dlg->AddMirror(c.hwnd, focusable);
        }
        if (!focusable)
            continue;
        focusable->setProperty("idControl", ct.id);
        if (!firstTabStop && (ct.flStyle & WS_TABSTOP))
            firstTabStop = focusable;
        focusables.push_back({focusable, r, group, fArrows, ct.id});
    }
    // The keyboard goes through the controls as they are read: from the
    // top, and from the left along a row (the template lists them in the
    // order they were drawn in). Tab reaches every control, with a tab stop
    // or not, so that a keyboard alone can work every one of them.
    std::stable_sort(focusables.begin(), focusables.end(), [](const Focusable& a, const Focusable& b) {
        return a.box.top() != b.box.top() ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
    });
    QWidget* previous = nullptr;
    // The template's initial focus item, else its first tab stop (as the
    // template lists them), else the first control; each time the dialog
    // opens.
    QWidget* first = firstTabStop ? firstTabStop : focusables.empty() ? nullptr : focusables.front().w;
    for (const Focusable& f : focusables) {
        f.w->setFocusPolicy(Qt::StrongFocus);
        dlg->AddControl(f.w, f.group);
        if (f.fArrows)
            f.w->installEventFilter(dlg);
        if (previous)
            QWidget::setTabOrder(previous, f.w);
        previous = f.w;
        if (t.idFocus != 0 && f.id == t.idFocus)
            first = f.w;
    }
    if (first)
        first->setFocus(Qt::TabFocusReason);
    g_dialogs[hwndDlg] = dlg;
    dlg->show();
    dlg->activateWindow();
}

void QtDestroyDialog(HWND hwndDlg)
{
    auto it = g_dialogs.find(hwndDlg);
    if (it == g_dialogs.end())
        return;
    // At once: a deleteLater() made outside the toolkit's event handling
    // waits for an event loop that the program never runs (it pumps events
    // itself), and every dialog stayed as a hidden window. Nothing of the
    // dialog is on the stack here; its buttons only post.
    Dialog* dlg = it->second;
    g_dialogs.erase(it);
    delete dlg;
}

QWidget* QtDialogWidget(HWND hwndDlg)
{
    const auto it = g_dialogs.find(hwndDlg);
    return it != g_dialogs.end() ? it->second.data() : nullptr;
}

void QtDialogChanged(HWND hwndDlg)
{
    const auto it = g_dialogs.find(hwndDlg);
    HostDialogInfo info;
    if (it == g_dialogs.end() || !it->second || !HostQueryDialog(hwndDlg, &info))
        return;
    it->second->Mirror(info);
}
