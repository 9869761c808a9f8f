// The program's dialog templates as the Qt driver shows them, on Qt's
// offscreen platform: the keyboard's way through the Settings controls,
// the focus mark of each, and every text whole in its box at several
// dialog font sizes.
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QTimer>
#include <functional>
#include <map>
#include <vector>

#include "qt_offscreen.h"

#include "dialogs/dialog.h"
#include "dialogs/dialogs.h"
#include "viewdata/profile.h"

namespace {

constexpr ULONG UM_INSPECT = WM_USER + 0x77;
std::function<void(QDialog*)> g_inspect;

// Looks at the dialog once the driver shows it, then ends it.
MRESULT InspectDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        WinPostMsg(hwndDlg, UM_INSPECT, nullptr, nullptr);
        return nullptr;
    case UM_INSPECT: {
        QDialog* dlg = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                dlg = d;
        EXPECT_NE(dlg, nullptr) << "the driver shows a dialog";
        if (dlg) {
            dlg->activateWindow();
            for (int i = 0; i < 1000 && !dlg->isActiveWindow(); ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            EXPECT_TRUE(dlg->isActiveWindow());
            g_inspect(dlg);
        }
        WinDismissDlg(hwndDlg, 1);
        return nullptr;
    }
    default:
        return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
    }
}

class QtDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartQtOffscreen();
        RegisterDialogResources();
        s_font = QApplication::font();
    }
    void TearDown() override { QApplication::setFont(s_font); }

    static void Run(ULONG idDlg, std::function<void(QDialog*)> inspect, HWND hwndOwner = NULLHANDLE)
    {
        g_inspect = std::move(inspect);
        EXPECT_EQ(WinDlgBox(HWND_DESKTOP, hwndOwner, InspectDlgProc, 0, idDlg, nullptr), 1u);
    }
    // The focused control's id, and the command that a key there posts
    // (0: none).
    struct KeyResult {
        USHORT idFocus;
        USHORT idCommand;
    };
    static KeyResult PressForCommand(int key)
    {
        const USHORT idFocus = Id(QApplication::focusWidget());
        Press(key);
        USHORT idCommand = 0;
        QMSG qmsg;
        while (WinPeekMsg(StartQtOffscreen(), &qmsg, NULLHANDLE, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            idCommand = SHORT1FROMMP(qmsg.mp1);
        return KeyResult{idFocus, idCommand};
    }
    static void FocusControl(QDialog* dlg, USHORT id)
    {
        for (QWidget* c : dlg->findChildren<QWidget*>())
            if (Id(c) == id)
                c->setFocus(Qt::OtherFocusReason);
    }
    static USHORT Id(QWidget* w) { return w ? static_cast<USHORT>(w->property("idControl").toUInt()) : 0; }
    static USHORT Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
        return Id(QApplication::focusWidget());
    }

    static inline QFont s_font;
};

// Tab goes through every control as they are read, from the top and from
// the left along a row, and comes round; the arrow keys go through a
// template's group in the same order; each control looks different with
// the focus than without.
TEST_F(QtDialogs, SettingsKeyboardOrderAndFocusMarks)
{
    Run(IDD_SETTINGS, [](QDialog* dlg) {
        // The limit field, right of the slider's title, is read first of
        // all and comes after the last row.
        const USHORT tabs[] = {IDC_BW,       IDC_SMOOTH, IDC_LINEAR, IDC_COLORCHANGE, IDC_SEED,   IDC_PROPORTIONAL,
                               IDC_IDLEPRIO, IDB_OK,     IDB_CANCEL, IDB_SAVE,        IDC_LIMIT, IDC_MAXITER};
        std::map<USHORT, QImage> focused, unfocused;
        QWidget* w = QApplication::focusWidget();
        EXPECT_EQ(Id(w), IDC_MAXITER) << "the first tab stop has the focus";
        for (USHORT expected : tabs) {
            focused[Id(w)] = w->grab().toImage();
            EXPECT_EQ(Press(Qt::Key_Tab), expected);
            unfocused[Id(w)] = w->grab().toImage();
            w = QApplication::focusWidget();
        }
        for (const auto& [id, image] : focused)
            EXPECT_NE(image, unfocused[id]) << "the focus mark of control " << id;
        EXPECT_EQ(Press(Qt::Key_Backtab, Qt::ShiftModifier), IDC_LIMIT);
        EXPECT_EQ(Press(Qt::Key_Backtab, Qt::ShiftModifier), IDB_SAVE);

        const struct {
            USHORT from;
            int key;
            USHORT to;
        } arrows[] = {
            {IDC_BW, Qt::Key_Down, IDC_SMOOTH},     {IDC_SMOOTH, Qt::Key_Right, IDC_LINEAR},
            {IDC_LINEAR, Qt::Key_Down, IDB_CANCEL},
            {IDB_CANCEL, Qt::Key_Down, IDC_BW},     {IDC_BW, Qt::Key_Up, IDB_CANCEL},
            {IDC_IDLEPRIO, Qt::Key_Down, IDB_SAVE}, {IDB_SAVE, Qt::Key_Left, IDC_IDLEPRIO},
            {IDC_PROPORTIONAL, Qt::Key_Down, IDC_PROPORTIONAL},
        };
        for (const auto& a : arrows) {
            FocusControl(dlg, a.from);
            EXPECT_EQ(Press(a.key), a.to) << "from " << a.from << " with key " << a.key;
        }
    });
}

