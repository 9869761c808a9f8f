// Finding one's way on the null driver: Back and Forward over a sequence of
// mixed commands, the keyboard's shortcuts, the location text on the
// clipboard, the info overlay over the picture.
#include "view_fixture.h"

#include "support/extremes.h"
#include "support/idlequeue.h"

#include <unistd.h>

#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "dialogs/dialog.h"
#include "platform/core/inspect.h"
#include "platform/host/null/null_driver.h"
#include "support/tempdir.h"
#include "view/history.h"
#include "view/infooverlay.h"
#include "viewdata/region.h"
#include "view/menu_ids.h"
#include "view/selection.h"
#include "view/shortcuts.h"

namespace {

MPARAM At(LONG x, LONG y)
{
    return MPFROM2SHORT(static_cast<USHORT>(x), static_cast<USHORT>(y));
}

std::string Overlay(HWND hwnd)
{
    char text[512] = "";
    WinQueryOverlayText(hwnd, sizeof text, text);
    return text;
}

class Navigating : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        hwnd = OpenView(NewRecord());
        Settle();
        pvd = Record(hwnd);
    }
    void TearDown() override
    {
        NullSetDialogHook(nullptr);
        ViewFixture::TearDown();
    }
    // The view has taken everything posted and shows a finished pass.
    void Settle()
    {
        PumpUntilIdle(hwnd);
        PumpUntil([&] {
            RECTL r;
            return !WinQueryUpdateRect(hwnd, &r);
        });
    }
    void Key(USHORT fl, USHORT ch, USHORT vk = 0)
    {
        WinSendMsg(hwnd, WM_CHAR, MPFROM2SHORT(fl, 1), MPFROM2SHORT(ch, vk));
    }
    // Messages posted to the main queue for a window and not yet taken.
    std::vector<QMSG> PostedTo(HWND hwndTo) const
    {
        std::vector<QMSG> out;
        for (const QMSG& q : NullPeekQueue(hmq))
            if (q.hwnd == hwndTo && (q.msg == WM_COMMAND || q.msg == WM_CLOSE))
                out.push_back(q);
        return out;
    }
    std::vector<BYTE> Surface() const
    {
        const LONG cx = pvd->calc.cx, cy = pvd->calc.cy;
        std::vector<BYTE> all(3 * static_cast<size_t>(cx) * cy);
        HostCopySurface(hwnd, RECTL{0, 0, cx, cy}, all.data(), 3 * cx);
        return all;
    }
    HWND hwnd = NULLHANDLE;
    ViewData* pvd = nullptr;
};

std::string Describe(const ViewState& s)
{
    return FormatLocation(s);
}

