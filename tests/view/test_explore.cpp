// Exploring on the null driver: the selection and its band, the popup
// menu and its enabling rules, the zoom commands, new views, the keys.
#include "view_fixture.h"

#include "support/idlequeue.h"

#include <future>
#include <thread>

#include "platform/core/inspect.h"
#include "platform/host/null/null_driver.h"
#include "dialogs/dialogs.h"
#include "imagefile/imageformat.h"
#include "view/commands.h"
#include "view/keys.h"
#include "view/menu_ids.h"
#include "view/selection.h"

namespace {

using Explore = ViewFixture;

// One row for SelectionCorner: the pointer's position and the corner it should give for a fixed
// centre. The table covers pointers on either side of the centre, so the expected corner lies up
// and to the right whichever way the pointer went.
struct CornerCase {
    BOOL fProportional;
    POINTL pointer;
    POINTL corner;
};

TEST(SelectionCorner, ReflectsThePointerAndKeepsTheAspectWhenAsked)
{
    // With the centre at (100, 100), the pointer (87, 90) is 13 and 10 away, and the free corner
    // is (113, 110). Held to 320 by 240, the larger raw distance decides and the other is derived
    // and cut to a whole pixel: 13 across gives 13 * 240 / 320 = 9.75, so 9 up. A pointer at (105,
    // 120) is 20 up, which gives 20 * 320 / 240 = 26 across. A pointer on the centre gives the
    // centre itself.
    const POINTL centre{100, 100};
    const CornerCase cases[] = {
        {FALSE, {87, 90}, {113, 110}},  {FALSE, {113, 110}, {113, 110}}, {FALSE, {70, 95}, {130, 105}},
        {TRUE, {113, 110}, {113, 109}}, {TRUE, {130, 110}, {130, 122}},  {TRUE, {105, 120}, {126, 120}},
        {TRUE, {70, 95}, {130, 122}},   {TRUE, {100, 100}, {100, 100}},
    };
    for (const CornerCase& c : cases) {
        const POINTL k = SelectionCorner(centre, c.pointer, c.fProportional, 320, 240);
        EXPECT_EQ(k.x, c.corner.x) << "pointer " << c.pointer.x << "," << c.pointer.y << " prop " << c.fProportional;
        EXPECT_EQ(k.y, c.corner.y) << "pointer " << c.pointer.x << "," << c.pointer.y << " prop " << c.fProportional;
    }
}

// The selection is stored as its centre and one corner, and the rectangle is that corner mirrored
// through the centre. The expected region lists left, right, top and bottom in that order.
struct ZoomCase {
    POINTL centre, corner;
    BOOL fProportional;
    Region expected;
};

TEST(ZoomInRegion, TheSelectedRectangleInThePlane)
{
    // Centre (160, 120) and corner (200, 150) select columns 120 to 200, so the left edge is -2.2
    // + 120 * 2.95 / 320 = -1.09375. In the last two rows the stored corner is 13 by 9. Without
    // the aspect the half height stays 9 pixels and the top is -1.2 + 109 * 0.01 = -0.11. With it
    // the half height is worked out again as 13 * 240 / 320 = 9.75, unrounded, and the top becomes
    // -0.1025. A region built from the cut pixel would drift from the picture's aspect.
    const ZoomCase cases[] = {
        {{160, 120}, {200, 150}, FALSE, {-1.09375, -0.35625, 0.3, -0.3}},
        {{160, 120}, {200, 150}, TRUE, {-1.09375, -0.35625, 0.3, -0.3}},
        {{100, 100}, {113, 109}, FALSE, {-1.39796875, -1.15828125, -0.11, -0.29}},
        {{100, 100}, {113, 109}, TRUE, {-1.39796875, -1.15828125, -0.1025, -0.2975}},
    };
    for (const ZoomCase& c : cases) {
        ViewData v{};
        v.calc.cx = 320;
        v.calc.cy = 240;
        StoreRegion(v.calc, Region{-2.2, 0.75, 1.2, -1.2});
        v.fProportional = c.fProportional;
        v.ptlCentre = c.centre;
        v.ptlCorner = c.corner;
        const Region r = ZoomInRegion(&v);
        // The bounds come from scaled pixel positions, so they are compared within a tolerance far
        // below the width of a pixel here, about 0.009.
        EXPECT_NEAR(r.reLeft, c.expected.reLeft, 1e-12);
        EXPECT_NEAR(r.reRight, c.expected.reRight, 1e-12);
        EXPECT_NEAR(r.imTop, c.expected.imTop, 1e-12);
        EXPECT_NEAR(r.imBottom, c.expected.imBottom, 1e-12);
    }
    // Zooming out doubles both extents about the centre: the width 2.95 becomes 5.9 around -0.725,
    // which gives -3.675 and 2.225. Doing it twice shows that the centre stays put, and the top
    // goes from 1.2 through 2.4 to 4.8.
    const Region out = ZoomOutRegion(Region{-2.2, 0.75, 1.2, -1.2});
    EXPECT_DOUBLE_EQ(out.reLeft, -3.675);
    EXPECT_DOUBLE_EQ(out.reRight, 2.225);
    EXPECT_DOUBLE_EQ(out.imBottom, -2.4);
    const Region twice = ZoomOutRegion(out);
    EXPECT_DOUBLE_EQ((twice.reLeft + twice.reRight) / 2, -0.725) << "the same centre";
    EXPECT_DOUBLE_EQ(twice.imTop, 4.8);
}

// Asks the view's own menu, not the selection state, so the tests see what the user would. The
// TRUE makes the query look into submenus too, and the mask limits the answer to the disabled bit,
// so zero means enabled.
bool ZoomInEnabled(const ViewData* pvd)
{
    return LONGFROMMR(WinSendMsg(pvd->hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(IDM_ZOOMIN, TRUE),
                                 MPFROMSHORT(MIA_DISABLED))) == 0;
}

MPARAM At(LONG x, LONG y)
{
    // Window coordinates travel as two 16-bit halves. A negative one wraps, -20 becoming 65516,
    // and the receiver has to read it back as a signed short, which the tests that leave the
    // window on the left or at the bottom depend on.
    return MPFROM2SHORT(static_cast<USHORT>(x), static_cast<USHORT>(y));
}

// The bytes of one pixel of the client's surface.
std::array<BYTE, 3> Shown(HWND hwnd, LONG x, LONG y)
{
    std::array<BYTE, 3> px{};
    // The rectangle excludes its right and top edges, so x + 1 and y + 1 select exactly one pixel,
    // and its row takes 3 bytes.
    HostCopySurface(hwnd, RECTL{x, y, x + 1, y + 1}, px.data(), 3);
    return px;
}

// Gives the colour the band's inversion should leave on a pixel. The array is taken by value, so
// the caller's sample stays as it was and can be compared again after the band is gone.
std::array<BYTE, 3> Inverted(std::array<BYTE, 3> px)
{
    for (BYTE& b : px)
        b = static_cast<BYTE>(~b);
    return px;
}

// Starts each test with one view whose picture is computed and painted, with no selection yet. The
// tests then drive its window procedure with sent messages, so each step is finished when the send
// returns.
class Selecting : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        hwnd = OpenView(NewRecord());
        PumpUntilIdle(hwnd);
        // An idle worker does not mean that the window has been painted. The tests sample pixels
        // from the surface as their reference, so the update region has to be empty first, or a
        // later paint would change those pixels for reasons of its own.
        PumpUntil([&] {
            RECTL r;
            return !WinQueryUpdateRect(hwnd, &r);
        });
        pvd = Record(hwnd);
    }
    // Plays a whole drag: the button goes down at the centre, the pointer moves once and the
    // button comes up at the same end point. The first point is the centre of the selection, not
    // one of its corners.
    void Drag(POINTL from, POINTL to)
    {
        WinSendMsg(hwnd, WM_BEGINSELECT, At(from.x, from.y), nullptr);
        WinSendMsg(hwnd, WM_MOUSEMOVE, At(to.x, to.y), nullptr);
        WinSendMsg(hwnd, WM_ENDSELECT, At(to.x, to.y), nullptr);
    }
    HWND hwnd = NULLHANDLE;
    ViewData* pvd = nullptr;
};

