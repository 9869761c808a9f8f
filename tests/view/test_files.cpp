// Saving and loading as a view does it, on the null driver: numbering,
// working values, what a load changes and what a refused one leaves alone,
// the wait for UM_CONTINUE, the menu states, and the drag rules.
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "view_fixture.h"

#include "imagefile/craft.h"
#include "imagefile/imagefile.h"
#include "imagefile/imagetexts.h"
#include "platform/core/inspect.h"
#include "platform/core/writehook.h"
#include "support/extremes.h"
#include "support/tempdir.h"
#include "view/files.h"
#include "view/history.h"
#include "view/title.h"
#include "view/menu_ids.h"
#include "engine/iterate.h"
#include "worker/palette.h"
#include "worker/workerstate.h"

namespace {

// Holds the first file write of a save until the test lets it go.
struct HeldWrite {
    // Guards the fields below it. They are shared by the thread that writes the file and the
    // test's thread, so both read and change them only while holding it.
    std::mutex lock;
    std::condition_variable cv;
    int cWrites = 0;
    bool fHeld = false;
    bool fReleased = false;
};
// The write hook receives nothing but the file handle, so what it shares with the test has to be
// reachable without an argument.
HeldWrite g_held;

// Blocks the thread that calls it until fReleased is set. That thread must not be the one pumping
// messages, or the test could never get as far as releasing it.
void HoldFirstWrite(HFILE)
{
    std::unique_lock lock(g_held.lock);
    // Counts each write but stops only the first. Later writes of the same save pass straight
    // through, so one release is enough to let the file be finished.
    if (g_held.cWrites++ != 0)
        return;
    g_held.fHeld = true;
    g_held.cv.notify_all();
    // The predicate is checked before sleeping and after each wake-up, so a release that comes
    // first is not missed and a spurious wake-up does not let the write go.
    g_held.cv.wait(lock, [] { return g_held.fReleased; });
}

bool Enabled(const ViewData* pvd, USHORT id)
{
    // The reply is the item's attributes masked with MIA_DISABLED, so zero means enabled. TRUE
    // extends the search to submenus, where the item may sit.
    return LONGFROMMR(WinSendMsg(pvd->hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE),
                                 MPFROMSHORT(MIA_DISABLED))) == 0;
}

class Files : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        char buf[4096];
        oldDir = getcwd(buf, sizeof buf);
        // Saves go to the current directory, so the whole process moves into the temporary one
        // before the view opens. The old path is absolute and brings it back from wherever a test
        // ends up.
        ASSERT_EQ(chdir(dir.Path().c_str()), 0);
        hwnd = OpenView(NewRecord());
        PumpUntilIdle(hwnd);
        pvd = Record(hwnd);
    }
    void TearDown() override
    {
        // The view is taken down while the temporary directory is still current. The process then
        // leaves that directory before the member dir is destroyed, which happens only after
        // TearDown.
        ViewFixture::TearDown();
        ASSERT_EQ(chdir(oldDir.c_str()), 0);
    }
    // Loads a file into the view and waits for the answer.
    LONG Load(const std::string& path)
    {
        lastLoad = -1;
        // Replaces whatever hook was there, and stays installed after the call returns. It touches
        // only members of the fixture, so a late message finds nothing dangling.
        log.before = [this](HWND, ULONG msg) {
            if (msg == UM_LOAD_DONE)
                fLoadDone = true;
        };
        fLoadDone = false;
        // Boxes are recorded for the whole run, so only growth beyond this count tells that the
        // present load showed one.
        const size_t boxes = NullQueryMessageBoxes().size();
        // The name is a heap copy that travels with the message. Its ownership goes along, so
        // nothing here frees it.
        WinPostMsg(hwnd, UM_OPEN_FILE, strdup(path.c_str()), nullptr);
        PumpUntil([&] { return fLoadDone; });
        // UM_LOAD_DONE has only been seen by the hook at this point. Pumping on until idle lets
        // its consequences settle before the caller looks at the view.
        PumpUntilIdle(hwnd);
        const auto shown = NullQueryMessageBoxes();
        lastBox = shown.size() > boxes ? shown.back() : MessageBoxRecord{};
        // The result is drawn from the boxes, not from the message: -2 is this fixture's own mark
        // for "a box appeared", and the reason is then in lastBox.text.
        return shown.size() > boxes ? -2 : LOAD_OK;
    }
    // Finds the name by comparing the directory before and after, so it does not presume which
    // number the save picks. It returns the file name without its directory.
    std::string SaveOnce()
    {
        // Must be taken before the command is sent, or a quick save could already be in the list
        // and the wait would never see a new name.
        std::vector<std::string> before;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            before.push_back(e.path().filename());
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_SAVEBMP), nullptr);
        std::string made;
        // A picture in the making has a hidden name; only a whole one counts.
        PumpUntil([&] {
            for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
                if (std::find(before.begin(), before.end(), e.path().filename()) == before.end() &&
                    e.path().filename().string()[0] != '.')
                    made = e.path().filename();
            // rfind at position 0 is a test for a prefix: a finished save may leave " - saved ..."
            // behind the idle title, and that has to count as idle too.
            return !made.empty() && Title(hwnd).rfind(TITLE_IDLE, 0) == 0;
        });
        PumpUntilIdle(hwnd);
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_NE(e.path().filename().string()[0], '.') << "the hidden file is gone after the save";
        return made;
    }
    TempDir dir;
    std::string oldDir;
    HWND hwnd = NULLHANDLE;
    ViewData* pvd = nullptr;
    bool fLoadDone = false;
    LONG lastLoad = 0;
    MessageBoxRecord lastBox;
};