// At every open the first control has the focus (or the template's initial
// focus item); Enter presses the push button that has the focus, else the
// default one (the first push button where none is the default); Escape
// cancels wherever the focus is.
TEST_F(QtDialogs, FirstFocusEnterAndEscape)
{
    const struct {
        ULONG idDlg;
        USHORT idFirst;
        USHORT idFocus;  // 0: where the focus is at the open
        int key;
        USHORT idCommand;
    } table[] = {
        {IDD_SETTINGS, IDC_MAXITER, 0, Qt::Key_Return, IDB_OK},
        {IDD_SETTINGS, IDC_MAXITER, 0, Qt::Key_Escape, DID_CANCEL},
        {IDD_SETTINGS, IDC_MAXITER, IDC_SEED, Qt::Key_Enter, IDB_OK},
        {IDD_SETTINGS, IDC_MAXITER, IDC_SEED, Qt::Key_Escape, DID_CANCEL},
        {IDD_SETTINGS, IDC_MAXITER, IDC_BW, Qt::Key_Return, IDB_OK},
        {IDD_SETTINGS, IDC_MAXITER, IDC_COLORCHANGE, Qt::Key_Return, IDB_OK},
        {IDD_SETTINGS, IDC_MAXITER, IDB_CANCEL, Qt::Key_Return, IDB_CANCEL},
        {IDD_SETTINGS, IDC_MAXITER, IDB_SAVE, Qt::Key_Return, IDB_SAVE},
        {IDD_SETTINGS, IDC_MAXITER, IDC_LIMIT, Qt::Key_Return, IDB_OK},
        {IDD_SETTINGS, IDC_MAXITER, IDC_LIMIT, Qt::Key_Escape, DID_CANCEL},
        {IDD_ABOUT, IDB_OK, 0, Qt::Key_Return, IDB_OK},
        {IDD_ABOUT, IDB_OK, 0, Qt::Key_Enter, IDB_OK},
        {IDD_ABOUT, IDB_OK, 0, Qt::Key_Escape, DID_CANCEL},
        {IDD_EXPORT, IDC_EXPORT_CX, 0, Qt::Key_Return, IDB_OK},
        {IDD_EXPORT, IDC_EXPORT_CX, IDB_EXPORT_X2, Qt::Key_Return, IDB_EXPORT_X2},
    };
    for (const auto& row : table) {
        Run(row.idDlg, [&](QDialog* dlg) {
            EXPECT_EQ(Id(QApplication::focusWidget()), row.idFirst) << "dialog " << row.idDlg << " at its open";
            if (row.idFocus != 0)
                FocusControl(dlg, row.idFocus);
            const KeyResult r = PressForCommand(row.key);
            EXPECT_EQ(r.idCommand, row.idCommand)
                << "dialog " << row.idDlg << ", key " << row.key << " on control " << r.idFocus;
        });
    }
}