// Every kind of change pushes the state before it; Back, by each of its
// three ways, restores each one exactly, picture and all, and Forward
// comes back the same way.
TEST_F(Navigating, BackAndForwardRestoreEveryStateOfAMixedSequence)
{
    const ViewState pasted{{-0.75, -0.7, 0.2, 0.15}, 150, 3, 7, 4};
    struct Step {
        const char* what;
        std::function<void()> act;
    } const steps[] = {
        {"zoom out", [&] { WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_ZOOMOUT), nullptr); }},
        {"the + key", [&] { Key(KC_CHAR, '+'); }},
        {"zoom in, same window",
         [&] {
             WinSendMsg(hwnd, WM_BEGINSELECT, At(100, 100), nullptr);
             WinSendMsg(hwnd, WM_MOUSEMOVE, At(140, 130), nullptr);
             WinSendMsg(hwnd, WM_ENDSELECT, At(140, 130), nullptr);
             WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_ZOOMIN_SAME), nullptr);
         }},
        {"Settings OK with a new limit and colours",
         [&] {
             NullSetDialogHook([](HWND d) {
                 WinSendDlgItemMsg(d, IDC_MAXITER, SLM_SETSLIDERINFO,
                                   MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), MPFROMLONG(13));
                 WinSendDlgItemMsg(d, IDC_BW, BM_SETCHECK, MPFROMSHORT(FALSE), nullptr);
                 WinPostMsg(d, WM_COMMAND, MPFROMSHORT(IDB_OK), nullptr);
             });
             WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_SETTINGS), nullptr);
             NullSetDialogHook(nullptr);
         }},
        {"an arrow key's pan",
         [&] {
             const double reLeft = LoadRegion(pvd->calc).reLeft;
             Key(KC_VIRTUALKEY, 0, VK_LEFT);
             PumpUntil([&] { return LoadRegion(pvd->calc).reLeft != reLeft; });
             Key(KC_VIRTUALKEY | KC_KEYUP | KC_PREVDOWN, 0, VK_LEFT);
         }},
        {"a pasted location",
         [&] {
             WinSetClipboardText(FormatLocation(pasted).c_str());
             Key(KC_CHAR | KC_CTRL, 'v');
         }},
        {"Home", [&] { Key(KC_VIRTUALKEY, 0, VK_HOME); }},
    };
    std::vector<ViewState> states{CurrentViewState(pvd)};
    std::vector<std::vector<BYTE>> pictures{Picture(hwnd)};
    for (const Step& s : steps) {
        s.act();
        Settle();
        EXPECT_FALSE(SameLocation(CurrentViewState(pvd), states.back())) << s.what << " changed nothing";
        states.push_back(CurrentViewState(pvd));
        pictures.push_back(Picture(hwnd));
    }
    EXPECT_TRUE(SameLocation(states[6], pasted)) << Describe(states[6]);
    ASSERT_EQ(HistoryBackDepth(pvd), std::size(steps));

    const std::function<void()> backs[] = {
        [&] { Key(KC_VIRTUALKEY, 0, VK_BACKSPACE); },
        [&] { Key(KC_VIRTUALKEY | KC_ALT, 0, VK_LEFT); },
        [&] { WinSendMsg(hwnd, WM_XBUTTONDOWN, At(10, 10), MPFROMSHORT(8)); },
    };
    const std::function<void()> forwards[] = {
        [&] { Key(KC_VIRTUALKEY | KC_ALT, 0, VK_RIGHT); },
        [&] { WinSendMsg(hwnd, WM_XBUTTONDOWN, At(10, 10), MPFROMSHORT(9)); },
    };
    for (size_t k = states.size() - 1, i = 0; k > 0; --k, ++i) {
        backs[i % std::size(backs)]();
        Settle();
        EXPECT_TRUE(SameLocation(CurrentViewState(pvd), states[k - 1]))
            << "Back to " << k - 1 << ": " << Describe(CurrentViewState(pvd)) << " instead of "
            << Describe(states[k - 1]);
        EXPECT_EQ(Picture(hwnd), pictures[k - 1]) << "picture after Back to " << k - 1;
    }
    Key(KC_VIRTUALKEY, 0, VK_BACKSPACE);
    EXPECT_TRUE(SameLocation(CurrentViewState(pvd), states[0])) << "nothing further back";
    for (size_t k = 1, i = 0; k < states.size(); ++k, ++i) {
        forwards[i % std::size(forwards)]();
        Settle();
        EXPECT_TRUE(SameLocation(CurrentViewState(pvd), states[k])) << "Forward to " << k;
        EXPECT_EQ(Picture(hwnd), pictures[k]) << "picture after Forward to " << k;
    }
    // A change after going back forgets Forward.
    backs[0]();
    Settle();
    Key(KC_CHAR, '+');
    Settle();
    EXPECT_EQ(HistoryForwardDepth(pvd), 0u);
}

