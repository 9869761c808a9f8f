// The program's dialog templates as the Qt driver shows them, on Qt's
// offscreen platform: the keyboard's way through the Settings controls,
// the focus mark of each, and every text whole in its box at several
// dialog font sizes.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTimer>
#include <functional>
#include <map>

#include "qt_offscreen.h"

#include "dialogs/dialog.h"
#include "dialogs/dialogs.h"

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

    static void Run(ULONG idDlg, std::function<void(QDialog*)> inspect)
    {
        g_inspect = std::move(inspect);
        EXPECT_EQ(WinDlgBox(HWND_DESKTOP, NULLHANDLE, InspectDlgProc, 0, idDlg, nullptr), 1u);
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

// Tab goes through the tab stops in the template's order and comes round;
// the controls without a tab stop are reached with the arrow keys within
// their group; each control looks different with the focus than without.
TEST_F(QtDialogs, SettingsKeyboardOrderAndFocusMarks)
{
    Run(IDD_SETTINGS, [](QDialog* dlg) {
        const USHORT tabs[] = {IDC_BW,          IDC_PROPORTIONAL, IDB_OK,     IDC_COLORCHANGE,
                               IDC_SEED,        IDC_IDLEPRIO,     IDC_MAXITER};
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
        EXPECT_EQ(Press(Qt::Key_Backtab, Qt::ShiftModifier), IDC_IDLEPRIO);

        const struct {
            USHORT from;
            int key;
            USHORT to;
        } arrows[] = {
            {IDC_BW, Qt::Key_Down, IDC_LINEAR},     {IDC_LINEAR, Qt::Key_Right, IDC_SMOOTH},
            {IDC_SMOOTH, Qt::Key_Down, IDB_CANCEL},
            {IDB_CANCEL, Qt::Key_Down, IDC_BW},     {IDC_BW, Qt::Key_Up, IDB_CANCEL},
            {IDC_IDLEPRIO, Qt::Key_Down, IDB_SAVE}, {IDB_SAVE, Qt::Key_Left, IDC_IDLEPRIO},
            {IDC_PROPORTIONAL, Qt::Key_Down, IDC_PROPORTIONAL},
        };
        for (const auto& a : arrows) {
            for (QWidget* c : dlg->findChildren<QWidget*>())
                if (Id(c) == a.from)
                    c->setFocus(Qt::OtherFocusReason);
            EXPECT_EQ(Press(a.key), a.to) << "from " << a.from << " with key " << a.key;
        }
    });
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