TEST_F(Files, SavesTakeTheLowestFreeNumberFillingGaps)
{
    WriteFileBytes(dir.File("Fract1.bmp"), "x");
    WriteFileBytes(dir.File("Fract3.bmp"), "y");
    EXPECT_EQ(SaveOnce(), "Fract2.bmp");
    EXPECT_EQ(SaveOnce(), "Fract4.bmp");
    EXPECT_EQ(ReadFileBytes(dir.File("Fract1.bmp")), "x") << "never replaced";
    ImageReader reader;
    ASSERT_EQ(OpenImageFile(dir.File("Fract2.bmp").c_str(), &reader), LOAD_OK);
    EXPECT_EQ(reader.cx, pvd->calc.cx);
    EXPECT_EQ(reader.params.region.reLeft, -2.2);
    CloseImageFile(&reader);
}

// The window replaces or stretches into the bitmap while the file is being
// written: the file still holds the picture the save began with.
TEST_F(Files, ASaveHoldsThePictureOfItsStartWhateverTheWindowDoesMeanwhile)
{
    struct {
        const char* name;
        std::function<void()> change;
    } const cases[] = {
        {"a resize", [&] { WinSetWindowPos(pvd->hwndFrame, NULLHANDLE, 0, 0, 200, 150, SWP_SIZE); }},
        {"a zoom preview",
         [&] {
             // The first two points are the target, the last two the source, so the lower left
             // third is stretched over the whole bitmap. After the resize to a 200 by 150 frame
             // the client is 192 by 122, and the source is 64 by 40.
             const POINTL aptl[4] = {{0, 0}, {pvd->calc.cx, pvd->calc.cy}, {0, 0}, {pvd->calc.cx / 3, pvd->calc.cy / 3}};
             GpiBitBlt(pvd->calc.hpsMem, pvd->calc.hpsMem, 4, aptl, ROP_SRCCOPY, BBO_IGNORE);
         }},
    };
    for (const auto& c : cases) {
        // The second case follows a resize that starts a new pass. Without this wait the reference
        // picture could be half computed.
        PumpUntilIdle(hwnd);
        const std::vector<BYTE> before = Picture(hwnd);
        {
            std::lock_guard lock(g_held.lock);
            // Reset before the hook is installed. A count left from the previous case would let
            // the first write through, and an fReleased still set would end the hold at once.
            g_held.cWrites = 0;
            g_held.fHeld = g_held.fReleased = false;
        }
        NullSetWriteHook(HoldFirstWrite);
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_SAVEBMP), nullptr);
        // The change may only come once the writer is really stopped at its first write. Earlier,
        // it could precede the save's start and the test would prove nothing.
        PumpUntil([] {
            std::lock_guard lock(g_held.lock);
            return g_held.fHeld;
        });
        c.change();
        {
            std::lock_guard lock(g_held.lock);
            g_held.fReleased = true;
        }
        g_held.cv.notify_all();
        // The comparison is exact, unlike the one in SaveOnce, so a title that still carries the
        // saved note does not end the wait.
        PumpUntil([&] { return std::filesystem::exists(dir.File("Fract1.bmp")) && Title(hwnd) == TITLE_IDLE; });
        NullSetWriteHook(nullptr);
        EXPECT_TRUE(ExpectedPictureOf(dir.File("Fract1.bmp")) == before) << c.name;
        // Frees number 1 again, since the next case waits for the same name.
        std::filesystem::remove(dir.File("Fract1.bmp"));
    }
}