TEST(History, KeepsTheNewestThousandStates)
{
    ViewData v{};
    AttachHistory(&v);
    for (int i = 0; i < 1005; ++i) {
        v.calc.maxIter = 10 + i;
        PushHistory(&v);
    }
    PushHistory(&v);  // the same state again is not a second entry
    EXPECT_EQ(HistoryBackDepth(&v), HISTORY_DEPTH);
    v.calc.maxIter = 5000;
    LONG lOldest = 0;
    while (HistoryBack(NULLHANDLE, &v))
        lOldest = v.calc.maxIter;
    EXPECT_EQ(lOldest, 10 + 5) << "the first five went";
    EXPECT_EQ(HistoryForwardDepth(&v), HISTORY_DEPTH);
    ReleaseHistory(&v);
}

// A new view from this one: its history is this one's, and Back in it
// leads to this view's state first.
TEST_F(Navigating, ANewWindowStartsWithACopyOfItsSourcesHistory)
{
    const ViewState start = CurrentViewState(pvd);
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_ZOOMOUT), nullptr);
    Settle();
    const ViewState zoomedOut = CurrentViewState(pvd);
    WinSendMsg(hwnd, WM_BEGINSELECT, At(100, 100), nullptr);
    WinSendMsg(hwnd, WM_MOUSEMOVE, At(140, 130), nullptr);
    WinSendMsg(hwnd, WM_ENDSELECT, At(140, 130), nullptr);
    const LONG cViews = cOpenViews;
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_ZOOMIN_NEW), nullptr);
    ASSERT_EQ(cOpenViews, cViews + 1);
    const HWND hwndNew = msgseq::Recorder::Instance().Log().back().hwnd;
    ViewData* pvdNew = Record(hwndNew);
    ASSERT_NE(pvdNew, pvd);
    EXPECT_EQ(HistoryBackDepth(pvdNew), 2u);
    EXPECT_EQ(HistoryBackDepth(pvd), 1u) << "the source's own history is unchanged";
    HistoryBack(hwndNew, pvdNew);
    EXPECT_TRUE(SameLocation(CurrentViewState(pvdNew), zoomedOut));
    HistoryBack(hwndNew, pvdNew);
    EXPECT_TRUE(SameLocation(CurrentViewState(pvdNew), start));
    // Ctrl+N: the same region and settings, and a history with nothing new.
    const LONG cBefore = cOpenViews;
    Key(KC_CHAR | KC_CTRL, 'n');
    ASSERT_EQ(cOpenViews, cBefore + 1);
    ViewData* pvdSame = Record(msgseq::Recorder::Instance().Log().back().hwnd);
    EXPECT_TRUE(SameLocation(CurrentViewState(pvdSame), CurrentViewState(pvd)));
    EXPECT_EQ(HistoryBackDepth(pvdSame), HistoryBackDepth(pvd));
}

