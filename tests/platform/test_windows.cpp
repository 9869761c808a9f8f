// Frames and their clients under the null driver's frame model, window
// text and style bits, and menus loaded from a template.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/driver.h"
#include "platform/pm.h"
#include "support/msgseq.h"

namespace {

// Drives frames, clients, menus and the focus from both sides: Win calls act as the program, Host
// calls as the windowing system. The Frames fixture makes a frame and a recording client without a
// size, and tests that need one set it on the frame, which lays out the client. The effects are
// then read from the message log, the update region, the window positions and the copied surface.
// Window coordinates grow upwards from the bottom left, while a copied surface has its top row
// first. The message log is shared by all tests, so it is cleared in SetUp and again where only
// later messages matter.
constexpr ULONG FRAME_FLAGS = FCF_TITLEBAR | FCF_SIZEBORDER | FCF_SHELLPOSITION | FCF_ICON;

class Frames : public testing::Test {
protected:
    void SetUp() override
    {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "FrameTestClient", msgseq::RecordingWndProc, CS_SIZEREDRAW, 4);
        // Cleared before the client exists, so that the client's WM_CREATE is the first entry in
        // its log.
        msgseq::Recorder::Instance().Clear();
        FRAMECDATA fcd{sizeof(FRAMECDATA), FRAME_FLAGS, 0, 1000};
        hwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Title", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1000, &fcd,
                                    nullptr);
        hwndClient = WinCreateWindow(hwndFrame, "FrameTestClient", nullptr, 0, 0, 0, 0, 0, hwndFrame, HWND_TOP,
                                     FID_CLIENT, nullptr, nullptr);
    }
    // The client is a child of the frame and goes with it; the queue must outlast both.
    void TearDown() override
    {
        WinDestroyWindow(hwndFrame);
        WinDestroyMsgQueue(hmq);
    }
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND hwndFrame = NULLHANDLE, hwndClient = NULLHANDLE;
};

TEST_F(Frames, SizingAFrameSizesItsClientAndSendsWmSizeWithARedraw)
{
    // Without SWP_MOVE the 0, 0 is no position, only a filler.
    ASSERT_TRUE(WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 320, 240, SWP_SIZE | SWP_SHOW));
    SWP swp;
    WinQueryWindowPos(hwndClient, &swp);
    EXPECT_EQ(swp.x, 4);
    EXPECT_EQ(swp.y, 4);
    // The border takes 4 on each side and the title bar 20 at the top: 320 - 8 = 312 and 240 - 8 -
    // 20 = 212. The title bar does not shift y, which counts from the bottom.
    EXPECT_EQ(swp.cx, 320 - 2 * 4);
    EXPECT_EQ(swp.cy, 240 - 2 * 4 - 20);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER), 4);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR), 20);
    // The 0 is compared with mp1 of WM_SIZE, the old size: the client was 0 by 0 until now.
    static const msgseq::Entry expected[] = {
        {WM_CREATE, msgseq::sent},
        {WM_SIZE, msgseq::sent | msgseq::wparam, 0},
    };
    ok_sequence(msgseq::Recorder::Instance().For(hwndClient), expected, "first size of a frame");
    RECTL rcl;
    ASSERT_TRUE(WinQueryUpdateRect(hwndClient, &rcl)) << "CS_SIZEREDRAW repaints the whole client";
    EXPECT_EQ(rcl.xRight, 312);
    EXPECT_EQ(rcl.yTop, 212);
    EXPECT_TRUE(WinIsWindowVisible(hwndFrame));

    // The same size again changes nothing.
    msgseq::Recorder::Instance().Clear();
    // The log was emptied just above, so even a single WM_SIZE for an unchanged size would show.
    WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 320, 240, SWP_SIZE);
    EXPECT_TRUE(msgseq::Recorder::Instance().For(hwndClient).empty());
}

TEST_F(Frames, ShellPositionPlacesTheFrameOnTheScreenAndMovesKeepTheSize)
{
    // The first size comes without a position, so FCF_SHELLPOSITION leaves the place to the
    // driver.
    WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 300, 200, SWP_SIZE);
    SWP swp;
    WinQueryWindowPos(hwndFrame, &swp);
    EXPECT_GE(swp.x, 0);
    EXPECT_GE(swp.y, 0);
    EXPECT_LE(swp.y + swp.cy, WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN));
    // Without SWP_SIZE the zeros are ignored and the width stays 300. The y of -50 shows that a
    // place the program asks for is not pulled back onto the screen.
    WinSetWindowPos(hwndFrame, HWND_TOP, 10, -50, 0, 0, SWP_MOVE);
    WinQueryWindowPos(hwndFrame, &swp);
    EXPECT_EQ(swp.x, 10);
    EXPECT_EQ(swp.y, -50);
    EXPECT_EQ(swp.cx, 300);
}