// The title tells where the picture went, until its time is up; a later
// save's note is not cut short by the earlier one's time.
TEST_F(Files, TheTitleShowsWhereThePictureWentForAWhile)
{
    // The title shows the resolved path, so the expected text is resolved as well. Otherwise a
    // temporary directory reached through a symbolic link would not match.
    const std::string note = std::string(TITLE_IDLE) + " - saved " + std::filesystem::canonical(dir.Path()).string();
    SetSavedNoteTime(60000);
    EXPECT_EQ(SaveOnce(), "Fract1.bmp");
    EXPECT_EQ(Title(hwnd), note + "/Fract1.bmp") << "the pass that follows the save leaves it";
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_ZOOMOUT), nullptr);
    PumpUntilIdle(hwnd);
    EXPECT_EQ(Title(hwnd), TITLE_IDLE) << "the next title replaces the note";

    // The first note gets 300 ms and the one that replaces it 60 s. The sleep of 600 ms passes the
    // first limit but not the second, so a timer left over from the first note would show as a
    // bare idle title.
    SetSavedNoteTime(300);
    EXPECT_EQ(SaveOnce(), "Fract2.bmp");
    SetSavedNoteTime(60000);
    EXPECT_EQ(SaveOnce(), "Fract3.bmp");
    // This blocks the window's thread, so a timer that runs out meanwhile is handled only by the
    // pumping that follows.
    usleep(600 * 1000);
    PumpUntilIdle(hwnd);
    EXPECT_EQ(Title(hwnd), note + "/Fract3.bmp") << "the earlier note's time does not end the later one";

    SetSavedNoteTime(100);
    EXPECT_EQ(SaveOnce(), "Fract4.bmp");
    PumpUntil([&] { return Title(hwnd) == TITLE_IDLE; });
    // The time is not part of the fixture and outlives this test, so the short 100 ms is not left
    // to the ones that run after it.
    SetSavedNoteTime(4000);
}

// Each view's title tells where it is, after the state it always showed:
// its centre and zoom, or the file it shows while it shows the file's
// region; the state stays as it was, byte for byte, in front.
TEST_F(Files, TheTitleTellsTheViewsPlaceAfterItsState)
{
    const std::string dash = TITLE_PLACE_SEPARATOR;
    EXPECT_EQ(FullTitle(hwnd), "Zentolo" + dash + "-0.725 + 0i, zoom 1x");
    std::vector<std::string> seen;
    log.before = [&](HWND, ULONG) { seen.push_back(FullTitle(hwnd)); };
    WinSendMsg(hwnd, WM_CHAR, MPFROM2SHORT(KC_CHAR, 1), MPFROM2SHORT('+', 0));
    PumpUntilIdle(hwnd);
    log.before = nullptr;
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Zentolo calculating..." + dash + "-0.725 + 0i, zoom 2x"),
              seen.end());
    EXPECT_EQ(FullTitle(hwnd), "Zentolo" + dash + "-0.725 + 0i, zoom 2x");

    const std::string saved = SaveOnce();
    std::filesystem::create_directory(dir.File("sub"));
    std::filesystem::rename(dir.File(saved), dir.File("sub/Deep view.bmp"));
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_ZOOMOUT), nullptr);
    PumpUntilIdle(hwnd);
    ASSERT_EQ(Load(dir.File("sub/Deep view.bmp")), LOAD_OK);
    EXPECT_EQ(FullTitle(hwnd), "Zentolo" + dash + "Deep view.bmp") << "the file's name, not its path";
    WinSendMsg(hwnd, WM_CHAR, MPFROM2SHORT(KC_CHAR, 1), MPFROM2SHORT('-', 0));
    PumpUntilIdle(hwnd);
    EXPECT_EQ(FullTitle(hwnd), "Zentolo" + dash + "-0.725 + 0i, zoom 1x") << "elsewhere than the file's region";
    HistoryBack(hwnd, pvd);
    PumpUntilIdle(hwnd);
    EXPECT_EQ(FullTitle(hwnd), "Zentolo" + dash + "Deep view.bmp") << "back at the file's region";
}

TEST_F(Files, ASaveWritesTheWorkingValuesNotAPendingChange)
{
    // Written straight into the record with no message to the worker, so the picture on show is
    // still the one computed with a limit of 100. The file has to describe those pixels.
    pvd->calc.maxIter = 777;  // not announced to the worker
    SaveOnce();
    ImageReader reader;
    ASSERT_EQ(OpenImageFile(dir.File("Fract1.bmp").c_str(), &reader), LOAD_OK);
    EXPECT_EQ(reader.params.maxIter, 100);
    CloseImageFile(&reader);
}

// The box keeps its text and gives the system's reason on a second line.
TEST_F(Files, ASaveThatCannotCreateItsFileSaysSo)
{
    ASSERT_EQ(chdir("/proc"), 0);  // no file can be created there
    ASSERT_LT(open("/proc/zentolo-probe", O_WRONLY | O_CREAT | O_EXCL, 0666), 0);
    const std::string reason = std::strerror(errno);
    const size_t boxes = NullQueryMessageBoxes().size();
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_SAVEBMP), nullptr);
    PumpUntil([&] { return NullQueryMessageBoxes().size() > boxes; });
    EXPECT_EQ(NullQueryMessageBoxes().back().text, "Couldn't create image file.\n" + reason);
    EXPECT_EQ(NullQueryMessageBoxes().back().caption, MB_DEFAULT_CAPTION);
    PumpUntil([&] { return Title(hwnd) == TITLE_IDLE; });
}

