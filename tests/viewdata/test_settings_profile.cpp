// The seven settings in ZENTOLO.INI: read into the start-up template,
// written from a view.
#include <cstdint>

#include <gtest/gtest.h>

#include "viewdata/profile.h"
#include "support/tempdir.h"

namespace {

class SettingsProfile : public testing::Test {
protected:
    void SetUp() override
    {
        path = dir.File("ZENTOLO.INI");
        pszProfile = path.data();
        habMain = WinInitialize(0);
        hmq = WinCreateMsgQueue(habMain, 0);
    }
    void TearDown() override
    {
        pszProfile = nullptr;
        WinDestroyMsgQueue(hmq);
    }
    static ViewData Defaults() { return DefaultTemplate(); }
    TempDir dir;
    std::string path;
    HMQ hmq = NULLHANDLE;
};

TEST_F(SettingsProfile, WithoutAFileEveryDefaultStays)
{
    ViewData t = Defaults();
    ReadSettingsProfile(&t);
    EXPECT_EQ(t.calc.cx, 320);
    EXPECT_EQ(t.calc.cy, 240);
    EXPECT_EQ(t.calc.colorMode, 0);
    EXPECT_EQ(t.calc.seed, 32);
    EXPECT_EQ(t.calc.colorChange, 10);
    EXPECT_EQ(t.fProportional, TRUE);
    EXPECT_EQ(t.fIdlePriority, TRUE);
    EXPECT_FALSE(std::filesystem::exists(path)) << "reading never creates the file";
}

TEST_F(SettingsProfile, SomeKeysSupplyTheirValuesAndDamagedOnesAreIgnored)
{
    WriteFileBytes(path, "[color]\nseed=07000000\nchange=0f00\n[misc]\nprio=00000000\n");
    ViewData t = Defaults();
    ReadSettingsProfile(&t);
    EXPECT_EQ(t.calc.seed, 7);
    EXPECT_EQ(t.calc.colorChange, 10) << "a value of two bytes is damaged";
    EXPECT_EQ(t.fIdlePriority, FALSE);
    EXPECT_EQ(t.fProportional, TRUE);
    EXPECT_EQ(t.calc.cx, 320);
}

// Each side of the frame on its own: one a window can have is kept, one it
// cannot gives the default, one larger than the screen (1280 by 1024 on the
// null driver) is cut to it.
TEST_F(SettingsProfile, EachFrameSideIsKeptCutToTheScreenOrDefaulted)
{
    struct {
        const char* pszSizes;
        LONG cx, cy;
    } const table[] = {
        {"sizex=f4010000\nsizey=00000000\n", 500, 240},   // 500, 0
        {"sizex=00000000\nsizey=90010000\n", 320, 400},   // 0, 400
        {"sizex=ffffffff\nsizey=00000080\n", 320, 240},   // -1, INT_MIN
        {"sizex=ff7f0000\nsizey=ff7f0000\n", 1280, 1024}, // 32767, 32767
        {"sizex=409c0000\nsizey=2c010000\n", 320, 300},   // 40000, 300
        {"sizex=d0070000\nsizey=ffffff7f\n", 1280, 240},  // 2000, INT_MAX
        {"sizex=01000000\nsizey=00040000\n", 1, 1024},    // 1, 1024
    };
    for (const auto& t : table) {
        WriteFileBytes(path, std::string("[Window]\n") + t.pszSizes);
        ViewData v = Defaults();
        ReadSettingsProfile(&v);
        EXPECT_EQ(v.calc.cx, t.cx) << t.pszSizes;
        EXPECT_EQ(v.calc.cy, t.cy) << t.pszSizes;
    }
}

// Values the program never writes come from a damaged or edited file and
// leave the default; the colour mode is kept whatever its bits. A value
// of eight bytes is damaged, not read as its first four.
TEST_F(SettingsProfile, ValuesTheProgramNeverWritesLeaveTheDefault)
{
    struct {
        const char* pszKey;
        const char* pszValue;
        LONG ViewData::*pField;
        LONG CalcParams::*pCalcField;
        LONG expected;
    } const table[] = {
        {"change", "00000080", nullptr, &CalcParams::colorChange, 10},  // INT_MIN
        {"change", "ffffff7f", nullptr, &CalcParams::colorChange, 10},  // INT_MAX
        {"change", "00000000", nullptr, &CalcParams::colorChange, 10},
        {"change", "15000000", nullptr, &CalcParams::colorChange, 10},  // 21
        {"change", "01000000", nullptr, &CalcParams::colorChange, 1},
        {"change", "14000000", nullptr, &CalcParams::colorChange, 20},
        {"seed", "ffffffff", nullptr, &CalcParams::seed, 32},           // -1
        {"seed", "00ca9a3b", nullptr, &CalcParams::seed, 32},           // 1000000000
        {"seed", "ffc99a3b", nullptr, &CalcParams::seed, 999999999},
        {"seed", "00000000", nullptr, &CalcParams::seed, 0},
        {"seed", "0700000001000000", nullptr, &CalcParams::seed, 32},   // eight bytes
        {"mode", "00000080", nullptr, &CalcParams::colorMode, INT32_MIN},
        {"mode", "ffffff7f", nullptr, &CalcParams::colorMode, INT32_MAX},
        {"prop", "02000000", &ViewData::fProportional, nullptr, TRUE},
        {"prop", "00000000", &ViewData::fProportional, nullptr, FALSE},
        {"prio", "ffffffff", &ViewData::fIdlePriority, nullptr, TRUE},
    };
    for (const auto& t : table) {
        const bool fMisc = t.pField != nullptr;
        WriteFileBytes(path, std::string(fMisc ? "[misc]\n" : "[color]\n") + t.pszKey + "=" + t.pszValue + "\n");
        ViewData v = Defaults();
        ReadSettingsProfile(&v);
        EXPECT_EQ(fMisc ? v.*t.pField : v.calc.*t.pCalcField, t.expected) << t.pszKey << "=" << t.pszValue;
    }
}

TEST_F(SettingsProfile, WrittenSettingsComeBackAtTheNextStart)
{
    FRAMECDATA fcd{sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_SIZEBORDER, 0, 0};
    ViewData v = Defaults();
    v.hwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, &fcd, nullptr);
    WinSetWindowPos(v.hwndFrame, HWND_TOP, 0, 0, 500, 400, SWP_SIZE);
    v.calc.cx = 492;  // the image: not what is written
    v.calc.colorMode = 3;
    v.calc.seed = 7;
    v.calc.colorChange = 15;
    v.calc.maxIter = 1000;
    v.fProportional = FALSE;
    WriteSettingsProfile(&v, v.hwndFrame);
    WinDestroyWindow(v.hwndFrame);

    ViewData t = Defaults();
    ReadSettingsProfile(&t);
    EXPECT_EQ(t.calc.cx, 500) << "the frame's outer size";
    EXPECT_EQ(t.calc.cy, 400);
    EXPECT_EQ(t.calc.colorMode, 3);
    EXPECT_EQ(t.calc.seed, 7);
    EXPECT_EQ(t.calc.colorChange, 15);
    EXPECT_EQ(t.fProportional, FALSE);
    EXPECT_EQ(t.calc.maxIter, 100) << "the limit is never stored";
    EXPECT_EQ(ReadFileBytes(path).find("maxIter"), std::string::npos);
}

}  // namespace