TEST_F(Frames, ShellPositionKeepsAWideFrameOnTheWorkArea)
{
    // Every cascade step, with a frame almost as wide and high as the screen.
    for (int i = 0; i < 10; ++i) {
        FRAMECDATA fcd{sizeof(FRAMECDATA), FRAME_FLAGS, 0, 1000};
        HWND hwnd = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Wide", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1000, &fcd,
                                    nullptr);
        // So large a frame leaves the cascade little room: were the work area 1280 wide, x could
        // be at most 10 from its left edge. The checks use the work area, which may be smaller
        // than the screen.
        WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 1270, 1000, SWP_SIZE);
        SWP swp;
        WinQueryWindowPos(hwnd, &swp);
        RECTL work;
        WinQueryDesktopWorkArea(HWND_DESKTOP, &work);
        EXPECT_GE(swp.x, work.xLeft) << "frame " << i;
        EXPECT_LE(swp.x + swp.cx, work.xRight) << "frame " << i;
        EXPECT_GE(swp.y, work.yBottom) << "frame " << i;
        EXPECT_LE(swp.y + swp.cy, work.yTop) << "frame " << i;
        WinDestroyWindow(hwnd);
    }
}

// The driver applies a frame's position and size when the program asks for
// them, and only then: what the host did is the truth already.
TEST_F(Frames, OnlyTheProgramsMovesAndSizesAskTheHostToPlaceTheFrame)
{
    // Done before the table, so that the first placement and the showing are not counted in any
    // step.
    WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 300, 200, SWP_SIZE | SWP_SHOW);
    struct Step {
        const char* what;
        std::function<void()> run;
        // Whether the step must change ulPlacement, the mark by which the driver learns that it
        // has to place the frame.
        bool fPlaces;
        LONG x, y, cx, cy;  // the frame afterwards
    };
    // The steps build on each other and cannot be reordered: the 57, 81 set by the host's move is
    // still expected in every later row, and the program's sizing keeps it.
    const Step steps[] = {
        {"the program moves it", [&] { WinSetWindowPos(hwndFrame, HWND_TOP, 40, 30, 0, 0, SWP_MOVE); }, true, 40,
         30, 300, 200},
        {"a title change", [&] { WinSetWindowText(hwndFrame, "Zentolo calculating..."); }, false, 40, 30, 300,
         200},
        {"the host moves it", [&] { HostFrameMoved(hwndFrame, 57, 81); }, false, 57, 81, 300, 200},
        {"the host sizes it", [&] { HostFrameSized(hwndFrame, 640, 480); }, false, 57, 81, 640, 480},
        {"another title", [&] { WinSetWindowText(hwndFrame, "Zentolo"); }, false, 57, 81, 640, 480},
        {"a hide", [&] { WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 0, 0, SWP_HIDE); }, false, 57, 81, 640, 480},
        {"the program sizes it", [&] { WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 320, 240, SWP_SIZE); }, true,
         57, 81, 320, 240},
        {"the program asks for what is there", [&] {
             // Both flags are set, but position and size equal what the frame has already, partly
             // from the host and partly from the program, so there is nothing to place.
             WinSetWindowPos(hwndFrame, HWND_TOP, 57, 81, 320, 240, SWP_MOVE | SWP_SIZE);
         }, false, 57, 81, 320, 240},
    };
    for (const Step& step : steps) {
        HostFrameInfo before, after;
        ASSERT_TRUE(HostQueryFrame(hwndFrame, &before));
        step.run();
        ASSERT_TRUE(HostQueryFrame(hwndFrame, &after));
        // Compares for any change, not for a step of one. A report from the host must leave the
        // mark alone, or the driver would send the host's own move back to it as a request, while
        // the position below must still follow.
        EXPECT_EQ(after.ulPlacement != before.ulPlacement, step.fPlaces) << step.what;
        SWP swp;
        WinQueryWindowPos(hwndFrame, &swp);
        EXPECT_EQ(swp.x, step.x) << step.what;
        EXPECT_EQ(swp.y, step.y) << step.what;
        EXPECT_EQ(swp.cx, step.cx) << step.what;
        EXPECT_EQ(swp.cy, step.cy) << step.what;
    }
}