TEST_F(Selecting, ALargeEnoughDragShowsTheBandEnablesZoomInAndOpensTheMenu)
{
    const std::array<BYTE, 3> before = Shown(hwnd, 95, 110);
    const std::array<BYTE, 3> edge = Shown(hwnd, 93, 100);
    // The driver counts popups over its lifetime, so tests compare against a count taken just
    // before the action, not against a fixed number.
    const int cShown = NullQueryLastPopup().cShown;
    // The pointer ends right of and below the centre, so the corner is reflected upwards to (105,
    // 105). Both distances are 5, and on a tie the vertical one is kept and the horizontal one
    // derived.
    Drag({100, 100}, {105, 95});
    EXPECT_EQ(pvd->fSelection, SEL_COMPLETE);
    // (105, 105) held to the aspect of 312 by 212: t = 5 * 312 / 212 = 7.
    EXPECT_EQ(pvd->ptlCorner.x, 107);
    EXPECT_EQ(pvd->ptlCorner.y, 105);
    EXPECT_TRUE(ZoomInEnabled(pvd));
    const PopupRecord popup = NullQueryLastPopup();
    EXPECT_EQ(popup.cShown, cShown + 1);
    EXPECT_EQ(popup.hwndMenu, pvd->hwndMenu);
    // The menu opens where the button came up, at (105, 95), and not at the reflected corner (107,
    // 105).
    EXPECT_EQ(popup.x, 105);
    EXPECT_EQ(popup.y, 95);
    EXPECT_EQ(popup.fs, PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_MOUSEBUTTON2 | PU_KEYBOARD);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE) << "the capture ends with the drag";
    // The outline's left edge at x 93 is inverted; drawing it again restores it.
    EXPECT_EQ(Shown(hwnd, 93, 100), Inverted(edge));
    // Drawing inverts pixels, so a second call removes the band and a third puts it back. Calls
    // must therefore stay paired with the view's idea of whether the band is showing.
    DrawRubberBand(hwnd, NULLHANDLE);
    EXPECT_EQ(Shown(hwnd, 93, 100), edge);
    DrawRubberBand(hwnd, NULLHANDLE);
    EXPECT_EQ(Shown(hwnd, 95, 110), before) << "outside the band nothing changed";
}

