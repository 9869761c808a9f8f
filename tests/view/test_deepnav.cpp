// The view's commands below the doubles on the null driver: each moves the
// window's place as the navigation arithmetic says and posts it to the
// worker as a block of its own (UM_SET_DEEP, numbered); Back returns to the
// place before; above the doubles the same commands post UM_SET_REGION as
// ever; the worker's place after a pan is taken unless a newer one went out.
#include "view_fixture.h"

#include "support/idlequeue.h"

#include <cmath>
#include <functional>
#include <memory>

#include "engine/deepmemory.h"
#include "platform/core/inspect.h"
#include "view/history.h"
#include "view/menu_ids.h"
#include "view/title.h"
#include "view/wheel.h"
#include "viewdata/navstep.h"

namespace {

MPARAM At(LONG x, LONG y)
{
    return MPFROM2SHORT(static_cast<USHORT>(x), static_cast<USHORT>(y));
}

// A queue in the worker's place that keeps what it is sent; the place
// blocks the window handed over are freed with it, as the worker would.
class HeldRequests {
public:
    ~HeldRequests()
    {
        for (const QMSG& q : NullPeekQueue(idle.hmq))
            if (q.msg == UM_SET_DEEP)
                delete static_cast<DeepPlaceRef*>(q.mp1);
    }
    std::vector<QMSG> All() const { return NullPeekQueue(idle.hmq); }
    // The last place request: UM_SET_DEEP or UM_SET_REGION; msg 0 for none.
    QMSG LastPlace() const
    {
        QMSG last{};
        for (const QMSG& q : All())
            if (q.msg == UM_SET_DEEP || q.msg == UM_SET_REGION)
                last = q;
        return last;
    }
    IdleQueue idle;
};

class DeepView : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        hwnd = OpenView(NewRecord());
        PumpUntilIdle(hwnd);
        pvd = Record(hwnd);
        hmqWorker = pvd->calc.hmqWorker;
    }
    void TearDown() override
    {
        // The real worker again, at a region it can show.
        held.reset();
        SharedStore(pvd->calc.hmqWorker, hmqWorker);
        pvd->deep = nullptr;
        StoreRegion(pvd->calc, DEFAULT_REGION);
        WinPostQueueMsg(hmqWorker, UM_SET_REGION, nullptr, nullptr);
        ViewFixture::TearDown();
    }
    // A fresh queue in the worker's place.
    HeldRequests& Hold()
    {
        held.reset();
        held = std::make_unique<HeldRequests>();
        SharedStore(pvd->calc.hmqWorker, held->idle.hmq);
        return *held;
    }
    void Put(const DeepPlaceRef& place)
    {
        pvd->deep = place;
        StoreRegion(pvd->calc, RegionOfPlace(*place));
    }
    void Key(USHORT fl, USHORT ch, USHORT vk = 0)
    {
        WinSendMsg(hwnd, WM_CHAR, MPFROM2SHORT(fl, 1), MPFROM2SHORT(ch, vk));
    }
    void Select(POINTL c, POINTL k)
    {
        WinSendMsg(hwnd, WM_BEGINSELECT, At(c.x, c.y), nullptr);
        WinSendMsg(hwnd, WM_MOUSEMOVE, At(k.x, k.y), nullptr);
        WinSendMsg(hwnd, WM_ENDSELECT, At(k.x, k.y), nullptr);
    }
    HWND hwnd = NULLHANDLE;
    ViewData* pvd = nullptr;
    HMQ hmqWorker = NULLHANDLE;
    std::unique_ptr<HeldRequests> held;
};

DeepPlaceRef PlaceAt(const char* pszRe, const char* pszIm, FloatExp spacing, LONG cx, LONG cy)
{
    DeepRegion r;
    EXPECT_TRUE(SetDeepRegion(&r, pszRe, pszIm, spacing, cx, cy));
    return PlaceOfDeepRegion(r);
}

// The place a UM_SET_DEEP carries.
DeepPlaceRef Carried(const QMSG& q)
{
    return q.msg == UM_SET_DEEP && q.mp1 ? *static_cast<DeepPlaceRef*>(q.mp1) : nullptr;
}