// A file that cannot grow to the picture's size (a full disk; here a
// file-size limit below it) says so, and leaves nothing behind.
TEST_F(Files, ASaveThatRunsOutOfRoomSaysWhy)
{
    struct rlimit old, small;
    getrlimit(RLIMIT_FSIZE, &old);
    small = old;
    small.rlim_cur = 4096;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // as the program has it
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const size_t boxes = NullQueryMessageBoxes().size();
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_SAVEBMP), nullptr);
    PumpUntil([&] { return NullQueryMessageBoxes().size() > boxes; });
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(NullQueryMessageBoxes().back().text, "Couldn't create image file.\n" + std::string(std::strerror(EFBIG)));
    PumpUntil([&] { return Title(hwnd) == TITLE_IDLE; });
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(Files, ALoadedPictureIsShownAndNothingIsComputedUntilTheColoursChange)
{
    const std::string path = dir.File("p.bmp");
    {
        // A picture of another size and region, saved by the program itself.
        ASSERT_EQ(std::system(("'" ZENTOLO_RENDER_EXE "' --size=100x75 --region=-1,0.5,-0.6,0.6 --mode=2 --seed=5 '" +
                               path + "'").c_str()),
                  0);
    }
    const GpiRowCounters before = NullQueryRowCounters(pvd->calc.hpsMem);
    EXPECT_EQ(Load(path), LOAD_OK);
    EXPECT_EQ(pvd->calc.cx, 100);
    EXPECT_EQ(pvd->calc.cy, 75);
    EXPECT_EQ(LoadRegion(pvd->calc).reLeft, -1);
    EXPECT_EQ(pvd->calc.colorMode, 2);
    EXPECT_EQ(pvd->calc.seed, 5);
    EXPECT_FALSE(Enabled(pvd, IDM_ZOOMIN));
    EXPECT_TRUE(Enabled(pvd, IDM_ZOOMOUT));
    EXPECT_TRUE(Enabled(pvd, IDM_SETTINGS));
    EXPECT_EQ(Picture(hwnd), ExpectedPictureOf(path));
    const GpiRowCounters loaded = NullQueryRowCounters(pvd->calc.hpsMem);
    EXPECT_EQ(loaded.cRowsSet - before.cRowsSet, 75) << "the rows of the file, nothing computed";
    // A new palette recomputes every loaded pixel.
    SharedStore(pvd->calc.seed, LONG{6});
    WinPostQueueMsg(SharedLoad(pvd->calc.hmqWorker), UM_MAKE_PALETTE, nullptr, nullptr);
    PumpUntilIdle(hwnd);
    EXPECT_EQ(NullQueryRowCounters(pvd->calc.hpsMem).cRowsSet - loaded.cRowsSet, 75);
}

// A picture in smooth colours, saved by the view, loads with its mode and
// shows the same picture, and recoloured from the file's settings it is
// computed the same again.
TEST_F(Files, ASmoothPictureLoadsAndShowsTheSamePicture)
{
    // Sets the mode, has the worker recompute, and returns the finished picture. The other
    // settings stay as they are, so two results differ only through the mode.
    auto recolour = [&](LONG mode) {
        SharedStore(pvd->calc.colorMode, mode);
        WinPostQueueMsg(SharedLoad(pvd->calc.hmqWorker), UM_MAKE_PALETTE, nullptr, nullptr);
        PumpUntilIdle(hwnd);
        return Picture(hwnd);
    };
    const std::vector<BYTE> banded = recolour(2);
    const std::vector<BYTE> smooth = recolour(6);
    // If both modes gave the same picture, the comparisons below would pass even when a load lost
    // the smooth mode.
    ASSERT_NE(smooth, banded);
    const std::string saved = SaveOnce();
    EXPECT_EQ(ExpectedPictureOf(dir.File(saved)), smooth);
    // Takes the view away from mode 6 first, so that finding mode 6 and its picture afterwards can
    // only be the load's doing.
    recolour(0);
    ASSERT_EQ(Load(dir.File(saved)), LOAD_OK) << lastBox.text;
    EXPECT_EQ(pvd->calc.colorMode, 6);
    EXPECT_EQ(Picture(hwnd), smooth);
    EXPECT_EQ(recolour(6), smooth) << "computed again from the file's settings";
}