TEST_F(Selecting, TheSizeTestDropsSmallSelectionsAndNoMenuOpens)
{
    // Both half extents must be large enough: 4 across fails although the pointer went 50 up,
    // while 5 by 5 passes.
    struct {
        POINTL to;
        LONG state;
    } const cases[] = {{{100, 100}, SEL_NONE}, {{104, 150}, SEL_NONE}, {{105, 105}, SEL_COMPLETE}};
    // With the aspect held, the 50 up of the second case would widen the selection to 50 * 312 /
    // 212 = 73 across, and it would no longer be small.
    pvd->fProportional = FALSE;
    for (const auto& c : cases) {
        const int cShown = NullQueryLastPopup().cShown;
        Drag({100, 100}, c.to);
        EXPECT_EQ(pvd->fSelection, c.state) << c.to.x << "," << c.to.y;
        EXPECT_EQ(NullQueryLastPopup().cShown, cShown + (c.state == SEL_COMPLETE ? 1 : 0));
        EXPECT_EQ(ZoomInEnabled(pvd), c.state == SEL_COMPLETE);
    }
}

// The band spans columns 90 to 110 and rows 80 to 120, so (90, 100) lies on its left edge.
// Repainting rows 95 to 105 brings back the plain bitmap there, and the paint has to invert the
// edge once more. Not redrawing it would lose the band, and inverting it twice would too.
TEST_F(Selecting, TheBandIsInvertedOnTheSurfaceAndPaintingKeepsIt)
{
    pvd->fProportional = FALSE;
    const std::array<BYTE, 3> picture = Shown(hwnd, 90, 100);
    Drag({100, 100}, {110, 120});
    EXPECT_EQ(Shown(hwnd, 90, 100), Inverted(picture)) << "left edge of the band";
    // Rows repainted from the bitmap keep the band on top.
    const RECTL rows{0, 95, 312, 105};
    WinInvalidateRect(hwnd, &rows, FALSE);
    PumpUntil([&] {
        RECTL r;
        return !WinQueryUpdateRect(hwnd, &r);
    });
    EXPECT_EQ(Shown(hwnd, 90, 100), Inverted(picture));
}

// Without a WM_BEGINSELECT there is no centre to measure from, so a stray move or release must
// neither select nor open a menu.
TEST_F(Selecting, AnEndWithoutADragAndMovesWithoutOneChangeNothing)
{
    const int cShown = NullQueryLastPopup().cShown;
    WinSendMsg(hwnd, WM_MOUSEMOVE, At(50, 50), nullptr);
    WinSendMsg(hwnd, WM_ENDSELECT, At(50, 50), nullptr);
    EXPECT_EQ(pvd->fSelection, SEL_NONE);
    EXPECT_EQ(NullQueryLastPopup().cShown, cShown);
}

TEST_F(Selecting, AReleaseLeftOfOrBelowTheWindowPutsTheMenuAtItsEdge)
{
    pvd->fProportional = FALSE;
    WinSendMsg(hwnd, WM_BEGINSELECT, At(50, 50), nullptr);
    WinSendMsg(hwnd, WM_MOUSEMOVE, At(-20, -30), nullptr);
    // The release point places the menu. Its x of -20 is raised to 0, while its y of 400, above
    // the 212 rows of the view, is passed on unchanged.
    WinSendMsg(hwnd, WM_ENDSELECT, At(-20, 400), nullptr);
    EXPECT_EQ(NullQueryLastPopup().x, 0);
    EXPECT_EQ(NullQueryLastPopup().y, 400) << "beyond the top: as it came";
}

