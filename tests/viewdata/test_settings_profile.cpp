// The seven settings in ZENTOLO.INI: read into the start-up template,
// written from a view.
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

TEST_F(SettingsProfile, AFrameSizeNoWindowCanHaveGivesTheDefault)
{
    WriteFileBytes(path, "[Window]\nsizex=00000000\nsizey=90010000\n");
    ViewData t = Defaults();
    ReadSettingsProfile(&t);
    EXPECT_EQ(t.calc.cx, 320);
    EXPECT_EQ(t.calc.cy, 240);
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