TEST_F(DeepView, EveryCommandAtDepthPostsThePlaceItGoesToAndBackReturns)
{
    const LONG cx = pvd->calc.cx, cy = pvd->calc.cy;
    ASSERT_GT(cx, 64);
    ASSERT_GT(cy, 64);
    const FloatExp depths[] = {{1.5, -70}, {1.25, -1000}, {1.75, -3330}};
    for (const FloatExp& s : depths) {
        const DeepPlaceRef start = PlaceAt("-0.7436438870371587", "0.1318259042053120", s, cx, cy);
        const POINTL c{cx / 2 + 7, cy / 2 - 5}, k{cx / 2 + 7 + cx / 8, cy / 2 - 5 + cy / 8};
        Location pasted = Location{RegionOfPlace(*start), 5000, 7, 1, 2, ZoomAboutCentrePlace(*start, 4)};
        pasted.region = RegionOfPlace(*pasted.deep);
        const struct {
            const char* what;
            std::function<void()> command;
            DeepPlaceRef expected;
        } cases[] = {
            {"the + key", [&] { Key(KC_CHAR, '+'); }, ZoomAboutCentrePlace(*start, 2)},
            {"Zoom out", [&] { WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_ZOOMOUT), nullptr); },
             ZoomOutPlace(*start)},
            {"a wheel notch in",
             [&] {
                 WinSendMsg(hwnd, WM_MOUSEWHEEL, At(20, 30), MPFROM2SHORT(1, 0));
                 FlushWheel(hwnd, pvd);
             },
             WheelZoomPlace(*start, 20, 30, 0.5)},
            {"two notches out",
             [&] {
                 WinSendMsg(hwnd, WM_MOUSEWHEEL, At(20, 30), MPFROM2SHORT(static_cast<USHORT>(-2), 0));
                 FlushWheel(hwnd, pvd);
             },
             WheelZoomPlace(*WheelZoomPlace(*start, 20, 30, 2), 20, 30, 2)},
            {"Zoom in, Same Window",
             [&] {
                 Select(c, k);
                 WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_ZOOMIN_SAME), nullptr);
             },
             SelectionZoomPlace(*start, c, k)},
            {"Ctrl+V of a deep line",
             [&] {
                 WinSetClipboardText(FormatLocation(pasted).c_str());
                 Key(KC_CHAR | KC_CTRL, 'v');
             },
             pasted.deep},
        };
        for (const auto& kase : cases) {
            Put(start);
            HeldRequests& requests = Hold();
            const ViewState before = CurrentViewState(pvd);
            kase.command();
            ASSERT_TRUE(pvd->deep) << kase.what;
            EXPECT_TRUE(SameDeepRegion(*pvd->deep, *kase.expected)) << kase.what;
            EXPECT_TRUE(SameRegion(LoadRegion(pvd->calc), RegionOfPlace(*kase.expected))) << kase.what;
            const QMSG posted = requests.LastPlace();
            ASSERT_EQ(posted.msg, UM_SET_DEEP) << kase.what;
            EXPECT_EQ(ULONGFROMMP(posted.mp2), pvd->idPlace) << kase.what;
            ASSERT_TRUE(Carried(posted)) << kase.what;
            EXPECT_TRUE(SameDeepRegion(*Carried(posted), *kase.expected)) << kase.what;
            // Back: the place before, posted again.
            Key(KC_VIRTUALKEY, 0, VK_BACKSPACE);
            EXPECT_TRUE(SameLocation(CurrentViewState(pvd), before)) << kase.what;
            ASSERT_TRUE(Carried(requests.LastPlace())) << kase.what;
            EXPECT_TRUE(SameDeepRegion(*Carried(requests.LastPlace()), *start)) << kase.what;
        }
        // Ctrl+C writes the line that reads back as this place.
        Put(start);
        Key(KC_CHAR | KC_CTRL, 'c');
        std::string text(static_cast<size_t>(WinQueryClipboardText(0, nullptr)) + 1, '\0');
        text.resize(static_cast<size_t>(WinQueryClipboardText(static_cast<LONG>(text.size()), text.data())));
        Location copied{};
        ASSERT_TRUE(ParseLocationFor(text, cx, cy, &copied));
        ASSERT_TRUE(copied.deep);
        EXPECT_TRUE(SameDeepRegion(*copied.deep, *start));
        // Home leaves the depth for the doubles' default region.
        HeldRequests& requests = Hold();
        Key(KC_VIRTUALKEY, 0, VK_HOME);
        EXPECT_FALSE(pvd->deep);
        EXPECT_TRUE(SameRegion(LoadRegion(pvd->calc), DEFAULT_REGION));
        EXPECT_EQ(requests.LastPlace().msg, UM_SET_REGION);
        EXPECT_EQ(ULONGFROMMP(requests.LastPlace().mp2), pvd->idPlace);
    }
}