// A dialog opens centred on the window of its owner, wherever the pointer
// is, and has no minimise or maximise button.
TEST_F(QtDialogs, DialogsOpenCentredOnTheirViewWithoutMaximise)
{
    HAB hab = StartQtOffscreen();
    WinRegisterClass(hab, "DialogOwnerClient", WinDefWindowProc, 0, 0);
    FRAMECDATA fcd{sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_SIZEBORDER, 0, 0};
    const HWND hwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Owner", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1,
                                           &fcd, nullptr);
    const HWND hwndClient = WinCreateWindow(hwndFrame, "DialogOwnerClient", nullptr, 0, 0, 0, 0, 0, hwndFrame,
                                            HWND_TOP, FID_CLIENT, nullptr, nullptr);
    WinSetWindowPos(hwndFrame, HWND_TOP, 150, 60, 500, 420, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    QMSG qmsg;
    while (WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE))
        WinDispatchMsg(hab, &qmsg);
    QWidget* owner = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "Owner")
            owner = w;
    ASSERT_NE(owner, nullptr);
    QCursor::setPos(owner->frameGeometry().topLeft() + QPoint(5, 5));
    for (const ULONG idDlg : {IDD_SETTINGS, IDD_ABOUT, IDD_EXPORT}) {
        Run(
            idDlg,
            [&](QDialog* dlg) {
                const QPoint offset = dlg->frameGeometry().center() - owner->frameGeometry().center();
                EXPECT_LE(offset.manhattanLength(), 2) << "dialog " << idDlg << " at " << offset.x() << ", "
                                                       << offset.y() << " from its view's centre";
                EXPECT_FALSE(dlg->windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint))
                    << "dialog " << idDlg;
            },
            hwndClient);
    }
    WinDestroyWindow(hwndFrame);
}

// The export options' dialog with the user pressing its buttons in turn:
// after each press the Width and Height fields show the size that OK then
// takes.
constexpr ULONG UM_PRESS_NEXT = WM_USER + 0x78;
const USHORT g_exportPresses[] = {IDB_EXPORT_X2, IDB_EXPORT_X4, IDB_EXPORT_X1, IDB_EXPORT_X4, IDB_OK};
size_t g_cExportPressed = 0;
std::vector<std::pair<int, int>> g_exportShown;  // Width and Height after each press

QSpinBox* SpinOf(QDialog* dlg, USHORT id)
{
    for (auto* spin : dlg->findChildren<QSpinBox*>())
        if (spin->property("idControl").toUInt() == id)
            return spin;
    return nullptr;
}

MRESULT PressingExportDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_INITDLG || (msg == WM_COMMAND && SHORT1FROMMP(mp1) != IDB_OK))
        WinPostMsg(hwndDlg, UM_PRESS_NEXT, nullptr, nullptr);
    if (msg != UM_PRESS_NEXT)
        return ExportOptionsDlgProc(hwndDlg, msg, mp1, mp2);
    QDialog* dlg = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            dlg = d;
    if (!dlg) {
        ADD_FAILURE() << "the driver shows the dialog";
        WinDismissDlg(hwndDlg, DID_CANCEL);
        return nullptr;
    }
    if (g_cExportPressed > 0) {
        QSpinBox* cx = SpinOf(dlg, IDC_EXPORT_CX);
        QSpinBox* cy = SpinOf(dlg, IDC_EXPORT_CY);
        g_exportShown.emplace_back(cx ? cx->value() : -1, cy ? cy->value() : -1);
    }
    const USHORT id = g_exportPresses[g_cExportPressed++];
    for (auto* button : dlg->findChildren<QPushButton*>())
        if (button->property("idControl").toUInt() == id)
            button->click();
    return nullptr;
}

TEST_F(QtDialogs, TheExportScaleButtonsFillInTheSize)
{
    ExportOptions options{300, 200, 0, 0, 0};
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, NULLHANDLE, PressingExportDlgProc, 0, IDD_EXPORT, &options), IDB_OK);
    const std::vector<std::pair<int, int>> expected = {{600, 400}, {1200, 800}, {300, 200}, {1200, 800}};
    EXPECT_EQ(g_exportShown, expected) << "the fields after 2x, 4x, 1x and 4x";
    EXPECT_EQ(options.cx, 1200);
    EXPECT_EQ(options.cy, 800);
}