TEST_F(Selecting, TheEnablingTableThroughZoomInZoomOutAndANewDrag)
{
    EXPECT_FALSE(ZoomInEnabled(pvd)) << "after creation";
    // Free corners keep the band at known pixels: this drag reaches 40 to either side of column
    // 156, so its left edge is at 116, where the later checks look.
    pvd->fProportional = FALSE;
    Drag({156, 106}, {196, 136});
    EXPECT_TRUE(ZoomInEnabled(pvd));
    WinSendMsg(hwnd, WM_BEGINSELECT, At(10, 10), nullptr);
    EXPECT_FALSE(ZoomInEnabled(pvd)) << "a new drag disables it until it ends";
    WinSendMsg(hwnd, WM_MOUSEMOVE, At(30, 30), nullptr);
    WinSendMsg(hwnd, WM_ENDSELECT, At(30, 30), nullptr);
    EXPECT_TRUE(ZoomInEnabled(pvd));
    const double reLeft = LoadRegion(pvd->calc).reLeft;
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_ZOOMIN_SAME), nullptr);
    EXPECT_FALSE(ZoomInEnabled(pvd));
    EXPECT_EQ(pvd->fSelection, SEL_NONE);
    EXPECT_NE(LoadRegion(pvd->calc).reLeft, reLeft);
    // The command has already stored the new region. Waiting here lets the worker replace the
    // stretched preview before the picture is compared with a computed one.
    PumpUntilIdle(hwnd);
    const Region zoomed = LoadRegion(pvd->calc);
    EXPECT_EQ(Picture(hwnd), ExpectedPicture(312, 212, zoomed.reLeft, zoomed.reRight, zoomed.imBottom, zoomed.imTop,
                                             100))
        << "the worker computed the new region";
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_ZOOMOUT), nullptr);
    EXPECT_FALSE(ZoomInEnabled(pvd));
    // Read without pumping: Zoom out stores the doubled region within the command itself.
    const Region out = LoadRegion(pvd->calc);
    EXPECT_DOUBLE_EQ(out.reRight - out.reLeft, 2 * (zoomed.reRight - zoomed.reLeft));
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(999), nullptr);  // ignored

    // A load drops the selection with its band and disables every item but
    // About; its end gives back all but Zoom in. A selection completed while
    // the load runs enables Zoom in alone.
    PumpUntilIdle(hwnd);
    // The zoom out has left the window to be repainted, and the edge pixel has to be sampled from
    // the finished picture.
    PumpUntil([&] {
        RECTL r;
        return !WinQueryUpdateRect(hwnd, &r);
    });
    const std::array<BYTE, 3> edge = Shown(hwnd, 116, 106);
    Drag({156, 106}, {196, 136});
    ASSERT_EQ(Shown(hwnd, 116, 106), Inverted(edge)) << "the band's left edge";
    // Reads the five items in the order of the ids, so that one comparison covers the whole row of
    // the enabling table.
    const auto items = [&] {
        std::array<bool, 5> enabled{};
        const USHORT ids[] = {IDM_ZOOMIN, IDM_ZOOMOUT, IDM_SAVEBMP, IDM_SETTINGS, IDM_ABOUT};
        for (size_t i = 0; i < enabled.size(); ++i)
            enabled[i] = LONGFROMMR(WinSendMsg(pvd->hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(ids[i], TRUE),
                                               MPFROMSHORT(MIA_DISABLED))) == 0;
        return enabled;
    };
    using Items = std::array<bool, 5>;  // Zoom in, Zoom out, Save BMP, Settings, About
    WinSendMsg(hwnd, UM_LOAD_STARTED, nullptr, nullptr);
    EXPECT_EQ(items(), (Items{false, false, false, false, true})) << "load started";
    EXPECT_EQ(pvd->fSelection, SEL_NONE);
    EXPECT_EQ(Shown(hwnd, 116, 106), edge) << "the band is erased";
    char title[64] = "";
    WinQueryWindowText(pvd->hwndFrame, sizeof title, title);
    EXPECT_STREQ(title, "Loading Bitmap...");
    WinSendMsg(hwnd, UM_LOAD_DONE, MPFROMLONG(0), strdup("loaded.bmp"));
    EXPECT_EQ(items(), (Items{false, true, true, true, true})) << "load done";
    // A second load shows that starting one does not block dragging. The selection turns on Zoom
    // in while the other items wait for the load's end.
    WinSendMsg(hwnd, UM_LOAD_STARTED, nullptr, nullptr);
    Drag({156, 106}, {196, 136});
    EXPECT_EQ(items(), (Items{true, false, false, false, true})) << "a selection during a load";
    WinSendMsg(hwnd, UM_LOAD_DONE, MPFROMLONG(0), strdup("loaded.bmp"));
}