// Above the doubles the commands post UM_SET_REGION and keep no place; the
// wheel crosses into the deep path where the doubles give out.
// A pasted line whose limit needs a reference the machine cannot hold is
// refused as Settings refuses it, before any work: a box that says why,
// nothing posted, the view where it was; the same line at a limit that
// fits is taken.
TEST_F(DeepView, APastedLimitWhoseReferenceDoesNotFitIsRefused)
{
    const LONG cx = pvd->calc.cx, cy = pvd->calc.cy;
    const DeepPlaceRef start = PlaceAt("-0.7436438870371587", "0.1318259042053120", FloatExp{1.25, -1700}, cx, cy);
    Put(start);
    pvd->calc.maxIter = 1000;
    Location line{RegionOfPlace(*start), 1000000000, 7, 1, 2, ZoomAboutCentrePlace(*start, 2)};
    line.region = RegionOfPlace(*line.deep);
    if (DeepReferenceFits(line.maxIter, true, QueryMachineMemory()))
        GTEST_SKIP() << "this machine holds a reference of 10^9 steps";
    HeldRequests& requests = Hold();
    const size_t boxes = NullQueryMessageBoxes().size();
    WinSetClipboardText(FormatLocation(line).c_str());
    Key(KC_CHAR | KC_CTRL, 'v');
    ASSERT_EQ(NullQueryMessageBoxes().size(), boxes + 1);
    EXPECT_NE(NullQueryMessageBoxes().back().text.find("A limit of 1000000000 needs about"), std::string::npos)
        << NullQueryMessageBoxes().back().text;
    EXPECT_EQ(NullQueryMessageBoxes().back().hwndOwner, hwnd);
    EXPECT_EQ(requests.LastPlace().msg, 0u);
    EXPECT_EQ(pvd->deep, start);
    EXPECT_EQ(pvd->calc.maxIter, 1000);
    line.maxIter = 5000;
    WinSetClipboardText(FormatLocation(line).c_str());
    Key(KC_CHAR | KC_CTRL, 'v');
    EXPECT_EQ(NullQueryMessageBoxes().size(), boxes + 1);
    ASSERT_TRUE(Carried(requests.LastPlace()));
    EXPECT_TRUE(SameDeepRegion(*Carried(requests.LastPlace()), *line.deep));
    EXPECT_EQ(pvd->calc.maxIter, 5000);
}

TEST_F(DeepView, AboveTheDoublesRegionsAndBelowThemPlaces)
{
    HeldRequests& requests = Hold();
    Key(KC_CHAR, '+');
    EXPECT_FALSE(pvd->deep);
    EXPECT_EQ(requests.LastPlace().msg, UM_SET_REGION);
    for (const QMSG& q : requests.All())
        EXPECT_NE(q.msg, UM_SET_DEEP);

    const LONG cx = pvd->calc.cx, cy = pvd->calc.cy;
    const double w = 0x1p-30;
    StoreRegion(pvd->calc, Region{-0.75, -0.75 + w, 0.1 + w * cy / cx, 0.1});
    HeldRequests& more = Hold();
    int notches = 0;
    while (!pvd->deep && notches < 40) {
        WinSendMsg(hwnd, WM_MOUSEWHEEL, At(cx / 3, cy / 3), MPFROM2SHORT(1, 0));
        ++notches;
    }
    ASSERT_TRUE(pvd->deep) << "still doubles after " << notches << " notches";
    EXPECT_GT(notches, 1);
    FlushWheel(hwnd, pvd);
    ASSERT_EQ(more.LastPlace().msg, UM_SET_DEEP);
    EXPECT_TRUE(SameDeepRegion(*Carried(more.LastPlace()), *pvd->deep));
    EXPECT_TRUE(NullQueryMessageBoxes().empty()) << "no floor on the way down";
}

// The worker's place after a pan is the window's from then on; one that
// answers an older request is dropped (and its block freed either way).
TEST_F(DeepView, TakesTheWorkersPlaceUnlessANewerOneWasPosted)
{
    const DeepPlaceRef start = PlaceAt("-1.25066", "0.02012", FloatExp{1.0, -400}, pvd->calc.cx, pvd->calc.cy);
    Put(start);
    Hold();
    Key(KC_CHAR, '+');
    const ULONG idNow = pvd->idPlace;
    const DeepPlaceRef asked = pvd->deep;
    const DeepPlaceRef panned = PannedPlace(*asked, 3, -2);
    WinSendMsg(hwnd, UM_DEEP_PLACE, new DeepPlaceRef(PannedPlace(*start, 1, 1)), MPFROMLONG(idNow - 1));
    EXPECT_EQ(pvd->deep, asked) << "an answer to the place before the + key";
    WinSendMsg(hwnd, UM_DEEP_PLACE, new DeepPlaceRef(panned), MPFROMLONG(idNow));
    EXPECT_EQ(pvd->deep, panned);
    // Back after the pan returns to where the + key began.
    Key(KC_VIRTUALKEY, 0, VK_BACKSPACE);
    ASSERT_TRUE(pvd->deep);
    EXPECT_TRUE(SameDeepRegion(*pvd->deep, *start));
}