TEST_F(Frames, TextParentAndStyleBits)
{
    EXPECT_TRUE(WinSetWindowText(hwndFrame, "Zentolo calculating..."));
    // Room for 7 characters and the closing zero, so the text is cut to "Zentolo"; the returned
    // length leaves out the zero.
    char text[8];
    EXPECT_EQ(WinQueryWindowText(hwndFrame, sizeof text, text), 7) << "cut to the buffer";
    EXPECT_STREQ(text, "Zentolo");
    EXPECT_EQ(WinQueryWindow(hwndClient, QW_PARENT), hwndFrame);
    EXPECT_EQ(WinWindowFromID(hwndFrame, FID_CLIENT), hwndClient);
    // The last argument is the mask of bits to change and the one before it their new value: 0x40
    // with mask 0x40 sets the bit, 0 with the same mask clears it.
    WinSetWindowBits(hwndClient, QWL_STYLE, 0x40, 0x40);
    EXPECT_EQ(WinQueryWindowULong(hwndClient, QWL_STYLE) & 0x40, 0x40u);
    WinSetWindowBits(hwndClient, QWL_STYLE, 0, 0x40);
    EXPECT_EQ(WinQueryWindowULong(hwndClient, QWL_STYLE) & 0x40, 0u);
}

TEST_F(Frames, PaintDrawsOnTheSurfaceOnlyWithinTheUpdateRegion)
{
    // The client's size plus what the frame takes: 2 * 4 = 8 across and 2 * 4 + 20 = 28 upwards.
    WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 16 + 8, 8 + 28, SWP_SIZE);  // a 16 by 8 client
    // Sizing has invalidated the whole client because of CS_SIZEREDRAW. Without this the strip
    // would vanish in that larger region and nothing would be clipped.
    WinValidateRect(hwndClient, nullptr, FALSE);
    const RECTL strip{0, 2, 16, 3};
    WinInvalidateRect(hwndClient, &strip, FALSE);
    RECTL rcl;
    HPS hps = WinBeginPaint(hwndClient, NULLHANDLE, &rcl);
    ASSERT_NE(hps, NULLHANDLE);
    const POINTL all[2] = {{0, 0}, {16, 8}};
    GpiBitBlt(hps, NULLHANDLE, 2, all, ROP_ONE, BBO_IGNORE);  // white, clipped to row 2
    WinEndPaint(hps);
    std::vector<BYTE> shown(3 * 16 * 8);
    ASSERT_TRUE(HostCopySurface(hwndClient, RECTL{0, 0, 16, 8}, shown.data(), 3 * 16));
    // Looks at the first byte of each row. Row y lies at 7 - y in the copy, so row 2 starts at
    // byte 48 * 5 = 240; rows outside the strip keep the black they had.
    for (LONG y = 0; y < 8; ++y)
        EXPECT_EQ(shown[3 * 16 * (7 - y)], y == 2 ? 0xFF : 0) << "row " << y;
}

TEST_F(Frames, ScrollMovesTheSurfaceAndInvalidatesTheUncoveredStrip)
{
    WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 4 + 8, 4 + 28, SWP_SIZE);  // a 4 by 4 client
    // This presentation space is not bound to an update region as one from WinBeginPaint is, so
    // row 0 can be drawn directly.
    HPS hps = WinGetPS(hwndClient);
    const POINTL row0[2] = {{0, 0}, {4, 1}};
    GpiBitBlt(hps, NULLHANDLE, 2, row0, ROP_ONE, BBO_IGNORE);
    WinReleasePS(hps);
    // Empties the update region, so that what is found after the scroll comes from the scroll
    // alone.
    WinValidateRect(hwndClient, nullptr, FALSE);
    // A dy of 1 moves the content up, which uncovers row 0, the strip from 0 to 1 checked below.
    WinScrollWindow(hwndClient, 0, 1, nullptr, nullptr, NULLHANDLE, nullptr, SW_INVALIDATERGN);
    std::vector<BYTE> shown(3 * 4 * 4);
    HostCopySurface(hwndClient, RECTL{0, 0, 4, 4}, shown.data(), 3 * 4);
    // Row 1 from the bottom is row 4 - 1 - 1 = 2 from the top, at byte 12 * 2 = 24.
    EXPECT_EQ(shown[3 * 4 * 2], 0xFF) << "row 0 moved up to row 1";
    RECTL rcl;
    ASSERT_TRUE(WinQueryUpdateRect(hwndClient, &rcl));
    EXPECT_EQ(rcl.yBottom, 0);
    EXPECT_EQ(rcl.yTop, 1);
}

