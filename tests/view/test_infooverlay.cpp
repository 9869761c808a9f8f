// The info overlay below the doubles: the centre, the width and the depth
// as a power of ten from the view's place, the limit, and the reference
// orbit's progress before the rows'.
#include "view_fixture.h"

#include "engine/deepregion.h"
#include "view/infooverlay.h"

namespace {

std::string Overlay(HWND hwnd)
{
    char text[512] = "";
    WinQueryOverlayText(hwnd, sizeof text, text);
    return text;
}

DeepPlaceRef PlaceOf(const char* pszRe, const char* pszIm, FloatExp spacing)
{
    auto place = std::make_shared<DeepRegion>();
    EXPECT_TRUE(SetDeepRegion(place.get(), pszRe, pszIm, spacing, 320, 240));
    return place;
}

class InfoOverlay : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        hwnd = OpenView(NewRecord());
        PumpUntilIdle(hwnd);
        pvd = Record(hwnd);
    }
    void TearDown() override
    {
        pvd->deep = nullptr;
        ViewFixture::TearDown();
    }
    HWND hwnd = NULLHANDLE;
    ViewData* pvd = nullptr;
};

// 320 pixels of 2^-1709 are 1.1e-512 wide, of 2^-3330 1.2e-1000; the
// doubles cannot hold either width.
TEST_F(InfoOverlay, TheDepthIsAPowerOfTenFromThePlace)
{
    const struct {
        const char* name;
        DeepPlaceRef deep;
        LONG maxIter;
        const char* pszText;
        const char* pszTitleLine;
    } table[] = {
        {"1e-20", PlaceOf("-1.25", "0.1", FeFromDouble(1e-20 / 320)), 5000,
         "centre -1.25 + 0.1i\nwidth 1e-20\nzoom 1e-20\nlimit 5000\n100 %", "-1.25 + 0.1i, zoom 1e-20"},
        {"1e-512", PlaceOf("-0.75", "-0.000001", FloatExp{1.0, -1709}), 1000000,
         "centre -0.75 - 1e-06i\nwidth 1.10889e-512\nzoom 1.1e-512\nlimit 1000000\n100 %",
         "-0.75 - 1e-06i, zoom 1.1e-512"},
        {"1e-1000", PlaceOf("0.25", "0", FloatExp{1.0, -3330}), 1000000000,
         "centre 0.25 + 0i\nwidth 1.18923e-1000\nzoom 1.2e-1000\nlimit 1000000000\n100 %",
         "0.25 + 0i, zoom 1.2e-1000"},
        // Rounded up to the next power: 9.96e-31 is 1e-30.
        {"roundedUp", PlaceOf("0", "1", FeFromDouble(9.96e-31 / 320)), 100,
         "centre 0 + 1i\nwidth 9.96e-31\nzoom 1e-30\nlimit 100\n100 %", "0 + 1i, zoom 1e-30"},
    };
    const LONG maxIter = pvd->calc.maxIter;
    ToggleInfoOverlay(hwnd, pvd);
    for (const auto& t : table) {
        pvd->deep = t.deep;
        pvd->calc.maxIter = t.maxIter;
        EXPECT_EQ(InfoText(pvd), t.pszText) << t.name;
        EXPECT_EQ(CentreAndZoomText(pvd), t.pszTitleLine) << t.name;
    }
    pvd->calc.maxIter = maxIter;
    pvd->deep = nullptr;
    EXPECT_EQ(InfoText(pvd), "centre -0.725 + 0i\nwidth 2.95\nzoom 1x\nlimit 100\n100 %") << "without a place as before";
    ToggleInfoOverlay(hwnd, pvd);
}

// While a deep pass makes its reference the overlay tells the reference's
// share; the rows' first progress takes over, and a new pass starts
// without the old reference's.
TEST_F(InfoOverlay, TheReferencesProgressThenThePasss)
{
    pvd->deep = PlaceOf("-1.25", "0.1", FloatExp{1.0, -1709});
    ToggleInfoOverlay(hwnd, pvd);
    const std::string head = "centre -1.25 + 0.1i\nwidth 1.10889e-512\nzoom 1.1e-512\nlimit 100\n";
    const struct {
        ULONG msg;
        LONG mp1;
        const char* pszLast;
    } steps[] = {
        {UM_CALC_STARTED, 0, "0 %"},
        {UM_REFERENCE_PROGRESS, 0, "reference 0%"},
        {UM_REFERENCE_PROGRESS, 429, "reference 42%"},
        {UM_REFERENCE_PROGRESS, 1000, "reference 100%"},
        {UM_CALC_PROGRESS, 10, "10 %"},
        {UM_CALC_PROGRESS, 60, "60 %"},
        {UM_REFERENCE_PROGRESS, 5000, "reference 100%"},  // beyond its range: held to it
        {UM_CALC_DONE, 0, "100 %"},
        {UM_CALC_STARTED, 0, "0 %"},
        {UM_CALC_DONE, 0, "100 %"},
    };
    for (const auto& s : steps) {
        WinSendMsg(hwnd, s.msg, MPFROMLONG(s.mp1), nullptr);
        EXPECT_EQ(Overlay(hwnd), head + s.pszLast) << s.msg << " " << s.mp1;
    }
    ToggleInfoOverlay(hwnd, pvd);
}

}  // namespace
