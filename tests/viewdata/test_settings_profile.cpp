// The seven settings in ZENTOLO.INI: read into the start-up template,
// written from a view.
#include <cstdint>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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
        pszUserProfile = nullptr;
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

// The user's place from the environment, as configuration directories
// are found: an absolute XDG_CONFIG_HOME, else HOME/.config.
TEST(ProfilePlaces, TheUsersProfileFollowsTheEnvironment)
{
    struct {
        const char* xdg;
        const char* home;
        const char* expected;
    } const cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg/zentolo/ZENTOLO.INI"},
        {"/x/cfg/", "/home/u", "/x/cfg/zentolo/ZENTOLO.INI"},
        {nullptr, "/home/u", "/home/u/.config/zentolo/ZENTOLO.INI"},
        {"", "/home/u", "/home/u/.config/zentolo/ZENTOLO.INI"},
        {"relative/cfg", "/home/u", "/home/u/.config/zentolo/ZENTOLO.INI"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserProfilePath(c.xdg, c.home), c.expected) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
}

// The decisions with the file system's answers given: reading takes the
// file beside the program when it is there; writing goes beside the
// program when its directory can be written, else, and after a failure
// there, to the user's place.
bool g_fAnswer = false;
bool Answer(const std::string&)
{
    return g_fAnswer;
}

TEST(ProfilePlaces, ReadingAndWritingOrder)
{
    struct {
        bool fAnswer;
        const char* user;
        const char* read;
        std::vector<std::string> write;
    } const cases[] = {
        {true, "/u/Z.INI", "/p/Z.INI", {"/p/Z.INI", "/u/Z.INI"}},
        {false, "/u/Z.INI", "/u/Z.INI", {"/u/Z.INI"}},
        {true, "", "/p/Z.INI", {"/p/Z.INI"}},
        // No other place: nothing is read (a FIFO there is never opened),
        // and the reason for the Save comes from beside.
        {false, "", "", {"/p/Z.INI"}},
    };
    for (const auto& c : cases) {
        g_fAnswer = c.fAnswer;
        EXPECT_EQ(ProfileToRead("/p/Z.INI", c.user, Answer), c.read) << c.fAnswer << c.user;
        EXPECT_EQ(ProfilesToWrite("/p/Z.INI", c.user, Answer), c.write) << c.fAnswer << c.user;
    }
}