// The parameters come with the file itself when the attribute is gone (a
// plain copy of a BMP) or was never there (a PNG): the same region and
// the same picture, the right way up.
TEST_F(Files, APlainCopyAndAPngLoadWithTheirRegion)
{
    const std::string made = dir.File("made.bmp");
    const std::string args = "' --size=100x75 --region=-1,0.5,-0.6,0.6 --mode=2 --seed=5 '";
    ASSERT_EQ(std::system(("'" ZENTOLO_RENDER_EXE + args + made + "'").c_str()), 0);
    struct {
        const char* name;
        std::string command;
    } const cases[] = {
        {"copy.bmp", "cp '" + made + "' '" + dir.File("copy.bmp") + "'"},
        {"p.png", "'" ZENTOLO_RENDER_EXE + args + dir.File("p.png") + "'"},
    };
    const std::vector<BYTE> expected = ExpectedPictureOf(made);
    for (const auto& c : cases) {
        ASSERT_EQ(std::system(c.command.c_str()), 0) << c.command;
        std::string value;
        ASSERT_FALSE(GetAttribute(dir.File(c.name), PARAMS_EA_NAME, &value)) << c.name;
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_ZOOMOUT), nullptr);  // another region between the loads
        PumpUntilIdle(hwnd);
        ASSERT_EQ(Load(dir.File(c.name)), LOAD_OK) << c.name << ": " << lastBox.text;
        EXPECT_EQ(pvd->calc.cx, 100);
        EXPECT_EQ(pvd->calc.cy, 75);
        EXPECT_EQ(LoadRegion(pvd->calc).reLeft, -1) << c.name;
        EXPECT_EQ(LoadRegion(pvd->calc).imTop, 0.6);
        EXPECT_EQ(LoadRegion(pvd->calc).imBottom, -0.6);
        EXPECT_EQ(pvd->calc.colorMode, 2);
        EXPECT_EQ(pvd->calc.seed, 5);
        EXPECT_EQ(Picture(hwnd), expected) << c.name;
    }
}

// An entry with no bytes and no attribute stands for a file that is never created.
struct Refusal {
    const char* name;
    std::string bytes;
    bool fAttribute;
    const char* text;
};

TEST_F(Files, ARefusedLoadShowsItsTextAndLeavesTheViewAsItWas)
{
    BYTE value[PARAMS_VALUE_LEN];
    PackSavedParams(SavedParams{-9, 9, 9, -9, 5, 1, 2, 3}, value);
    const std::string params(reinterpret_cast<char*>(value), PARAMS_VALUE_LEN);
    std::string bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[14] = 40;
    bmp[18] = 2;
    bmp[22] = 2;
    bmp[26] = 1;
    bmp[28] = 8;  // 8 bits
    // A file that cannot be opened says why, under the text.
    const std::string missing = std::string(LoadErrorText[LOAD_CANT_OPEN]) + "\n" + std::strerror(ENOENT);
    const std::string directory = std::string(LoadErrorText[LOAD_CANT_OPEN]) + "\n" + std::strerror(EISDIR);
    ASSERT_EQ(mkdir(dir.File("adirectory.bmp").c_str(), 0700), 0);
    const Refusal cases[] = {
        {"missing.bmp", "", false, missing.c_str()},
        {"adirectory.bmp", "", false, directory.c_str()},
        {"noattr.bmp", bmp, false, LoadErrorText[LOAD_NO_PARAMS]},
        {"notbmp.bmp", "GIF89a", true, LoadErrorText[LOAD_NOT_BMP]},
        {"eightbit.bmp", bmp, true, LoadErrorText[LOAD_NOT_RGB]},
        {"badtrailer.bmp", CraftBmp(CraftedBmp{.after = TrailerBytes(SAMPLE_PARAMS).substr(0, 55) + "x"}), false,
         LoadErrorText[LOAD_BAD_PARAMS]},
        // Regions no view can show, each in an otherwise whole file.
        {"noheight.bmp", CraftBmp(CraftedBmp{.after = TrailerBytes(SavedParams{0, 5e-324, 0, 0, 100, 0, 32, 10})}),
         false, LoadErrorText[LOAD_BAD_LOCATION]},
        {"reversed.bmp", CraftBmp(CraftedBmp{.after = TrailerBytes(SavedParams{1, -1, 1, -1, 100, 0, 32, 10})}),
         false, LoadErrorText[LOAD_BAD_LOCATION]},
        {"nan.bmp", CraftBmp(CraftedBmp{.after = TrailerBytes(SavedParams{NAN, 1, 1, -1, 100, 0, 32, 10})}), false,
         LoadErrorText[LOAD_BAD_LOCATION]},
        {"infinite.bmp",
         CraftBmp(CraftedBmp{.after = TrailerBytes(SavedParams{-INFINITY, 0, 1, -1, 100, 0, 32, 10})}), false,
         LoadErrorText[LOAD_BAD_LOCATION]},
        {"toowide.bmp", CraftBmp(CraftedBmp{.after = TrailerBytes(SavedParams{-1e308, 1e308, 1, -1, 100, 0, 32, 10})}),
         false, LoadErrorText[LOAD_BAD_LOCATION]},
    };
    const std::vector<BYTE> picture = Picture(hwnd);
    for (const Refusal& c : cases) {
        const std::string path = dir.File(c.name);
        if (!c.bytes.empty() || c.fAttribute) {
            WriteFileBytes(path, c.bytes);
            if (c.fAttribute)
                SetAttribute(path, PARAMS_EA_NAME, params);
        }
        EXPECT_EQ(Load(path), -2) << c.name;
        EXPECT_EQ(lastBox.text, c.text) << c.name;
        EXPECT_EQ(lastBox.caption, path) << "the file name is the caption";
        EXPECT_EQ(LoadRegion(pvd->calc).reLeft, -2.2) << c.name << ": the region stays";
        EXPECT_EQ(pvd->calc.maxIter, 100);
        EXPECT_EQ(pvd->calc.colorMode, 0);
        EXPECT_EQ(Picture(hwnd), picture) << c.name;
        EXPECT_TRUE(Enabled(pvd, IDM_SAVEBMP)) << "the same items come back after a failure";
    }
}