TEST_F(Selecting, ZoomInSameWindowShowsTheStretchedPreviewAtOnce)
{
    pvd->fProportional = FALSE;
    Drag({100, 100}, {120, 110});
    // The selection spans (80, 90) to (120, 110): its pixels, stretched
    // over the whole picture, are there before the worker recomputes.
    const std::vector<BYTE> before = Picture(hwnd);
    const size_t stride = RowBytes24(312);
    // Keep the worker from recomputing until the preview has been looked at.
    const HMQ hmqWorker = SharedLoad(pvd->calc.hmqWorker);
    SharedStore(pvd->calc.hmqWorker, HMQ{NULLHANDLE});
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_ZOOMIN_SAME), nullptr);
    SharedStore(pvd->calc.hmqWorker, hmqWorker);
    const std::vector<BYTE> preview = Picture(hwnd);
    for (LONG y : {0, 100, 211})
        for (LONG x : {0, 155, 311}) {
            // Each target pixel takes the source pixel under its middle. Column 155 gives 311 * 40
            // / 624 = 19, so source column 99, and column 311 gives 39, so 119, the last one
            // inside the selection. The product is formed before the division to keep the fraction
            // until the end.
            const LONG sx = 80 + static_cast<LONG>((2LL * x + 1) * 40 / (2 * 312));
            const LONG sy = 90 + static_cast<LONG>((2LL * y + 1) * 20 / (2 * 212));
            EXPECT_EQ(preview[y * stride + 3 * x], before[sy * stride + 3 * sx]) << x << "," << y;
        }
    RECTL rcl;
    // The whole picture must be marked for repainting, not just the rows or columns of the old
    // band.
    ASSERT_TRUE(WinQueryUpdateRect(hwnd, &rcl));
    EXPECT_EQ(rcl.xRight, 312);
    EXPECT_EQ(rcl.yTop, 212);
    // Delivers the request that was held back, so the worker catches up with the region the view
    // already stores.
    WinPostQueueMsg(hmqWorker, UM_SET_REGION, nullptr, nullptr);
}

TEST_F(Selecting, ZoomInANewWindowCopiesTheSettingsAndTakesTheBandOffThisView)
{
    pvd->fProportional = FALSE;
    pvd->calc.maxIter = 1000;
    pvd->calc.colorMode = 3;
    // At (120, 110) two sides of the outline meet. Inverting that pixel once for each side would
    // cancel out, so it also checks that corners are drawn once.
    const std::array<BYTE, 3> corner = Shown(hwnd, 120, 110);
    Drag({100, 100}, {120, 110});
    ASSERT_EQ(Shown(hwnd, 120, 110), Inverted(corner));
    // Taken before the command, which clears the selection that this region is worked out from.
    const Region r = ZoomInRegion(pvd);
    const HWND before = pvd->calc.hwndClient;
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_ZOOMIN_NEW), nullptr);
    EXPECT_EQ(cOpenViews, 2);
    EXPECT_EQ(pvd->fSelection, SEL_NONE);
    EXPECT_FALSE(ZoomInEnabled(pvd));
    EXPECT_EQ(Shown(hwnd, 120, 110), corner) << "the band is erased";
    HWND hwndNew = NULLHANDLE;
    // The log also holds the first view's creation, so that window is skipped and the remaining
    // WM_CREATE names the new view.
    for (const auto& rec : msgseq::Recorder::Instance().Log())
        if (rec.msg == WM_CREATE && rec.hwnd != before)
            hwndNew = rec.hwnd;
    ASSERT_NE(hwndNew, NULLHANDLE);
    ViewData* pNew = Record(hwndNew);
    EXPECT_EQ(pNew->fProportional, FALSE);
    EXPECT_EQ(pNew->calc.maxIter, 1000);
    EXPECT_EQ(pNew->calc.colorMode, 3);
    EXPECT_EQ(pNew->pszLoadFile, nullptr);
    EXPECT_EQ(pNew->fSelection, SEL_NONE);
    // Compared exactly: sizing a new window could otherwise adjust the region to the window's
    // shape, and the zoomed place would shift.
    EXPECT_EQ(LoadRegion(pNew->calc).reLeft, r.reLeft) << "its first size keeps the region";
    EXPECT_EQ(LoadRegion(pNew->calc).imTop, r.imTop);
    SWP a, b;
    WinQueryWindowPos(pvd->hwndFrame, &a);
    WinQueryWindowPos(pNew->hwndFrame, &b);
    EXPECT_EQ(a.cx, b.cx);
    EXPECT_EQ(a.cy, b.cy);
    EXPECT_TRUE(WinIsWindowVisible(pNew->hwndFrame));
}