// Keys that run a menu command, close views or do nothing: what they post.
TEST_F(Navigating, ShortcutsPostTheCommandsTheyStandFor)
{
    struct {
        const char* what;
        USHORT fl, ch, vk;
        ULONG msg;  // 0: nothing posted
        USHORT id;
    } const cases[] = {
        {"-", KC_CHAR, '-', 0, WM_COMMAND, IDM_ZOOMOUT},
        {"- on the keypad", KC_CHAR | KC_VIRTUALKEY, '-', 0, WM_COMMAND, IDM_ZOOMOUT},
        {"Ctrl+S", KC_CHAR | KC_CTRL, 's', 0, WM_COMMAND, IDM_SAVEBMP},
        {"F1", KC_VIRTUALKEY, 0, VK_F1, WM_COMMAND, IDM_ABOUT},
        {"Ctrl+comma", KC_CHAR | KC_CTRL, ',', 0, WM_COMMAND, IDM_SETTINGS},
        {"Ctrl+W", KC_CHAR | KC_CTRL, 'w', 0, WM_CLOSE, 0},
        {"a repeat of Ctrl+S", KC_CHAR | KC_CTRL | KC_PREVDOWN, 's', 0, 0, 0},
        {"Ctrl+S released", KC_CHAR | KC_CTRL | KC_KEYUP, 's', 0, 0, 0},
        {"Alt+S", KC_CHAR | KC_ALT, 's', 0, 0, 0},
        {"s", KC_CHAR, 's', 0, 0, 0},
        {"Ctrl+Shift+S", KC_CHAR | KC_CTRL | KC_SHIFT, 'S', 0, 0, 0},
    };
    for (const auto& c : cases) {
        Key(c.fl, c.ch, c.vk);
        const std::vector<QMSG> posted = PostedTo(hwnd);
        if (c.msg == 0) {
            EXPECT_TRUE(posted.empty()) << c.what;
        } else {
            ASSERT_EQ(posted.size(), 1u) << c.what;
            EXPECT_EQ(posted[0].msg, c.msg) << c.what;
            if (c.msg == WM_COMMAND) {
                EXPECT_EQ(SHORT1FROMMP(posted[0].mp1), c.id) << c.what;
            }
        }
        // Take them off unhandled: the next case starts from an empty queue.
        QMSG q;
        while (WinPeekMsg(habMain, &q, hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE) ||
               WinPeekMsg(habMain, &q, hwnd, WM_CLOSE, WM_CLOSE, PM_REMOVE)) {
        }
    }
    // While a load runs the region's commands are off, and so are their keys.
    SetMenuItemEnabled(pvd, IDM_ZOOMOUT, false);
    SetMenuItemEnabled(pvd, IDM_SAVEBMP, false);
    const ViewState before = CurrentViewState(pvd);
    for (USHORT ch : {'-', '+'})
        Key(KC_CHAR, ch);
    Key(KC_CHAR | KC_CTRL, 's');
    Key(KC_VIRTUALKEY, 0, VK_HOME);
    EXPECT_TRUE(PostedTo(hwnd).empty());
    EXPECT_TRUE(SameLocation(CurrentViewState(pvd), before));
    SetMenuItemEnabled(pvd, IDM_ZOOMOUT, true);
    SetMenuItemEnabled(pvd, IDM_SAVEBMP, true);
}

// The view's procedure over a record whose worker takes nothing, so that
// what the keys post can be read back.
ViewData* g_pvdBare = nullptr;

MRESULT BareProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE) {
        WinSetWindowPtr(hwnd, QWL_USER, g_pvdBare);
        return nullptr;
    }
    return ViewWndProc(hwnd, msg, mp1, mp2);
}