TEST_F(Files, TheWaitForContinueDiscardsAPanAResizeAndAClose)
{
    const std::string path = dir.File("p.bmp");
    ASSERT_EQ(std::system(("'" ZENTOLO_RENDER_EXE "' --size=60x40 '" + path + "'").c_str()), 0);
    log.before = [this](HWND, ULONG msg) {
        if (msg == UM_IMAGE_SIZE) {
            const HMQ hmqWorker = SharedLoad(pvd->calc.hmqWorker);
            WinPostQueueMsg(hmqWorker, UM_SCROLL_LEFT, nullptr, nullptr);
            WinPostQueueMsg(hmqWorker, UM_RESIZE, nullptr, nullptr);
            WinPostQueueMsg(hmqWorker, UM_QUIT, nullptr, nullptr);
        }
        if (msg == UM_LOAD_DONE)
            fLoadDone = true;
    };
    fLoadDone = false;
    WinPostMsg(hwnd, UM_OPEN_FILE, strdup(path.c_str()), nullptr);
    PumpUntil([&] { return fLoadDone; });
    PumpUntilIdle(hwnd);
    log.before = nullptr;
    EXPECT_EQ(LoadRegion(pvd->calc).reLeft, -2.2) << "the pan did not happen";
    EXPECT_EQ(log.cGone, 0) << "the close was discarded";
    EXPECT_EQ(Record(hwnd), pvd);
}

// A second load that comes while the first waits for UM_CONTINUE is
// discarded: its name comes back, but no box is shown, and the first load
// keeps its title and its disabled items until its own end.
TEST_F(Files, ALoadDiscardedDuringTheWaitIsReleasedWithoutABox)
{
    const std::string path = dir.File("p.bmp");
    ASSERT_EQ(std::system(("'" ZENTOLO_RENDER_EXE "' --size=60x40 '" + path + "'").c_str()), 0);
    const size_t boxes = NullQueryMessageBoxes().size();
    int cDone = 0;
    std::string titleAtEnd;
    bool fSaveEnabledAtEnd = true;
    // The first UM_LOAD_DONE returns the discarded name, the second ends the real load. The state
    // is read at the second, so a title or menu reset too early by the first would be seen. The
    // short-circuit keeps cDone from counting other messages.
    log.before = [&](HWND, ULONG msg) {
        if (msg == UM_IMAGE_SIZE)
            WinPostQueueMsg(SharedLoad(pvd->calc.hmqWorker), UM_LOAD, strdup(path.c_str()), nullptr);
        if (msg == UM_LOAD_DONE && ++cDone == 2) {
            titleAtEnd = Title(hwnd);
            fSaveEnabledAtEnd = Enabled(pvd, IDM_SAVEBMP);
        }
    };
    WinPostMsg(hwnd, UM_OPEN_FILE, strdup(path.c_str()), nullptr);
    PumpUntil([&] { return cDone == 2; });
    PumpUntilIdle(hwnd);
    // The hook refers to locals of this test, so it has to go before they do. TearDown may still
    // bring messages.
    log.before = nullptr;
    EXPECT_EQ(NullQueryMessageBoxes().size(), boxes);
    EXPECT_EQ(titleAtEnd, "Loading Bitmap...");
    EXPECT_FALSE(fSaveEnabledAtEnd);
    EXPECT_EQ(pvd->calc.cx, 60) << "the first load went on";
    EXPECT_TRUE(Enabled(pvd, IDM_SAVEBMP));
}

// A load that arrives before the worker's queue exists is lost, as every
// early request is, and its name is released (the leak shows under the
// address sanitizer).
TEST_F(Files, ALoadBeforeTheWorkerIsReadyReleasesItsName)
{
    const HMQ hmqWorker = SharedLoad(pvd->calc.hmqWorker);
    // Imitates the moment before the worker has made its queue. The message and the drop below are
    // sent, not posted, so both are handled completely while the handle is null.
    SharedStore(pvd->calc.hmqWorker, HMQ{NULLHANDLE});
    WinSendMsg(hwnd, UM_OPEN_FILE, strdup(dir.File("early.bmp").c_str()), nullptr);
    DRAGINFO* pdi = HostMakeDraginfo({{dir.Path().string() + "/", "early.bmp", "Bitmap"}}, 5, 5);
    WinSendMsg(hwnd, DM_DROP, pdi, nullptr);
    DrgFreeDraginfo(pdi);
    // Has to be put back before anything else is pumped, or the view could no longer reach its
    // worker, not even to close.
    SharedStore(pvd->calc.hmqWorker, hmqWorker);
    PumpUntilIdle(hwnd);
    EXPECT_EQ(pvd->calc.cx, 312) << "nothing was loaded";
}