// On the file system: a program directory that cannot be written (it is
// not there) sends the settings to the user's place, made private; with
// neither, the answer names both places and the system's reasons.
TEST_F(SettingsProfile, WritingFallsBackToTheUsersPlaceOrSaysWhy)
{
    FRAMECDATA fcd{sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_SIZEBORDER, 0, 0};
    ViewData v = Defaults();
    v.hwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, &fcd, nullptr);
    v.calc.seed = 7;
    std::string beside = dir.File("gone/ZENTOLO.INI");
    std::string user = UserProfilePath(dir.File("cfg").c_str(), nullptr);
    pszProfile = beside.data();
    pszUserProfile = user.data();
    EXPECT_EQ(WriteSettingsProfile(&v, v.hwndFrame), "");
    EXPECT_FALSE(std::filesystem::exists(beside));
    EXPECT_NE(ReadFileBytes(user).find("seed=07000000"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(dir.File("cfg/zentolo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the user's directory is private";
    ViewData t = Defaults();
    ReadSettingsProfile(&t);
    EXPECT_EQ(t.calc.seed, 7) << "read back from the user's place";

    // Beside the program wins when it is there.
    WriteFileBytes(path, "[color]\nseed=09000000\n");
    pszProfile = path.data();
    t = Defaults();
    ReadSettingsProfile(&t);
    EXPECT_EQ(t.calc.seed, 9);

    // Neither: the user's configuration directory is a plain file.
    WriteFileBytes(dir.File("plain"), "x");
    user = UserProfilePath(dir.File("plain").c_str(), nullptr);
    pszProfile = beside.data();
    pszUserProfile = user.data();
    const std::string why = WriteSettingsProfile(&v, v.hwndFrame);
    EXPECT_EQ(why, beside + ": No such file or directory\n" + user + ": Not a directory");
    pszUserProfile = nullptr;
    WinDestroyWindow(v.hwndFrame);
}

// Beside the program stands something that is no profile: it is skipped
// for reading and writing alike, so that the settings a Save writes to the
// user's place are the ones the next start reads; it is never opened (a
// FIFO could block, a device never end) and stays as it was.
TEST_F(SettingsProfile, APlaceThatHoldsNoProfileFileIsSkippedForReadingAndWriting)
{
    struct {
        const char* pszKind;
        void (*make)(const std::string& path, const std::string& other);
        mode_t type;  // of what the path leads to afterwards
    } const kinds[] = {
        {"a directory", [](const std::string& p, const std::string&) { mkdir(p.c_str(), 0755); }, S_IFDIR},
        {"a FIFO", [](const std::string& p, const std::string&) { mkfifo(p.c_str(), 0644); }, S_IFIFO},
        {"a link to /dev/zero", [](const std::string& p, const std::string&) { symlink("/dev/zero", p.c_str()); },
         S_IFCHR},
        {"a link to a directory",
         [](const std::string& p, const std::string& other) {
             mkdir(other.c_str(), 0755);
             symlink(other.c_str(), p.c_str());
         },
         S_IFDIR},
        {"a file too large for a profile",
         [](const std::string& p, const std::string&) {
             WriteFileBytes(p, "[color]\nseed=09000000\n" + std::string(70000, '#'));
         },
         S_IFREG},
    };
    FRAMECDATA fcd{sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_SIZEBORDER, 0, 0};
    for (const auto& k : kinds) {
        TempDir place;
        std::string beside = place.File("ZENTOLO.INI");
        std::string user = UserProfilePath(place.File("cfg").c_str(), nullptr);
        const std::string other = place.File("elsewhere");
        k.make(beside, other);
        pszProfile = beside.data();
        pszUserProfile = user.data();
        // Every open of the FIFO or of the directory is seen here.
        const int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(inotify, 0);
        if (k.type == S_IFIFO || k.type == S_IFDIR) {
            ASSERT_GE(inotify_add_watch(inotify, beside.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY), 0) << k.pszKind;
        }

        ViewData t = Defaults();
        ReadSettingsProfile(&t);
        EXPECT_EQ(t.calc.seed, 32) << k.pszKind;
        ViewData v = Defaults();
        v.hwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, &fcd, nullptr);
        WinSetWindowPos(v.hwndFrame, HWND_TOP, 0, 0, 500, 400, SWP_SIZE);
        v.calc.seed = 7;
        EXPECT_EQ(WriteSettingsProfile(&v, v.hwndFrame), "") << k.pszKind;
        WinDestroyWindow(v.hwndFrame);
        EXPECT_NE(ReadFileBytes(user).find("seed=07000000"), std::string::npos) << k.pszKind;

        t = Defaults();
        ReadSettingsProfile(&t);
        EXPECT_EQ(t.calc.cx, 500) << k.pszKind << ": the next start reads what the Save wrote";
        EXPECT_EQ(t.calc.cy, 400) << k.pszKind;
        EXPECT_EQ(t.calc.seed, 7) << k.pszKind;

        char events[4096];
        EXPECT_LT(read(inotify, events, sizeof events), 0) << k.pszKind << " was opened";
        close(inotify);
        struct stat st;
        ASSERT_EQ(stat(beside.c_str(), &st), 0) << k.pszKind;
        EXPECT_EQ(st.st_mode & S_IFMT, k.type) << k.pszKind << " stays as it was";
    }

    // The same at the user's place: the start keeps the defaults without
    // opening it, and a Save says why it could not write there.
    TempDir place;
    std::string beside = place.File("gone/ZENTOLO.INI");
    std::string user = UserProfilePath(place.File("cfg").c_str(), nullptr);
    std::filesystem::create_directories(place.Path() / "cfg" / "zentolo");
    ASSERT_EQ(mkfifo(user.c_str(), 0644), 0);
    pszProfile = beside.data();
    pszUserProfile = user.data();
    const int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(inotify, user.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY), 0);
    ViewData t = Defaults();
    ReadSettingsProfile(&t);
    EXPECT_EQ(t.calc.seed, 32);
    ViewData v = Defaults();
    v.hwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, &fcd, nullptr);
    EXPECT_EQ(WriteSettingsProfile(&v, v.hwndFrame),
              beside + ": No such file or directory\n" + user + ": not a regular file");
    WinDestroyWindow(v.hwndFrame);
    char events[4096];
    EXPECT_LT(read(inotify, events, sizeof events), 0) << "the user's FIFO was opened";
    close(inotify);
    pszUserProfile = nullptr;
}

