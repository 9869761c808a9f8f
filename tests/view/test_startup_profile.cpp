// The first view as start-up makes it from a damaged or edited profile:
// extreme values must give a usable view whose Settings dialog opens,
// with nothing undefined on the way (this runs under UBSan as well).
#include <cstdint>

#include "view_fixture.h"

#include "viewdata/profile.h"
#include "dialogs/dialog.h"
#include "platform/host/null/null_driver.h"
#include "support/tempdir.h"
#include "view/menu_ids.h"

namespace {

std::string Hex(LONG v)
{
    // Eight digits and the terminator fill the nine bytes.
    char sz[9];
    // The unsigned copy makes the shifts well defined for negative values: -1 gives ffffffff.
    const auto u = static_cast<uint32_t>(v);
    // The lowest byte comes first, two digits each: 2000 is 0x7d0 and becomes d0070000.
    std::snprintf(sz, sizeof sz, "%02x%02x%02x%02x", u & 255, u >> 8 & 255, u >> 16 & 255, u >> 24);
    return sz;
}

class StartUpProfile : public ViewFixture {};

TEST_F(StartUpProfile, ExtremeValuesGiveAUsableFirstView)
{
    TempDir dir;
    std::string path = dir.File("ZENTOLO.INI");
    // The pointer aims into path's own buffer, so path must stay unchanged while it is set; it is
    // cleared before path goes out of scope.
    pszProfile = path.data();
    // The last two rows sit just outside the ranges checked below: change 0 and 21 around 1 to 20,
    // seed -1 and 1000000000 around 0 to 999999999.
    struct {
        LONG cx, cy, mode, seed, change, prop;
    } const table[] = {
        {2000, 2000, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
        {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {0, -1, 4, -1, 0, 2},
        {1, 1, 3, 1000000000, 21, -1},
    };
    const LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    for (const auto& t : table) {
        WriteFileBytes(path, "[Window]\nsizex=" + Hex(t.cx) + "\nsizey=" + Hex(t.cy) + "\n[color]\nmode=" +
                                 Hex(t.mode) + "\nseed=" + Hex(t.seed) + "\nchange=" + Hex(t.change) +
                                 "\n[misc]\nprop=" + Hex(t.prop) + "\n");
        const std::string row = "sizes " + std::to_string(t.cx) + "x" + std::to_string(t.cy) + ", change " +
                                std::to_string(t.change) + ", seed " + std::to_string(t.seed);
        // Starting from the defaults again keeps one row's values from reaching the next.
        ViewData tmpl = DefaultTemplate();
        ReadSettingsProfile(&tmpl);
        auto* pvd = new ViewData(tmpl);  // as start-up makes the first record
        pvd->cb = sizeof(ViewData);
        pvd->fIdlePriority = FALSE;  // tests run the workers in the regular class
        StoreRegion(pvd->calc, Region{DEFAULT_RE_LEFT, DEFAULT_RE_RIGHT, DEFAULT_IM_TOP, DEFAULT_IM_BOTTOM});
        const HWND hwnd = OpenView(pvd, tmpl.calc.cx, tmpl.calc.cy);
        PumpUntilIdle(hwnd);

        SWP swp;
        WinQueryWindowPos(pvd->hwndFrame, &swp);
        EXPECT_TRUE(swp.cx >= 1 && swp.cx <= cxScreen && swp.cy >= 1 && swp.cy <= cyScreen)
            << row << ": frame " << swp.cx << "x" << swp.cy;
        // The dialog shows the record's colour change on its slider.
        LONG arm = -1;
        // The hook must be in place before IDM_SETTINGS is sent, as it reads the slider and posts
        // the OK that ends the dialog. An arm still at -1 means that it never ran.
        NullSetDialogHook([&](HWND d) {
            arm = SHORT1FROMMR(WinSendDlgItemMsg(d, IDC_COLORCHANGE, SLM_QUERYSLIDERINFO,
                                                 MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), nullptr));
            WinPostMsg(d, WM_COMMAND, MPFROMSHORT(static_cast<SHORT>(IDB_OK)), nullptr);
        });
        // Read before the dialog opens, so that its OK cannot change the value the slider is
        // compared with.
        const LONG colorChange = SharedLoad(pvd->calc.colorChange);
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_SETTINGS), nullptr);
        NullSetDialogHook(nullptr);
        EXPECT_TRUE(colorChange >= 1 && colorChange <= 20) << row;
        // The arm counts from 0, so a change of 1 to 20 stands at 0 to 19.
        EXPECT_EQ(arm, colorChange - 1) << row;
        // Read after OK, so the range must also hold for what the dialog leaves in the record.
        const LONG seed = SharedLoad(pvd->calc.seed);
        EXPECT_TRUE(seed >= 0 && seed <= 999999999) << row;
        PumpUntilIdle(hwnd);

        WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
        PumpUntil([&] { return WinQueryWindowPtr(hwnd, QWL_USER) == nullptr; });
    }
    pszProfile = nullptr;
}

}  // namespace