TEST_F(Selecting, TheContextMenuOpensAtThePointerWithZoomInDisabled)
{
    WinSendMsg(hwnd, WM_CONTEXTMENU, At(40, 30), nullptr);
    EXPECT_EQ(NullQueryLastPopup().x, 40);
    EXPECT_EQ(NullQueryLastPopup().y, 30);
    EXPECT_FALSE(ZoomInEnabled(pvd));
}

// The keyboard opens the context menu: the Menu key or Shift+F10 going
// down, under the pointer when it is over the view, else at its centre.
TEST_F(Selecting, TheMenuKeyAndShiftF10OpenTheMenuAtThePointerOrTheCentre)
{
    SWP swp;
    WinQueryWindowPos(hwnd, &swp);
    // The fallback point, (156, 106) for a client of 312 by 212.
    const POINTL centre{swp.cx / 2, swp.cy / 2};
    const USHORT down = KC_VIRTUALKEY;
    // Each row is one key message. Column swp.cx and row swp.cy are the first ones outside the
    // view, so they fall back to the centre, while (0, 0) still counts as inside. A repeat, a
    // release and an extra Ctrl must open nothing.
    struct {
        const char* what;
        USHORT fs, usvk;
        bool fPointerHere;
        POINTL pointer;
        bool fOpens;
        POINTL at;
    } cases[] = {
        {"Menu, pointer over the view", down, VK_MENU, true, {40, 30}, true, {40, 30}},
        {"Menu, pointer at the lower left pixel", down, VK_MENU, true, {0, 0}, true, {0, 0}},
        {"Shift+F10, pointer over the view", down | KC_SHIFT, VK_F10, true, {200, 150}, true, {200, 150}},
        {"Shift+F10, pointer elsewhere", down | KC_SHIFT, VK_F10, false, {}, true, centre},
        {"Menu, pointer left of the view", down, VK_MENU, true, {-1, 30}, true, centre},
        {"Menu, pointer just right of the view", down, VK_MENU, true, {swp.cx, 30}, true, centre},
        {"Menu, pointer just above the view", down, VK_MENU, true, {40, swp.cy}, true, centre},
        {"F10 alone", down, VK_F10, true, {40, 30}, false, {}},
        {"Ctrl+Shift+F10", down | KC_SHIFT | KC_CTRL, VK_F10, true, {40, 30}, false, {}},
        {"Menu coming up", down | KC_KEYUP | KC_PREVDOWN, VK_MENU, true, {40, 30}, false, {}},
        {"Menu repeating", down | KC_PREVDOWN, VK_MENU, true, {40, 30}, false, {}},
    };
    for (const auto& c : cases) {
        // A null window puts the pointer over something other than the view, whatever its
        // coordinates.
        NullSetPointer(c.fPointerHere ? hwnd : NULLHANDLE, c.pointer.x, c.pointer.y);
        const int cShown = NullQueryLastPopup().cShown;
        WinSendMsg(hwnd, WM_CHAR, MPFROM2SHORT(c.fs, 1), MPFROM2SHORT(0, c.usvk));
        const PopupRecord popup = NullQueryLastPopup();
        EXPECT_EQ(popup.cShown, cShown + (c.fOpens ? 1 : 0)) << c.what;
        if (c.fOpens) {
            EXPECT_EQ(popup.hwndMenu, pvd->hwndMenu) << c.what;
            EXPECT_EQ(popup.x, c.at.x) << c.what;
            EXPECT_EQ(popup.y, c.at.y) << c.what;
        }
        EXPECT_EQ(pvd->fSelection, SEL_NONE) << c.what;
    }
    // The pointer belongs to the driver, not to this view, so it is put back for the tests that
    // follow.
    NullSetPointer(NULLHANDLE, 0, 0);
}