// The host's own resizing and its close button.
TEST_F(Frames, HostResizeAndCloseReachTheClient)
{
    // Sized before the log is cleared, so the only WM_SIZE left in it is the host's.
    WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 100, 100, SWP_SIZE);
    msgseq::Recorder::Instance().Clear();
    HostFrameSized(hwndFrame, 200, 150);
    HostFrameCloseRequested(hwndFrame);
    // Runs until nothing is waiting, so that the posted WM_CLOSE is dispatched and the WM_QUIT it
    // leads to is taken as well.
    msgseq::PumpUntil([&] {
        QMSG q;
        return !WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_NOREMOVE);
    });
    // Paints caused by the resize are left out, as their place among the other messages is not
    // under test.
    std::vector<msgseq::Recorded> got;
    for (const auto& r : msgseq::Recorder::Instance().For(hwndClient))
        if (r.msg != WM_PAINT)
            got.push_back(r);
    static const msgseq::Entry expected[] = {
        {WM_SIZE, msgseq::sent},
        {WM_CLOSE, msgseq::posted},
        {WM_QUIT, msgseq::posted},  // the default answer to WM_CLOSE
    };
    ok_sequence(got, expected, "the user resizes, then closes");
    EXPECT_TRUE(WinIsWindow(hab, hwndFrame)) << "the frame stays until the program destroys it";
}

const MENUTEMPLATEITEM SubItems[] = {
    {MIS_TEXT, 0, 11, "Same", nullptr, 0},
    {MIS_TEXT, 0, 12, "New", nullptr, 0},
};
const MENUTEMPLATEITEM Items[] = {
    {MIS_TEXT, 0, 1, "First", nullptr, 0},
    {MIS_SEPARATOR, MIA_DISABLED, 65535, nullptr, nullptr, 0},
    {MIS_SUBMENU, 0, 10, "Cascade", SubItems, 2},
};
// The item counts, 3 here and 2 for SubItems above, are written by hand and must follow any change
// to the arrays.
const MENUTEMPLATE Template = {850, Items, 3};

TEST_F(Frames, MenusFromTemplatesWithSubmenuSearchAttributesAndDefaults)
{
    WinRegisterResource(RT_MENU, 77, &Template, sizeof Template);
    HWND hwndMenu = WinLoadMenu(HWND_DESKTOP, NULLHANDLE, 77);
    ASSERT_NE(hwndMenu, NULLHANDLE);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndMenu, MM_QUERYITEMCOUNT, nullptr, nullptr)), 3);
    MENUITEM mi{};
    // The second half of mp1 says whether submenus are searched too. Item 12 exists only in the
    // submenu, so FALSE must miss it.
    EXPECT_FALSE(WinSendMsg(hwndMenu, MM_QUERYITEM, MPFROM2SHORT(12, FALSE), &mi)) << "not without the submenus";
    ASSERT_TRUE(WinSendMsg(hwndMenu, MM_QUERYITEM, MPFROM2SHORT(10, TRUE), &mi));
    // Copied out at once, because the next query overwrites mi.
    const HWND hwndSub = mi.hwndSubMenu;
    ASSERT_NE(hwndSub, NULLHANDLE);
    ASSERT_TRUE(WinSendMsg(hwndMenu, MM_QUERYITEM, MPFROM2SHORT(12, TRUE), &mi));
    // The position counts within the item's own submenu: 11 is at 0 and 12 at 1.
    EXPECT_EQ(mi.iPosition, 1);

    WinSetWindowBits(hwndSub, QWL_STYLE, MS_CONDITIONALCASCADE, MS_CONDITIONALCASCADE);
    WinSendMsg(hwndSub, MM_SETDEFAULTITEMID, MPFROMSHORT(11), nullptr);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndSub, MM_QUERYDEFAULTITEMID, nullptr, nullptr)), 11);
    EXPECT_TRUE(WinQueryWindowULong(hwndSub, QWL_STYLE) & MS_CONDITIONALCASCADE);

    // Set through the top menu with a search, then read from the submenu without one, which proves
    // that the item itself changed. In mp2 the first half is the mask and the second the value, so
    // MIA_DISABLED with 0 clears it again.
    WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(12, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndSub, MM_QUERYITEMATTR, MPFROM2SHORT(12, FALSE), MPFROMSHORT(MIA_DISABLED))),
              MIA_DISABLED);
    WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(12, TRUE), MPFROM2SHORT(MIA_DISABLED, 0));
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndSub, MM_QUERYITEMATTR, MPFROM2SHORT(12, FALSE), MPFROMSHORT(MIA_DISABLED))), 0);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(65535, FALSE),
                                    MPFROMSHORT(MIA_DISABLED))),
              MIA_DISABLED)
        << "the separator is disabled by its template";

    EXPECT_TRUE(WinDestroyWindow(hwndMenu));
    EXPECT_FALSE(WinIsWindow(hab, hwndSub)) << "the submenu goes with its menu";
}