// X makes no window wider or taller than 32767: such pictures are refused
// before anything changes; 32767 itself is shown.
TEST_F(Files, PicturesLargerThanAWindowCanBeAreRefused)
{
    struct {
        LONG cx, cy;
        bool fRefused;
    } const cases[] = {{32768, 1, true}, {1, 32768, true}, {32767, 2, false}};
    for (const auto& c : cases) {
        CraftedBmp crafted;
        crafted.cx = c.cx;
        crafted.cy = c.cy;
        const std::string path = dir.File("large.bmp");
        WriteFileBytes(path, CraftBmp(crafted));
        SetAttribute(path, PARAMS_EA_NAME, ParamsValue(SAMPLE_PARAMS));
        const std::vector<BYTE> picture = Picture(hwnd);
        const LONG rc = Load(path);
        const std::string size = std::to_string(c.cx) + "x" + std::to_string(c.cy);
        if (c.fRefused) {
            EXPECT_EQ(rc, -2) << size;
            EXPECT_EQ(lastBox.text, LoadErrorText[LOAD_TOO_LARGE]) << size;
            EXPECT_EQ(LoadRegion(pvd->calc).reLeft, -2.2) << size;
            EXPECT_TRUE(Picture(hwnd) == picture) << size;
        } else {
            EXPECT_EQ(rc, LOAD_OK) << size;
            EXPECT_EQ(pvd->calc.cx, c.cx) << size;
        }
    }
}

TEST_F(Files, DragsOfOneBitmapAreAcceptedAndTheNamesConcatenated)
{
    const std::string path = dir.File("d.bmp");
    ASSERT_EQ(std::system(("'" ZENTOLO_RENDER_EXE "' --size=30x20 '" + path + "'").c_str()), 0);
    // One item is accepted if its type list contains Bitmap or PNG. Two are refused whatever they
    // are, so their names can stay empty. The directory ends in a slash because it is joined to
    // the name as it stands.
    struct {
        std::vector<HostDragItem> items;
        USHORT answer;
    } const cases[] = {
        {{{dir.Path().string() + "/", "d.bmp", "Bitmap"}}, DOR_DROP},
        {{{dir.Path().string() + "/", "d.bmp", "Plain Text"}}, DOR_NEVERDROP},
        {{{"", "", "Bitmap"}, {"", "", "Bitmap"}}, DOR_NEVERDROP},
        {{{dir.Path().string() + "/", "d.bmp", "Text,Bitmap"}}, DOR_DROP},
        {{{dir.Path().string() + "/", "d.png", "PNG"}}, DOR_DROP},
        {{{"", "", "PNG"}, {"", "", "Bitmap"}}, DOR_NEVERDROP},
    };
    for (const auto& c : cases) {
        DRAGINFO* pdi = HostMakeDraginfo(c.items, 5, 5);
        // The reply packs two values, the drop answer in the low half and the operation in the
        // high half. The message is sent once for each.
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(hwnd, DM_DRAGOVER, pdi, nullptr)), c.answer);
        EXPECT_EQ(SHORT2FROMMR(WinSendMsg(hwnd, DM_DRAGOVER, pdi, nullptr)), DO_UNKNOWN);
        DrgFreeDraginfo(pdi);
    }
    log.before = [this](HWND, ULONG msg) {
        if (msg == UM_LOAD_DONE)
            fLoadDone = true;
    };
    DRAGINFO* pdi = HostMakeDraginfo({{dir.Path().string() + "/", "d.bmp", "Bitmap"}}, 5, 5);
    WinSendMsg(hwnd, DM_DROP, pdi, nullptr);
    // Freed as soon as the drop has been handled, while the load goes on in the worker. The load
    // therefore depends on a copy of the name, not on the drag's strings.
    DrgFreeDraginfo(pdi);
    PumpUntil([&] { return fLoadDone; });
    PumpUntilIdle(hwnd);
    EXPECT_EQ(pvd->calc.cx, 30) << "the dropped file was loaded";
}

}  // namespace