// A dialog leaves no window behind: after each of the dialogs has been
// opened and closed several times, the toolkit has the top-level windows it
// had before, once its pending events are handled.
TEST_F(QtDialogs, AClosedDialogLeavesNoWindowBehind)
{
    const auto countWindows = [] {
        QCoreApplication::processEvents();
        return QApplication::topLevelWidgets().size();
    };
    const qsizetype cBefore = countWindows();
    for (const ULONG idDlg : {IDD_SETTINGS, IDD_ABOUT, IDD_EXPORT}) {
        for (int i = 0; i < 3; ++i)
            Run(idDlg, [](QDialog*) {});
        EXPECT_EQ(countWindows(), cBefore) << "after dialog " << idDlg;
    }
    for (int i = 0; i < 3; ++i) {
        // The box's OK button, pressed once the box is up.
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    box->button(QMessageBox::Ok)->click();
        });
        EXPECT_EQ(WinMessageBox(HWND_DESKTOP, NULLHANDLE, "Text", "Caption", 0, MB_OK | MB_ERROR), MBID_OK);
    }
    EXPECT_EQ(countWindows(), cBefore) << "after a message box";
}

// Every text of both dialogs fits the box it is drawn in, measured with
// its own font, and no button or check box is drawn smaller than the
// dialog's font, at a small, the usual and a large dialog font.
TEST_F(QtDialogs, EveryTextFitsItsBoxAtEveryFontSize)
{
    for (const double scale : {0.75, 1.0, 1.6}) {
        QFont font = s_font;
        font.setPointSizeF(s_font.pointSizeF() * scale);
        QApplication::setFont(font);
        for (const ULONG idDlg : {IDD_SETTINGS, IDD_ABOUT}) {
            Run(idDlg, [&](QDialog* dlg) {
                const double ptDialog = dlg->font().pointSizeF();
                int cTexts = 0;
                for (QWidget* w : dlg->findChildren<QWidget*>()) {
                    QString text;
                    int cxBox = 0;
                    bool fLegible = true;
                    if (auto* label = qobject_cast<QLabel*>(w)) {
                        text = label->text();
                        cxBox = label->contentsRect().width();
                    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
                        QStyleOptionButton o;
                        o.initFrom(check);
                        o.text = text = check->text();
                        cxBox = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &o, check).width();
                        fLegible = check->font().pointSizeF() >= ptDialog;
                    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
                        QStyleOptionButton o;
                        o.initFrom(button);
                        o.text = text = button->text();
                        cxBox = button->style()->subElementRect(QStyle::SE_PushButtonContents, &o, button).width();
                        fLegible = button->font().pointSizeF() >= ptDialog;
                    }
                    if (text.isEmpty())
                        continue;
                    ++cTexts;
                    const double cxText = QFontMetricsF(w->font()).horizontalAdvance(text);
                    EXPECT_LE(cxText, cxBox) << "dialog " << idDlg << " at font scale " << scale << ": \""
                                             << text.toStdString() << "\"";
                    EXPECT_TRUE(fLegible) << "\"" << text.toStdString() << "\" in a font smaller than the dialog's";
                }
                EXPECT_GE(cTexts, idDlg == IDD_ABOUT ? 5 : 10);
            });
        }
    }
}

}  // namespace

namespace {

// The Settings dialog's own procedure, and a look once the driver shows it.
MRESULT InspectSettingsDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == UM_INSPECT) {
        QDialog* dlg = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                dlg = d;
        EXPECT_NE(dlg, nullptr);
        if (dlg)
            g_inspect(dlg);
        return nullptr;
    }
    const MRESULT mr = SettingsDlgProc(hwndDlg, msg, mp1, mp2);
    if (msg == WM_INITDLG)
        WinPostMsg(hwndDlg, UM_INSPECT, nullptr, nullptr);
    return mr;
}

template <class Widget>
Widget* ControlOf(QDialog* dlg, USHORT id)
{
    for (auto* w : dlg->findChildren<Widget*>())
        if (w->property("idControl").toUInt() == id)
            return w;
    return nullptr;
}

// Replaces the field's text as a user does: everything selected, typed over.
void TypeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(edit, &press);
    }
}