// Where the program keeps its profile: beside itself when it runs from the
// directory its build put it in (however that is spelt), or where a
// regular file is already there; an installed program (any other
// directory) in the user's place.
TEST(ProfilePlaces, BesideTheProgramOnlyInItsBuildDirectoryOrWhereAProfileIs)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "build" / "src");
    std::filesystem::create_directories(dir.Path() / "usr" / "bin");
    std::filesystem::create_directory_symlink(dir.Path() / "build", dir.Path() / "spelt");
    const std::string build = dir.File("build/src");
    struct {
        const char* pszDir;   // the program's directory
        const char* pszThere; // what stands beside it: "", "file" or "fifo"
        bool fBuildDir;       // the build's directory is known
        bool fBeside;
    } const cases[] = {
        {"build/src", "", true, true},
        {"spelt/src", "", true, true},
        {"build/src", "fifo", true, true},  // skipped for reading and writing later
        {"usr/bin", "", true, false},
        {"usr/bin", "file", true, true},
        {"usr/bin", "fifo", true, false},
        {"build", "", true, false},
        {"build/src", "", false, false},
    };
    for (const auto& c : cases) {
        const std::string beside = dir.File(std::string(c.pszDir) + "/ZENTOLO.INI");
        if (std::string(c.pszThere) == "file") {
            WriteFileBytes(beside, "[color]\nseed=07000000\n");
        } else if (std::string(c.pszThere) == "fifo") {
            ASSERT_EQ(mkfifo(beside.c_str(), 0644), 0);
        }
        EXPECT_EQ(ProfileBesideProgram(beside, c.fBuildDir ? build.c_str() : nullptr), c.fBeside)
            << c.pszDir << " " << c.pszThere << " " << c.fBuildDir;
        std::filesystem::remove(beside);
    }
}

// A program directory without write permission, as an installed program
// has it: only an ordinary user sees it so (ctest runs this through
// run_unprivileged.sh), and the directories are made in /tmp, which every
// user can write.
TEST(ProfileUnprivileged, AnInstalledProgramKeepsItsSettingsInTheUsersPlace)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes every directory; run through run_unprivileged.sh";
    char szTop[] = "/tmp/zentolo-profile-XXXXXX";
    ASSERT_NE(mkdtemp(szTop), nullptr);
    const std::string top = szTop;
    ASSERT_EQ(mkdir((top + "/bin").c_str(), 0755), 0);
    ASSERT_EQ(chmod((top + "/bin").c_str(), 0555), 0);
    std::string beside = top + "/bin/ZENTOLO.INI";
    std::string user = UserProfilePath(nullptr, top.c_str());
    pszProfile = beside.data();
    pszUserProfile = user.data();
    habMain = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(habMain, 0);
    FRAMECDATA fcd{sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_SIZEBORDER, 0, 0};
    ViewData v = DefaultTemplate();
    v.hwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, &fcd, nullptr);
    v.calc.seed = 7;
    EXPECT_EQ(WriteSettingsProfile(&v, v.hwndFrame), "");
    EXPECT_FALSE(std::filesystem::exists(beside));
    ViewData t = DefaultTemplate();
    ReadSettingsProfile(&t);
    EXPECT_EQ(t.calc.seed, 7);
    // Nowhere to write: the reasons are the system's.
    ASSERT_EQ(chmod((top + "/.config/zentolo").c_str(), 0500), 0);
    EXPECT_EQ(WriteSettingsProfile(&v, v.hwndFrame),
              beside + ": Permission denied\n" + user + ": Permission denied");
    WinDestroyWindow(v.hwndFrame);
    WinDestroyMsgQueue(hmq);
    pszProfile = nullptr;
    pszUserProfile = nullptr;
    chmod((top + "/bin").c_str(), 0755);
    chmod((top + "/.config/zentolo").c_str(), 0700);
    std::filesystem::remove_all(top);
}

// A profile left beside an installed program by another user (root) that
// this user cannot replace: a Save could never reach it, so the start reads
// the user's place, where the Save goes.
TEST(ProfileUnprivileged, AProfileBesideTheProgramThatCannotBeWrittenIsNotRead)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes every directory; run through run_unprivileged.sh";
    char szTop[] = "/tmp/zentolo-profile-XXXXXX";
    ASSERT_NE(mkdtemp(szTop), nullptr);
    const std::string top = szTop;
    ASSERT_EQ(mkdir((top + "/bin").c_str(), 0755), 0);
    std::string beside = top + "/bin/ZENTOLO.INI";
    WriteFileBytes(beside, "[color]\nseed=09000000\n");
    ASSERT_EQ(chmod((top + "/bin").c_str(), 0555), 0);
    std::string user = UserProfilePath(nullptr, top.c_str());
    pszProfile = beside.data();
    pszUserProfile = user.data();
    habMain = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(habMain, 0);
    FRAMECDATA fcd{sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_SIZEBORDER, 0, 0};
    ViewData v = DefaultTemplate();
    v.hwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, &fcd, nullptr);
    v.calc.seed = 7;
    EXPECT_EQ(WriteSettingsProfile(&v, v.hwndFrame), "");
    ViewData t = DefaultTemplate();
    ReadSettingsProfile(&t);
    EXPECT_EQ(t.calc.seed, 7) << "the Save's value, not the one beside the program";
    EXPECT_EQ(ReadFileBytes(beside), "[color]\nseed=09000000\n");
    WinDestroyWindow(v.hwndFrame);
    WinDestroyMsgQueue(hmq);
    pszProfile = nullptr;
    pszUserProfile = nullptr;
    chmod((top + "/bin").c_str(), 0755);
    std::filesystem::remove_all(top);
}

}  // namespace
