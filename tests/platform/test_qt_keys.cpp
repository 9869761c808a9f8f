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

    // A key event as X hands it over: its physical key's scan code, the
    // toolkit key and the text of the moment. Returns the WM_CHAR posted at
    // once, as DOWN, REPEAT or UP, and its character; 0 when none was.
    struct Posted {
        int fl;
        USHORT ch;
    };
    Posted SendNative(QEvent::Type type, int key, quint32 scan, const char* text, Qt::KeyboardModifiers mods)
    {
        QKeyEvent e(type, key, mods, scan, 0, 0, QString::fromLatin1(text));
        QCoreApplication::sendEvent(client, &e);
        Posted posted{0, 0};
        QMSG qmsg;
        while (WinPeekMsg(hab, &qmsg, hwndClient, WM_CHAR, WM_CHAR, PM_REMOVE)) {
            EXPECT_EQ(posted.fl, 0) << "one WM_CHAR per step";
            const int flKey = SHORT1FROMMP(qmsg.mp1) & (KC_KEYUP | KC_PREVDOWN);
            posted = Posted{flKey ? flKey : DOWN, SHORT1FROMMP(qmsg.mp2)};
        }
        return posted;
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

// A release belongs to the physical key that went down, whatever character
// the key makes by then: "+" typed with Shift coming up first ends as "=",
// and keypad + makes the same character as the shifted "=" key. Each press
// after a release is a new press, and the release carries the press's
// character.
TEST_F(QtKeys, AReleaseEndsThePressOfItsPhysicalKey)
{
    constexpr quint32 SCAN_SHIFT = 50, SCAN_EQUAL = 21, SCAN_KP_ADD = 86;
    const Qt::KeyboardModifiers SHIFT = Qt::ShiftModifier, KEYPAD = Qt::KeypadModifier, NONE = Qt::NoModifier;
    const struct {
        QEvent::Type type;
        int key;
        quint32 scan;
        const char* text;
        Qt::KeyboardModifiers mods;
        int flExpected;
        char chExpected;  // 0: not looked at
    } steps[] = {
        // "+" with Shift up before "=", twice
        {QEvent::KeyPress, Qt::Key_Shift, SCAN_SHIFT, "", NONE, DOWN, 0},
        {QEvent::KeyPress, Qt::Key_Plus, SCAN_EQUAL, "+", SHIFT, DOWN, '+'},
        {QEvent::KeyRelease, Qt::Key_Shift, SCAN_SHIFT, "", SHIFT, UP, 0},
        {QEvent::KeyRelease, Qt::Key_Equal, SCAN_EQUAL, "=", NONE, UP, '+'},
        {QEvent::KeyPress, Qt::Key_Shift, SCAN_SHIFT, "", NONE, DOWN, 0},
        {QEvent::KeyPress, Qt::Key_Plus, SCAN_EQUAL, "+", SHIFT, DOWN, '+'},
        {QEvent::KeyRelease, Qt::Key_Shift, SCAN_SHIFT, "", SHIFT, UP, 0},
        // held on while Shift is up: the repeat is still the "+" key's
        {QEvent::KeyPress, Qt::Key_Equal, SCAN_EQUAL, "=", NONE, REPEAT, '+'},
        {QEvent::KeyRelease, Qt::Key_Equal, SCAN_EQUAL, "=", NONE, UP, '+'},
        // keypad + after it, twice, and while the other "+" key is held
        {QEvent::KeyPress, Qt::Key_Plus, SCAN_KP_ADD, "+", KEYPAD, DOWN, '+'},
        {QEvent::KeyRelease, Qt::Key_Plus, SCAN_KP_ADD, "+", KEYPAD, UP, '+'},
        {QEvent::KeyPress, Qt::Key_Plus, SCAN_KP_ADD, "+", KEYPAD, DOWN, '+'},
        {QEvent::KeyPress, Qt::Key_Plus, SCAN_EQUAL, "+", SHIFT, DOWN, '+'},
        {QEvent::KeyRelease, Qt::Key_Plus, SCAN_KP_ADD, "+", KEYPAD | SHIFT, UP, '+'},
        {QEvent::KeyPress, Qt::Key_Plus, SCAN_KP_ADD, "+", KEYPAD | SHIFT, DOWN, '+'},
        {QEvent::KeyRelease, Qt::Key_Plus, SCAN_EQUAL, "+", SHIFT, UP, '+'},
        {QEvent::KeyRelease, Qt::Key_Plus, SCAN_KP_ADD, "+", KEYPAD, UP, '+'},
    };
    int i = 0;
    for (const auto& s : steps) {
        const Posted posted = SendNative(s.type, s.key, s.scan, s.text, s.mods);
        EXPECT_EQ(posted.fl, s.flExpected) << "step " << i;
        if (s.chExpected != 0) {
            EXPECT_EQ(posted.ch, static_cast<USHORT>(s.chExpected)) << "step " << i;
        }
        ++i;
    }
}

}  // namespace