// Every way out of a drag gives the pointer back. A context menu during the
// drag would take the pointer and swallow the button's release, so the drag
// goes on and its own end opens the menu. A Zoom out from the keyboard
// during the drag drops the selection, its band and the pointer with it.
TEST_F(Selecting, EveryWayOutOfADragReleasesThePointer)
{
    struct {
        const char* what;
        ULONG steps[2];  // sent after a drag from (100, 100) to (130, 120); 0: none
        LONG fSelection;
        bool fCaptured;
        int cMenus;  // popups opened by the steps
    } const cases[] = {
        {"a context menu during the drag", {WM_CONTEXTMENU, 0}, SEL_TRACKING, true, 0},
        {"the release after a context menu", {WM_CONTEXTMENU, WM_ENDSELECT}, SEL_COMPLETE, false, 1},
        {"a load starting during the drag", {UM_LOAD_STARTED, 0}, SEL_NONE, false, 0},
        {"the release after a load started", {UM_LOAD_STARTED, WM_ENDSELECT}, SEL_NONE, false, 0},
        {"a Zoom out during the drag", {WM_COMMAND, 0}, SEL_NONE, false, 0},
        {"the release after a Zoom out", {WM_COMMAND, WM_ENDSELECT}, SEL_NONE, false, 0},
    };
    // The same view serves all rows, so each starts a fresh drag and takes its own popup count.
    // That also keeps the menu opened by the clean-up release at the end of the first row out of
    // the next row's count.
    for (const auto& c : cases) {
        WinSendMsg(hwnd, WM_BEGINSELECT, At(100, 100), nullptr);
        WinSendMsg(hwnd, WM_MOUSEMOVE, At(130, 120), nullptr);
        ASSERT_EQ(WinQueryCapture(HWND_DESKTOP), hwnd) << c.what;
        const int cShown = NullQueryLastPopup().cShown;
        // WM_COMMAND carries the Zoom out id in its first parameter; the other messages get the
        // pointer's position there.
        for (ULONG msg : c.steps)
            if (msg != 0)
                WinSendMsg(hwnd, msg, msg == WM_COMMAND ? MPFROMSHORT(IDM_ZOOMOUT) : At(130, 120), nullptr);
        EXPECT_EQ(pvd->fSelection, c.fSelection) << c.what;
        EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), c.fCaptured ? hwnd : NULLHANDLE) << c.what;
        EXPECT_EQ(NullQueryLastPopup().cShown, cShown + c.cMenus) << c.what;
        WinSendMsg(hwnd, WM_ENDSELECT, At(130, 120), nullptr);  // whatever is left of the drag
        EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE) << c.what;
    }
}

TEST_F(Selecting, AViewClosedDuringADragTakesItsCaptureAndFocusWithIt)
{
    OpenView(NewRecord());  // the last view's close would end the program instead
    WinSetFocus(HWND_DESKTOP, hwnd);
    WinSendMsg(hwnd, WM_BEGINSELECT, At(100, 100), nullptr);
    WinSendMsg(hwnd, WM_MOUSEMOVE, At(130, 120), nullptr);
    WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
    // The close is posted, so it takes effect while the queue is pumped. Only once the window is
    // gone do the capture and focus say anything.
    PumpUntil([&] { return !WinIsWindow(habMain, hwnd); });
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), NULLHANDLE);
}

// The keys: press, repeat, release, modifiers and other keys.
TEST(Keys, ArrowKeysPostOnePanRequestAndOneStop)
{
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    ViewData v{};
    // The test's own queue takes the worker's place, so each request can be read back and no
    // worker acts on it.
    v.calc.hmqWorker = hmq;
    // A press without KC_PREVDOWN starts a pan, a repeat adds nothing and a release posts the
    // stop. Modifiers make no difference, and neither does a missing KC_VIRTUALKEY as long as the
    // key code is an arrow.
    struct {
        USHORT fl, vk;
        ULONG posted;  // 0: nothing
    } const cases[] = {
        {KC_VIRTUALKEY, VK_UP, UM_SCROLL_UP},
        {KC_VIRTUALKEY | KC_PREVDOWN, VK_UP, 0},
        {KC_VIRTUALKEY | KC_KEYUP | KC_PREVDOWN, VK_UP, UM_SCROLL_STOP},
        {KC_VIRTUALKEY | KC_SHIFT, VK_DOWN, UM_SCROLL_DOWN},
        {KC_VIRTUALKEY | KC_CTRL | KC_ALT, VK_LEFT, UM_SCROLL_LEFT},
        {0, VK_RIGHT, UM_SCROLL_RIGHT},
        {KC_KEYUP, VK_RIGHT, UM_SCROLL_STOP},
        {KC_CHAR, 0, 0},
        {KC_VIRTUALKEY, VK_ESC, 0},
    };
    for (const auto& c : cases) {
        const size_t before = NullPeekQueue(hmq).size();
        EXPECT_EQ(OnChar(&v, MPFROM2SHORT(c.fl, 1), MPFROM2SHORT('a', c.vk)), nullptr);
        const std::vector<QMSG> q = NullPeekQueue(hmq);
        if (c.posted == 0) {
            EXPECT_EQ(q.size(), before) << "flags " << c.fl << " key " << c.vk;
        } else {
            // This must stop the test on failure, because the line after it reads the last message
            // and an empty queue has none.
            ASSERT_EQ(q.size(), before + 1) << "flags " << c.fl << " key " << c.vk;
            EXPECT_EQ(q.back().msg, c.posted);
        }
    }
    WinDestroyMsgQueue(hmq);
}