namespace {

using StartupLoad = ViewFixture;

// A start-up file that cannot be loaded: the box with the system's reason,
// then the default picture, whether or not the first size reached the
// worker before the load.
TEST_F(StartupLoad, AFailedStartUpLoadLeavesAViewOfTheDefaultRegion)
{
    for (int i = 0; i < 5; ++i) {
        ViewData* pvd = NewRecord();
        pvd->pszLoadFile = strdup("/no/such/picture.bmp");
        const size_t boxes = NullQueryMessageBoxes().size();
        HWND hwnd = OpenView(pvd);
        PumpUntil([&] { return NullQueryMessageBoxes().size() > boxes; });
        EXPECT_EQ(NullQueryMessageBoxes().back().text,
                  std::string("Couldn't open image file.\n") + std::strerror(ENOENT));
        EXPECT_EQ(NullQueryMessageBoxes().back().caption, "/no/such/picture.bmp");
        PumpUntilIdle(hwnd);
        EXPECT_EQ(Picture(hwnd), ExpectedPicture(312, 212, -2.2, 0.75, -1.2, 1.2, 100)) << "run " << i;
        EXPECT_EQ(pvd->pszLoadFile, nullptr);
        WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
        PumpUntil([&] { return WinQueryWindowPtr(hwnd, QWL_USER) == nullptr; });
    }
}

}  // namespace

namespace {

// The picture of the loaded region under a file's settings, from the
// step-by-step reference; the colours are those of the mode's three low bits.
std::vector<BYTE> ExpectedExtremePicture(LONG cx, LONG cy, const ExtremeSettings& e)
{
    WorkerState ws{};
    ws.maxIter = ReferenceLimit(e.maxIter);
    // Negative modes work as well: -1 & 7 is 7.
    ws.colorMode = e.colorMode & 7;
    ws.colorChange = e.colorChange;
    MakePalette(e.seed, ws.palette);
    // Starts all zero, and points inside the set are never written, so they stay black. For 12 by
    // 8 pixels a row takes 36 bytes and the picture 288.
    std::vector<BYTE> all(RowBytes24(cx) * static_cast<size_t>(cy), 0);
    const double dx = (EXTREME_RE_RIGHT - EXTREME_RE_LEFT) / cx;
    for (LONG row = 0; row < cy; ++row) {
        // y is worked out anew for each row, counted from the bottom, while x is summed up step by
        // step. The pictures are compared byte for byte, so rewriting either formula could change
        // the rounding and with it a pixel.
        const double y = ((EXTREME_IM_TOP - EXTREME_IM_BOTTOM) * row) / cy + EXTREME_IM_BOTTOM;
        double x = EXTREME_RE_LEFT;
        for (LONG col = 0; col < cx; ++col, x += dx) {
            double r2 = 0;
            const int32_t n = IteratePointSmooth(x, y, ws.maxIter, &r2);
            if (n != POINT_INSIDE)
                ColourPoint(ws, n, r2, &all[row * RowBytes24(cx) + 3 * static_cast<size_t>(col)]);
        }
    }
    return all;
}

}  // namespace

// A file's record may hold any 32-bit values: the load takes them as stored,
// a save writes them back unchanged, and a recolouring computes the picture
// they stand for (the limit counted right up to INT32_MAX).
TEST_F(Files, ExtremeSettingsFromAFileAreKeptAndComputed)
{
    const LONG cx = 12, cy = 8;
    std::string bmp(BMP_HEADER_LEN, '\0');
    BuildBmpHeader(cx, cy, reinterpret_cast<BYTE*>(bmp.data()));
    bmp += std::string(cy * FileRowBytes(cx), '\x11');
    int i = 0;
    for (const ExtremeSettings& e : EXTREME_SETTINGS) {
        SCOPED_TRACE(e.name);
        const SavedParams sp{EXTREME_RE_LEFT, EXTREME_RE_RIGHT, EXTREME_IM_TOP, EXTREME_IM_BOTTOM,
                             e.maxIter, e.colorMode, e.seed, e.colorChange};
        BYTE value[PARAMS_VALUE_LEN];
        PackSavedParams(sp, value);
        const std::string record(reinterpret_cast<char*>(value), PARAMS_VALUE_LEN);
        const std::string path = dir.File("x" + std::to_string(i++) + ".bmp");
        BYTE trailer[BMP_TRAILER_LEN];  // the header's file size counts it
        BuildBmpTrailer(sp, trailer);
        WriteFileBytes(path, bmp + std::string(reinterpret_cast<char*>(trailer), BMP_TRAILER_LEN));
        SetAttribute(path, PARAMS_EA_NAME, record);

        ASSERT_EQ(Load(path), LOAD_OK) << lastBox.text;
        EXPECT_EQ(pvd->calc.maxIter, e.maxIter);
        EXPECT_EQ(pvd->calc.colorMode, e.colorMode);
        EXPECT_EQ(pvd->calc.colorChange, e.colorChange);
        const std::string saved = SaveOnce();
        std::string back;
        ASSERT_TRUE(GetAttribute(dir.File(saved), PARAMS_EA_NAME, &back));
        EXPECT_EQ(back, record) << "saved back as stored";

        WinPostQueueMsg(SharedLoad(pvd->calc.hmqWorker), UM_MAKE_PALETTE, nullptr, nullptr);
        PumpUntilIdle(hwnd);
        EXPECT_EQ(Picture(hwnd), ExpectedExtremePicture(cx, cy, e));
    }
}