// A load's place is taken whatever the window posted while the load
// waited (the worker discarded it), and its number with it, so that the
// worker's places after later pans are taken too.
TEST_F(DeepView, TakesALoadsPlaceAndItsNumber)
{
    const DeepPlaceRef start = PlaceAt("-1.25066", "0.02012", FloatExp{1.0, -400}, pvd->calc.cx, pvd->calc.cy);
    Put(start);
    Hold();
    const ULONG idWorker = pvd->idPlace;
    Key(KC_CHAR, '+');  // discarded by the load
    ASSERT_NE(pvd->idPlace, idWorker);
    const DeepPlaceRef loaded = PlaceAt("0.25", "-0.5", FloatExp{1.0, -900}, pvd->calc.cx, pvd->calc.cy);
    WinSendMsg(hwnd, UM_DEEP_PLACE, new DeepPlaceRef(loaded), MPFROMULONG(idWorker | PLACE_OF_LOAD));
    EXPECT_EQ(pvd->deep, loaded);
    EXPECT_EQ(pvd->idPlace, idWorker);
    const DeepPlaceRef panned = PannedPlace(*loaded, -4, 1);
    WinSendMsg(hwnd, UM_DEEP_PLACE, new DeepPlaceRef(panned), MPFROMULONG(idWorker));
    EXPECT_EQ(pvd->deep, panned);
    // A picture of doubles has no place.
    WinSendMsg(hwnd, UM_DEEP_PLACE, nullptr, MPFROMULONG(idWorker | PLACE_OF_LOAD));
    EXPECT_FALSE(pvd->deep);
}

// A resize with the proportions kept derives the place from the one
// chosen, at the new size; the worker gets it after UM_RESIZE.
TEST_F(DeepView, AResizeKeepsTheChosenPlacesProportions)
{
    const LONG cx = pvd->calc.cx, cy = pvd->calc.cy;
    pvd->fProportional = TRUE;
    const DeepPlaceRef start = PlaceAt("-1.25066", "0.02012", FloatExp{1.0, -400}, cx, cy);
    Put(start);
    HeldRequests& requests = Hold();
    WinSendMsg(hwnd, WM_SIZE, nullptr, MPFROM2SHORT(static_cast<USHORT>(2 * cx), static_cast<USHORT>(cy)));
    ASSERT_TRUE(pvd->deep);
    EXPECT_TRUE(SameDeepRegion(*pvd->deep, *ResizedPlace(*start, 2 * cx, cy)));
    const std::vector<QMSG> all = requests.All();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2].msg, UM_RESIZE);
    ASSERT_EQ(all.back().msg, UM_SET_DEEP);
    EXPECT_TRUE(SameDeepRegion(*Carried(all.back()), *pvd->deep));
    // And back to the first size: the chosen place itself.
    WinSendMsg(hwnd, WM_SIZE, nullptr, MPFROM2SHORT(static_cast<USHORT>(cx), static_cast<USHORT>(cy)));
    EXPECT_TRUE(SameDeepRegion(*pvd->deep, *start));
}

// The title below the doubles: the centre to a double's digits and the
// zoom as a power of ten.
TEST_F(DeepView, TheTitleTellsTheDepthAsAPowerOfTen)
{
    const LONG cx = pvd->calc.cx, cy = pvd->calc.cy;
    for (const int e : {-1000, -3330}) {
        // The picture's width, cx * 2^e, as a power of ten, as the info
        // overlay gives it.
        Put(PlaceAt("-1.25", "-0.02", FloatExp{1.0, e}, cx, cy));
        SetViewTitle(pvd, TITLE_IDLE);
        const std::string title = FullTitle(hwnd);
        const double log10Width = std::log10(cx) + e * std::log10(2.0);
        const std::string exponent = "e-" + std::to_string(-static_cast<int>(std::floor(log10Width)));
        EXPECT_NE(title.find("-1.25 - 0.02i, zoom "), std::string::npos) << title;
        EXPECT_NE(title.find(exponent), std::string::npos) << title << " wants " << exponent;
    }
    // A loaded file names the place until the view moves, even by a pixel
    // whose move leaves the rounded edges as they were.
    NoteShownFile(pvd, "/pictures/deep.bmp");
    EXPECT_EQ(ViewPlace(pvd), "deep.bmp");
    const DeepPlaceRef moved = PannedPlace(*pvd->deep, 1, 0);
    ASSERT_TRUE(SameRegion(RegionOfPlace(*moved), LoadRegion(pvd->calc)));
    pvd->deep = moved;
    EXPECT_NE(ViewPlace(pvd), "deep.bmp");
    ReleaseShownFile(pvd);
}

}  // namespace