// The view's procedure over a record without a worker: what it posts for
// the worker stays in the queue of a thread that takes nothing, where the
// test reads it.
ViewData* g_pvdBare = nullptr;

MRESULT BareViewProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Creation is answered here and not passed on, so the view's procedure does not set up a
    // record of its own. From then on it finds the test's record through the window pointer, which
    // is why g_pvdBare must be set before the window is created.
    if (msg == WM_CREATE) {
        WinSetWindowPtr(hwnd, QWL_USER, g_pvdBare);
        return nullptr;
    }
    return ViewWndProc(hwnd, msg, mp1, mp2);
}

// Reduces the waiting messages to their ids and leaves them in the queue, so later calls return a
// longer list that starts with the same entries.
std::vector<ULONG> Requests(HMQ hmq)
{
    std::vector<ULONG> out;
    for (const QMSG& q : NullPeekQueue(hmq))
        out.push_back(q.msg);
    return out;
}

// A held arrow key pans until its release; when the keyboard goes elsewhere
// the release goes there too, so the pan stops then.
TEST(Keys, APanStopsWhenTheViewLosesTheKeyboard)
{
    habMain = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(habMain, 0);
    // The menu loaded below and the About dialog opened by the last taker both need their
    // resources registered first.
    RegisterViewResources();
    RegisterDialogResources();
    IdleQueue idle;
    ViewData v{};
    v.calc.hmqWorker = idle.hmq;
    v.hwndMenu = WinLoadMenu(HWND_DESKTOP, NULLHANDLE, IDM_POPUP);
    g_pvdBare = &v;
    WinRegisterClass(habMain, "BareView", BareViewProc, 0, 4);
    const HWND hwnd = WinCreateWindow(HWND_DESKTOP, "BareView", nullptr, 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1,
                                      nullptr, nullptr);
    WinRegisterClass(habMain, "Plain", +[](HWND h, ULONG m, MPARAM a, MPARAM b) { return WinDefWindowProc(h, m, a, b); },
                     0, 0);
    const HWND hwndOther = WinCreateWindow(HWND_DESKTOP, "Plain", nullptr, 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 2,
                                           nullptr, nullptr);
    // Five ways to lose the keyboard, run through the same check. The lambdas hold references to
    // the windows above, so they must run before those are destroyed.
    struct {
        const char* what;
        std::function<void()> take;
    } const takers[] = {
        {"another window", [&] { WinSetFocus(HWND_DESKTOP, hwndOther); }},
        {"another program (the host)", [&] { HostFocusChanged(hwnd, false); }},
        {"the popup menu", [&] { WinSendMsg(hwnd, WM_CONTEXTMENU, MPFROM2SHORT(10, 10), nullptr); }},
        {"a message box", [&] { WinSendMsg(hwnd, UM_SAVE_DONE, MPFROMLONG(SAVE_CANT_CREATE), nullptr); }},
        {"the About dialog", [&] { WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_ABOUT), nullptr); }},
    };
    const MPARAM mpLeft = MPFROM2SHORT(0, VK_LEFT);
    for (const auto& t : takers)
        for (bool fReleasedFirst : {false, true}) {
            // The previous taker left the focus elsewhere, and a pan can be stopped by losing the
            // focus only if the view has it again.
            WinSetFocus(HWND_DESKTOP, hwnd);
            const size_t cBefore = Requests(v.calc.hmqWorker).size();
            WinSendMsg(hwnd, WM_CHAR, MPFROM2SHORT(KC_VIRTUALKEY, 1), mpLeft);
            if (fReleasedFirst)
                WinSendMsg(hwnd, WM_CHAR, MPFROM2SHORT(KC_VIRTUALKEY | KC_KEYUP | KC_PREVDOWN, 1), mpLeft);
            t.take();
            // One stop for the one pan: from the release or from the focus.
            const std::vector<ULONG> all = Requests(v.calc.hmqWorker);
            // Looks just at what this round added. The exact pair matters in both orders: a key
            // still held needs a stop from the focus change, while a key already released must not
            // cause a second one.
            EXPECT_EQ(std::vector<ULONG>(all.begin() + static_cast<std::ptrdiff_t>(cBefore), all.end()),
                      (std::vector<ULONG>{UM_SCROLL_LEFT, UM_SCROLL_STOP}))
                << t.what << (fReleasedFirst ? ", key released first" : "");
        }
    WinDestroyWindow(hwndOther);
    // The window still points at the local record, so it is destroyed while that record exists.
    WinDestroyWindow(hwnd);
    WinDestroyWindow(v.hwndMenu);
    WinDestroyMsgQueue(hmq);
}

}  // namespace