// Alt+Left and Alt+Right are Back and Forward; every other arrow key with
// any modifiers pans as before.
TEST(ShortcutKeys, AltArrowsGoBackAndForwardAndTheOtherArrowsStillPan)
{
    habMain = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(habMain, 0);
    IdleQueue idle;
    ViewData v{};
    v.calc.hmqWorker = idle.hmq;
    StoreRegion(v.calc, Region{-2.2, 0.75, LoadRegion(v.calc).imTop, LoadRegion(v.calc).imBottom});
    v.calc.maxIter = 100;
    AttachHistory(&v);
    g_pvdBare = &v;
    WinRegisterClass(habMain, "BareNavigate", BareProc, 0, 4);
    const HWND hwnd = WinCreateWindow(HWND_DESKTOP, "BareNavigate", nullptr, 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1,
                                      nullptr, nullptr);
    PushHistory(&v);
    // One step back there is the start.
    StoreRegion(v.calc, Region{-1, LoadRegion(v.calc).reRight, LoadRegion(v.calc).imTop, LoadRegion(v.calc).imBottom});
    struct {
        USHORT fl, vk;
        std::vector<ULONG> posted;
        double reLeft;  // after the key
    } const cases[] = {
        {KC_VIRTUALKEY | KC_ALT, VK_LEFT, {UM_SET_REGION}, -2.2},
        {KC_VIRTUALKEY | KC_ALT, VK_RIGHT, {UM_SET_REGION}, -1},
        {KC_VIRTUALKEY | KC_CTRL | KC_ALT, VK_LEFT, {UM_SCROLL_LEFT}, -1},
        {KC_VIRTUALKEY | KC_SHIFT | KC_ALT, VK_RIGHT, {UM_SCROLL_RIGHT}, -1},
        {KC_VIRTUALKEY | KC_CTRL, VK_RIGHT, {UM_SCROLL_RIGHT}, -1},
        {KC_VIRTUALKEY | KC_ALT, VK_UP, {UM_SCROLL_UP}, -1},
        {KC_VIRTUALKEY, VK_DOWN, {UM_SCROLL_DOWN}, -1},
    };
    for (const auto& c : cases) {
        const size_t before = NullPeekQueue(v.calc.hmqWorker).size();
        WinSendMsg(hwnd, WM_CHAR, MPFROM2SHORT(c.fl, 1), MPFROM2SHORT(0, c.vk));
        std::vector<ULONG> posted;
        for (const QMSG& q : NullPeekQueue(v.calc.hmqWorker))
            posted.push_back(q.msg);
        posted.erase(posted.begin(), posted.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(posted, c.posted) << "flags " << c.fl << " key " << c.vk;
        EXPECT_EQ(LoadRegion(v.calc).reLeft, c.reLeft) << "flags " << c.fl << " key " << c.vk;
    }
    WinDestroyWindow(hwnd);
    ReleaseHistory(&v);
    WinDestroyMsgQueue(hmq);
}

TEST_F(Navigating, CtrlQClosesEveryView)
{
    ViewData* pvdOther = NewRecord();
    const HWND hwndOther = OpenView(pvdOther);
    PumpUntil([&] { return SharedLoad(pvdOther->calc.hmqWorker) != NULLHANDLE; });
    Key(KC_CHAR | KC_CTRL, 'q');
    EXPECT_EQ(PostedTo(hwnd).size(), 1u);
    EXPECT_EQ(PostedTo(hwndOther).size(), 1u);
    PumpUntil([&] { return fQuit; });
    EXPECT_EQ(cOpenViews, 0);
}

// Keys that change the view's state directly.
TEST_F(Navigating, PlusHomeEscapeAndTheClipboardKeys)
{
    const ViewState start = CurrentViewState(pvd);
    Key(KC_CHAR | KC_SHIFT, '+');
    const Region& r = CurrentViewState(pvd).region;
    EXPECT_DOUBLE_EQ(r.reRight - r.reLeft, (start.region.reRight - start.region.reLeft) / 2);
    EXPECT_DOUBLE_EQ(r.imTop - r.imBottom, (start.region.imTop - start.region.imBottom) / 2);
    EXPECT_DOUBLE_EQ((r.reLeft + r.reRight) / 2, (start.region.reLeft + start.region.reRight) / 2);
    EXPECT_DOUBLE_EQ((r.imBottom + r.imTop) / 2, (start.region.imBottom + start.region.imTop) / 2);
    Settle();
    Key(KC_VIRTUALKEY, 0, VK_HOME);
    EXPECT_TRUE(SameLocation(CurrentViewState(pvd), start));
    Settle();

    // Escape: the band erased, no selection, "Zoom in" off, the pointer free.
    const std::vector<BYTE> shown = Surface();
    for (bool fDragging : {false, true}) {
        WinSendMsg(hwnd, WM_BEGINSELECT, At(100, 100), nullptr);
        WinSendMsg(hwnd, WM_MOUSEMOVE, At(130, 120), nullptr);
        if (!fDragging)
            WinSendMsg(hwnd, WM_ENDSELECT, At(130, 120), nullptr);
        ASSERT_NE(pvd->fSelection, SEL_NONE);
        Key(KC_VIRTUALKEY, 0, VK_ESC);
        EXPECT_EQ(pvd->fSelection, SEL_NONE);
        EXPECT_EQ(Surface(), shown) << (fDragging ? "during a drag" : "a finished selection");
        EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
        EXPECT_NE(LONGFROMMR(WinSendMsg(pvd->hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(IDM_ZOOMIN, TRUE),
                                        MPFROMSHORT(MIA_DISABLED))),
                  0);
    }

    // Ctrl+C puts the location on the clipboard; Ctrl+V of a text that is
    // none changes nothing and says so.
    Key(KC_CHAR | KC_CTRL, 'c');
    char text[256] = "";
    WinQueryClipboardText(sizeof text, text);
    EXPECT_EQ(std::string(text), FormatLocation(start));
    WinSetClipboardText("zentolo re 1 0 im 0 1 limit 100 mode 0 seed 32 change 10");
    const size_t cBoxes = NullQueryMessageBoxes().size();
    Key(KC_CHAR | KC_CTRL, 'v');
    ASSERT_EQ(NullQueryMessageBoxes().size(), cBoxes + 1);
    EXPECT_EQ(NullQueryMessageBoxes().back().text, TEXT_NOT_A_LOCATION);
    EXPECT_TRUE(SameLocation(CurrentViewState(pvd), start));
    EXPECT_EQ(HistoryBackDepth(pvd), 2u) << "+ and Home only";
}

struct LocationCase {
    const char* what;
    ViewState st;
};

TEST(LocationText, ReadsBackExactlyWhatItWrote)
{
    const LocationCase cases[] = {
        {"the start", {{-2.2, 0.75, 1.2, -1.2}, 100, 0, 32, 10}},
        {"deep", {{-0.7436438870371587, -0.7436438870371586, 0.13182590420531198, 0.13182590420531190},
                  100000, 3, 999999999, 20}},
        {"tiny and huge", {{-1e-300, 5e-324, 1e300, -1e300}, 1, 1, -5, 1}},
        {"a third", {{1.0 / 3, 2.0 / 3, 1.0 / 7, -1.0 / 7}, 158, 2, 0, 7}},
    };
    for (const LocationCase& c : cases) {
        const std::string text = FormatLocation(c.st);
        EXPECT_EQ(text.find('\n'), std::string::npos) << c.what;
        ViewState back{};
        ASSERT_TRUE(ParseLocation(text, &back)) << c.what << ": " << text;
        EXPECT_TRUE(SameLocation(back, c.st)) << c.what << ": " << text;
        ASSERT_TRUE(ParseLocation("  " + text + "\n", &back)) << c.what << " with white space about it";
    }
}

// Whatever settings a view holds (from Settings, a profile or a file, where
// any 32-bit value may stand), the line a copy writes reads back as them:
// every mode, smooth or not, and the ends of every field.
TEST(LocationText, EverySettingAViewCanHoldReadsBack)
{
    std::vector<ViewState> states;
    for (LONG mode = 0; mode < 8; ++mode)
        states.push_back({{-0.75, -0.7, 0.2, 0.15}, 150, mode, 32, 10});
    for (const ExtremeSettings& e : EXTREME_SETTINGS)
        states.push_back({{EXTREME_RE_LEFT, EXTREME_RE_RIGHT, EXTREME_IM_TOP, EXTREME_IM_BOTTOM}, e.maxIter,
                          e.colorMode, e.seed, e.colorChange});
    for (const ViewState& st : states) {
        const std::string text = FormatLocation(st);
        ViewState back{};
        ASSERT_TRUE(ParseLocation(text, &back)) << text;
        EXPECT_TRUE(SameLocation(back, st)) << text;
    }
}

TEST(LocationText, RefusesWhatIsNoLocation)
{
    const char* const texts[] = {
        "",
        "hello",
        "zentolo re -2.2 0.75 im -1.2 1.2 limit 100 mode 0 seed 32",                    // a field missing
        "zentolo re -2.2 0.75 im -1.2 1.2 limit 100 mode 0 seed 32 change 10 more",     // one too many
        "zentolo im -1.2 1.2 re -2.2 0.75 limit 100 mode 0 seed 32 change 10",          // words swapped
        "Zentolo re -2.2 0.75 im -1.2 1.2 limit 100 mode 0 seed 32 change 10",          // not the tag
        "zentolo re 0.75 -2.2 im -1.2 1.2 limit 100 mode 0 seed 32 change 10",          // edges reversed
        "zentolo re -2.2 -2.2 im -1.2 1.2 limit 100 mode 0 seed 32 change 10",          // no width
        "zentolo re -2.2 0.75 im 1.2 -1.2 limit 100 mode 0 seed 32 change 10",          // upside down
        "zentolo re -2.2 0.75x im -1.2 1.2 limit 100 mode 0 seed 32 change 10",         // trailing junk
        "zentolo re -2,2 0,75 im -1,2 1,2 limit 100 mode 0 seed 32 change 10",          // decimal commas
        "zentolo re nan 0.75 im -1.2 1.2 limit 100 mode 0 seed 32 change 10",           // not a number
        "zentolo re -inf 0.75 im -1.2 1.2 limit 100 mode 0 seed 32 change 10",          // infinite
        "zentolo re -1e308 1e308 im -1.2 1.2 limit 100 mode 0 seed 32 change 10",       // width overflows
        "zentolo re -2.2 0.75 im -1.2 1.2 limit 2147483648 mode 0 seed 32 change 10",   // limit beyond 32 bits
        "zentolo re -2.2 0.75 im -1.2 1.2 limit 1.5 mode 0 seed 32 change 10",          // limit not whole
        "zentolo re -2.2 0.75 im -1.2 1.2 limit 100 mode 4294967296 seed 32 change 10", // mode beyond 32 bits
        "zentolo re -2.2 0.75 im -1.2 1.2 limit 100 mode 0x4 seed 32 change 10",        // mode not decimal
        "zentolo re -2.2 0.75 im -1.2 1.2 limit 100 mode 0 seed 99999999999 change 10", // seed too large
        "zentolo re -2.2 0.75 im -1.2 1.2 limit 100 mode 0 seed 32 change -2147483649", // change beyond 32 bits
        "zentolo re 0 0 im 0 5e-324 limit 100 mode 0 seed 32 change 10",                // no width at all
    };
    for (const char* text : texts) {
        ViewState st{{1, 2, 3, 4}, 5, 1, 6, 7};
        const ViewState untouched = st;
        EXPECT_FALSE(ParseLocation(text, &st)) << text;
        EXPECT_TRUE(SameLocation(st, untouched)) << text;
    }
}

// The overlay is the layer's, over the surface: the picture in the bitmap
// and on the surface stay as they are; I shows and hides it.
TEST_F(Navigating, TheInfoOverlayTellsWhereTheViewIsAndLeavesThePictureAlone)
{
    EXPECT_EQ(Overlay(hwnd), "") << "off at start";
    const std::vector<BYTE> picture = Picture(hwnd), surface = Surface();
    Key(KC_CHAR, 'i');
    Settle();
    EXPECT_EQ(Overlay(hwnd), "centre -0.725 + 0i\nwidth 2.95\nzoom 1x\nlimit 100\n100 %");
    EXPECT_EQ(Picture(hwnd), picture);
    EXPECT_EQ(Surface(), surface);

    // A pass reports its progress while the overlay shows, rising to the
    // last row's; the next zoom shows in the text.
    msgseq::Recorder::Instance().Clear();
    Key(KC_CHAR, '+');
    Key(KC_CHAR, '+');
    Settle();
    std::vector<LONG> percents;
    for (const auto& rec : Received(hwnd))
        if (rec.msg == UM_CALC_PROGRESS)
            percents.push_back(static_cast<LONG>(rec.mp1));
    // The last pass's reports: from 0, rising, up to the last row's start.
    const auto last = std::find(percents.rbegin(), percents.rend(), 0);
    ASSERT_NE(last, percents.rend());
    const std::vector<LONG> pass(last.base() - 1, percents.end());
    EXPECT_TRUE(std::adjacent_find(pass.begin(), pass.end(), std::greater_equal<LONG>()) == pass.end());
    EXPECT_EQ(pass.back(), 99);
    EXPECT_EQ(Overlay(hwnd), "centre -0.725 + 0i\nwidth 0.7375\nzoom 4x\nlimit 100\n100 %");
    EXPECT_EQ(Picture(hwnd), ExpectedPicture(pvd->calc.cx, pvd->calc.cy, LoadRegion(pvd->calc), 100));

    Key(KC_CHAR, 'I');
    EXPECT_EQ(Overlay(hwnd), "");
    msgseq::Recorder::Instance().Clear();
    Key(KC_CHAR, '-');
    Settle();
    for (const auto& rec : Received(hwnd))
        EXPECT_NE(rec.msg, UM_CALC_PROGRESS) << "no progress reports while nobody shows them";
}

// While the overlay shows, a save shows the file's full path until its
// time is over; without the overlay nothing more than before is posted.
TEST_F(Navigating, TheOverlayShowsWhereAPictureWasJustSaved)
{
    TempDir dir;
    const std::filesystem::path oldDir = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    msgseq::Recorder::Instance().Clear();
    Key(KC_CHAR | KC_CTRL, 's');
    PumpUntil([&] {
        return std::filesystem::exists(dir.File("Fract1.bmp")) && Title(hwnd).rfind(TITLE_IDLE, 0) == 0 &&
               Title(hwnd) != TITLE_CALCULATING;
    });
    Settle();
    EXPECT_EQ(Overlay(hwnd), "") << "the overlay is off";
    Key(KC_CHAR, 'i');
    Key(KC_CHAR | KC_CTRL, 's');
    const std::string saved = "\nsaved " + dir.File("Fract2.bmp");
    PumpUntil([&] { return Overlay(hwnd).find(saved) != std::string::npos; });
    EXPECT_EQ(Picture(hwnd), ExpectedPictureOf(dir.File("Fract2.bmp"))) << "the file is the bitmap's picture";
    // An expiry of an earlier name leaves it; its own takes it away.
    WinSendMsg(hwnd, UM_INFO_EXPIRED, MPFROMLONG(pvd->ulSavedSerial - 1), nullptr);
    EXPECT_NE(Overlay(hwnd).find(saved), std::string::npos);
    WinSendMsg(hwnd, UM_INFO_EXPIRED, MPFROMLONG(pvd->ulSavedSerial), nullptr);
    EXPECT_EQ(Overlay(hwnd).find("saved"), std::string::npos) << Overlay(hwnd);
    ASSERT_EQ(chdir(oldDir.c_str()), 0);
}

TEST(InfoText, ShowsEnoughDigitsForADeepCentre)
{
    ViewData v{};
    const double width = std::ldexp(1.0, -40);
    const double reLeft = -0.7436438870371587, imBottom = -0.1318259042053119;
    StoreRegion(v.calc, Region{reLeft, reLeft + width, imBottom + width, imBottom});
    v.calc.maxIter = 5000;
    v.fCalculating = TRUE;
    v.lProgress = 42;
    const std::string text = InfoText(&v);
    double re = 0, im = 0, w = 0, zoom = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "centre %lf - %lfi\nwidth %lf\nzoom %lfx", &re, &im, &w, &zoom), 4) << text;
    // The centre to a hundredth of the width: a neighbouring region's differs.
    EXPECT_NEAR(re, (LoadRegion(v.calc).reLeft + LoadRegion(v.calc).reRight) / 2, width / 100) << text;
    EXPECT_NEAR(-im, (LoadRegion(v.calc).imBottom + LoadRegion(v.calc).imTop) / 2, width / 100) << text;
    EXPECT_NEAR(w / width, 1, 1e-5) << text;
    EXPECT_NEAR(zoom / (DEFAULT_WIDTH / width), 1, 1e-3) << text;
    EXPECT_NE(text.find("\nlimit 5000\n42 %"), std::string::npos) << text;
}

}  // namespace