// The keyboard focus: who hears of each change, in which order, and what a
// popup menu, a message box and a window's end do to it.
struct FocusNote {
    HWND hwnd, hwndOther;
    bool fFocus;
    bool operator==(const FocusNote&) const = default;
};
// Lets the window procedure reach the test's list. It must be set whenever a FocusTest window can
// get WM_SETFOCUS, as the procedure uses it without a check.
std::vector<FocusNote>* g_focusNotes = nullptr;

MRESULT FocusWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_SETFOCUS)
        g_focusNotes->push_back({hwnd, static_cast<HWND>(reinterpret_cast<uintptr_t>(mp1)), SHORT1FROMMP(mp2) != 0});
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(Frames, FocusChangesTellTheLoserFirstAndTheWinnerNext)
{
    std::vector<FocusNote> notes;
    g_focusNotes = &notes;
    WinRegisterClass(hab, "FocusTest", FocusWndProc, 0, 0);
    const HWND a = WinCreateWindow(HWND_DESKTOP, "FocusTest", nullptr, 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1,
                                   nullptr, nullptr);
    const HWND b = WinCreateWindow(HWND_DESKTOP, "FocusTest", nullptr, 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 2,
                                   nullptr, nullptr);
    WinRegisterResource(RT_MENU, 77, &Template, sizeof Template);
    const HWND menu = WinLoadMenu(HWND_DESKTOP, NULLHANDLE, 77);
    // The steps run in order, each from the focus the last one left. When b takes it from a, a
    // hears {a, b, false} before b hears {b, a, true}. The menu is of another class, so its own
    // messages are not noted. A late loss reported for a, while b has the focus, changes nothing,
    // and after b's end the focus goes to no window, not back to a.
    struct {
        const char* what;
        std::function<void()> step;
        std::vector<FocusNote> heard;
        HWND hwndFocus;  // afterwards
    } const steps[] = {
        {"a gets it", [&] { WinSetFocus(HWND_DESKTOP, a); }, {{a, NULLHANDLE, true}}, a},
        {"b takes it", [&] { WinSetFocus(HWND_DESKTOP, b); }, {{a, b, false}, {b, a, true}}, b},
        {"b again", [&] { WinSetFocus(HWND_DESKTOP, b); }, {}, b},
        {"the host says a lost it", [&] { HostFocusChanged(a, false); }, {}, b},
        {"the host says b lost it", [&] { HostFocusChanged(b, false); }, {{b, NULLHANDLE, false}}, NULLHANDLE},
        {"the host gives it to a", [&] { HostFocusChanged(a, true); }, {{a, NULLHANDLE, true}}, a},
        {"a message box borrows it",
         [&] { WinMessageBox(HWND_DESKTOP, a, "text", nullptr, 0, MB_OK); },
         {{a, NULLHANDLE, false}, {a, NULLHANDLE, true}},
         a},
        {"a popup menu takes it", [&] { WinPopupMenu(a, a, menu, 0, 0, 0, 0); }, {{a, menu, false}}, menu},
        {"b gets it back", [&] { WinSetFocus(HWND_DESKTOP, b); }, {{b, menu, true}}, b},
        {"b goes away", [&] { WinDestroyWindow(b); }, {}, NULLHANDLE},
    };
    for (const auto& s : steps) {
        // Emptied before each step, so that heard lists only what this step caused.
        notes.clear();
        s.step();
        EXPECT_EQ(notes, s.heard) << s.what;
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), s.hwndFocus) << s.what;
    }
    WinSetCapture(HWND_DESKTOP, a);
    WinDestroyWindow(a);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE) << "the capture goes with its window";
    EXPECT_FALSE(WinSetFocus(HWND_DESKTOP, a)) << "not to a window that is gone";
    WinDestroyWindow(menu);
    // The list is a local of this test; both windows that write to it are gone by now.
    g_focusNotes = nullptr;
}

}  // namespace
