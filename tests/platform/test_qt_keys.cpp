// Key events as the toolkit hands them to a client window of the Qt driver,
// and the WM_CHAR messages they post: one press and one release for a held
// key, whether the platform repeats presses alone (X with detectable
// auto-repeat) or flags its repeats; a release posted the moment it comes.
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>
#include <vector>

#include "qt_offscreen.h"

namespace {

enum Step { PRESS, RELEASE, PRESS_FLAGGED, RELEASE_FLAGGED, FOCUS_OUT };
constexpr int ANY = -1;      // whatever the step posts is not looked at
constexpr int DOWN = 0x100;  // a key going down: neither KC_KEYUP nor KC_PREVDOWN
constexpr int REPEAT = KC_PREVDOWN;
constexpr int UP = KC_KEYUP | KC_PREVDOWN;

struct KeyStep {
    Step step;
    int key;
    int flExpected;  // DOWN, REPEAT or UP: the WM_CHAR posted at once; 0: none posted
};

MRESULT ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class QtKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        hab = StartQtOffscreen();
        WinRegisterClass(hab, "KeyTestClient", ClientProc, 0, 0);
        FRAMECDATA fcd{sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_SIZEBORDER, 0, 0};
        hwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Keys", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, &fcd,
                                    nullptr);
        hwndClient = WinCreateWindow(hwndFrame, "KeyTestClient", nullptr, 0, 0, 0, 0, 0, hwndFrame, HWND_TOP,
                                     FID_CLIENT, nullptr, nullptr);
        WinSetWindowPos(hwndFrame, HWND_TOP, 10, 10, 200, 150, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        QMSG qmsg;
        while (WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE))
            WinDispatchMsg(hab, &qmsg);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == "Keys")
                client = w->focusProxy();
        ASSERT_NE(client, nullptr);
    }
    void TearDown() override { WinDestroyWindow(hwndFrame); }

    // What one step posts to the client at once, without the event loop running.
    int Send(const KeyStep& s)
    {
        if (s.step == FOCUS_OUT) {
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QCoreApplication::sendEvent(client, &out);
        } else {
            const bool fPress = s.step == PRESS || s.step == PRESS_FLAGGED;
            const bool fFlagged = s.step == PRESS_FLAGGED || s.step == RELEASE_FLAGGED;
            QKeyEvent e(fPress ? QEvent::KeyPress : QEvent::KeyRelease, s.key, Qt::NoModifier, QString(), fFlagged);
            QCoreApplication::sendEvent(client, &e);
        }
        int fl = 0;
        QMSG qmsg;
        while (WinPeekMsg(hab, &qmsg, hwndClient, WM_CHAR, WM_CHAR, PM_REMOVE)) {
            EXPECT_EQ(fl, 0) << "one WM_CHAR per step";
            const int flKey = SHORT1FROMMP(qmsg.mp1) & (KC_KEYUP | KC_PREVDOWN);
            fl = flKey ? flKey : DOWN;
        }
        return fl;
    }

    HAB hab = NULLHANDLE;
    HWND hwndFrame = NULLHANDLE, hwndClient = NULLHANDLE;
    QWidget* client = nullptr;
};

TEST_F(QtKeys, AHeldKeyIsOnePressRepeatsAndOneRelease)
{
    const struct {
        const char* what;
        std::vector<KeyStep> steps;
    } table[] = {
        {"a tap", {{PRESS, Qt::Key_Right, DOWN}, {RELEASE, Qt::Key_Right, UP}}},
        {"held, repeated as presses alone",
         {{PRESS, Qt::Key_Right, DOWN}, {PRESS, Qt::Key_Right, REPEAT}, {PRESS, Qt::Key_Right, REPEAT},
          {RELEASE, Qt::Key_Right, UP}}},
        {"held, repeats flagged by the toolkit",
         {{PRESS, Qt::Key_Left, DOWN}, {RELEASE_FLAGGED, Qt::Key_Left, 0}, {PRESS_FLAGGED, Qt::Key_Left, REPEAT},
          {RELEASE, Qt::Key_Left, UP}}},
        {"a second key while the first is held",
         {{PRESS, Qt::Key_Right, DOWN}, {PRESS, Qt::Key_Up, DOWN}, {PRESS, Qt::Key_Up, REPEAT},
          {RELEASE, Qt::Key_Right, UP}, {RELEASE, Qt::Key_Up, UP}}},
        {"the focus lost while a key is held: its next press is a new one",
         {{PRESS, Qt::Key_Down, DOWN}, {FOCUS_OUT, 0, ANY}, {PRESS, Qt::Key_Down, DOWN},
          {RELEASE, Qt::Key_Down, UP}}},
    };
    for (const auto& row : table) {
        for (size_t i = 0; i < row.steps.size(); ++i) {
            const int fl = Send(row.steps[i]);
            if (row.steps[i].flExpected != ANY) {
                EXPECT_EQ(fl, row.steps[i].flExpected) << row.what << ", step " << i;
            }
        }
    }
}

}  // namespace