// The field and the slider on the screen follow each other; a refused
// limit gives the field the keyboard with its whole text selected.
TEST_F(QtDialogs, TheLimitFieldAndTheSliderFollowEachOtherOnTheScreen)
{
    ViewData vd = DefaultTemplate();
    g_inspect = [](QDialog* dlg) {
        auto* edit = ControlOf<QLineEdit>(dlg, IDC_LIMIT);
        auto* slider = ControlOf<QSlider>(dlg, IDC_MAXITER);
        ASSERT_TRUE(edit && slider);
        EXPECT_EQ(edit->text(), "100");
        TypeInto(edit, "1000");
        EXPECT_EQ(slider->value(), 20);
        slider->setValue(30);
        EXPECT_EQ(edit->text(), "10000");
        TypeInto(edit, "abc");
        EXPECT_EQ(slider->value(), 30) << "a text that is no limit leaves the arm";
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    box->button(QMessageBox::Ok)->click();
        });
        slider->setFocus(Qt::OtherFocusReason);
        for (auto* button : dlg->findChildren<QPushButton*>())
            if (button->property("idControl").toUInt() == IDB_OK)
                button->click();
        // The command is posted: handled here, it shows the box and gives
        // the field back.
        QMSG qmsg;
        while (WinPeekMsg(StartQtOffscreen(), &qmsg, NULLHANDLE, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            WinDispatchMsg(StartQtOffscreen(), &qmsg);
        EXPECT_EQ(dlg->focusWidget(), edit) << "the field has the dialog's keyboard";
        EXPECT_EQ(edit->selectedText(), "abc");
        TypeInto(edit, "250000");
        EXPECT_EQ(slider->value(), 40);
        for (auto* button : dlg->findChildren<QPushButton*>())
            if (button->property("idControl").toUInt() == IDB_OK)
                button->click();
    };
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, NULLHANDLE, InspectSettingsDlgProc, 0, IDD_SETTINGS, &vd), IDB_OK);
    EXPECT_EQ(vd.calc.maxIter, 250000);
}

}  // namespace

namespace {

// A limit refused in Settings has its box over the dialog the user typed
// in, wherever the user moved the dialog: the box belongs to it.
TEST_F(QtDialogs, ARefusedLimitsBoxStandsOverTheSettingsDialog)
{
    ViewData vd = DefaultTemplate();
    const QDialog* pDialog = nullptr;
    const QWidget* pBoxParent = nullptr;
    QPoint offset;
    int cBoxes = 0;
    g_inspect = [&](QDialog* dlg) {
        pDialog = dlg;
        // Away from the screen's centre, where a box of no window goes.
        const QRect screen = dlg->screen()->availableGeometry();
        dlg->move(screen.left() + screen.width() / 4 - dlg->width() / 2 + 20,
                  screen.top() + screen.height() / 4 - dlg->height() / 2 + 20);
        QCoreApplication::processEvents();
        auto* edit = ControlOf<QLineEdit>(dlg, IDC_LIMIT);
        ASSERT_TRUE(edit);
        TypeInto(edit, "abc");
        QTimer::singleShot(0, [&, dlg] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    ++cBoxes;
                    pBoxParent = box->parentWidget();
                    offset = box->frameGeometry().center() - dlg->frameGeometry().center();
                    box->button(QMessageBox::Ok)->click();
                }
        });
        for (const USHORT id : {IDB_OK, IDB_CANCEL}) {
            for (auto* button : dlg->findChildren<QPushButton*>())
                if (button->property("idControl").toUInt() == id)
                    button->click();
            QMSG qmsg;
            while (WinPeekMsg(StartQtOffscreen(), &qmsg, NULLHANDLE, WM_COMMAND, WM_COMMAND, PM_REMOVE))
                WinDispatchMsg(StartQtOffscreen(), &qmsg);
        }
    };
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, NULLHANDLE, InspectSettingsDlgProc, 0, IDD_SETTINGS, &vd), IDB_CANCEL);
    ASSERT_EQ(cBoxes, 1) << "the refusal's box";
    EXPECT_TRUE(pDialog && pBoxParent == pDialog) << "the box belongs to the dialog";
    EXPECT_LE(offset.manhattanLength(), 2) << "the box at " << offset.x() << ", " << offset.y()
                                           << " from the dialog's centre";
    EXPECT_EQ(vd.calc.maxIter, 100) << "the refused limit is not taken";
}

}  // namespace
