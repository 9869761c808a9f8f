// The Settings and About dialogs on the null driver: the value mappings,
// what the Settings command posts and writes for each change, a worker's
// notification handled while a dialog is open, About closing on any command.
#include <algorithm>
#include <future>
#include <thread>

#include "view_fixture.h"

#include "dialogs/dialog.h"
#include "dialogs/dialogs.h"
#include "engine/deepmemory.h"
#include "engine/deepregion.h"
#include "platform/core/inspect.h"
#include "platform/host/null/null_driver.h"
#include "support/extremes.h"
#include "support/tempdir.h"
#include "viewdata/profile.h"
#include "view/menu_ids.h"
#include "viewdata/profile.h"

namespace {

TEST(SettingsMapping, LimitsAndSliderPositions)
{
    struct {
        LONG position, limit;
    } const table[] = {{0, 10},  {1, 13},   {2, 16},   {3, 20},    {5, 32},    {7, 50},    {10, 100},
                       {13, 200}, {17, 501}, {20, 1000}, {23, 1995}, {30, 10000}, {33, 19953}, {40, 100000}};
    for (const auto& t : table) {
        EXPECT_EQ(LimitOfSliderPosition(t.position), t.limit) << t.position;
        EXPECT_EQ(SliderPositionOfLimit(t.limit), t.position) << t.limit;
    }
    for (LONG p = 0; p <= 40; ++p)
        EXPECT_EQ(SliderPositionOfLimit(LimitOfSliderPosition(p)), p) << "every position maps back";
    EXPECT_EQ(SliderPositionOfLimit(150), 12);
    EXPECT_EQ(LimitOfSliderPosition(12), 158);
    // Limits the slider cannot show go to its nearest end.
    EXPECT_EQ(SliderPositionOfLimit(0), 0);
    EXPECT_EQ(SliderPositionOfLimit(-5), 0);
    EXPECT_EQ(SliderPositionOfLimit(5), 0);
    EXPECT_EQ(SliderPositionOfLimit(2000000000), 40);
}

// Works a dialog on the null driver: a hook sets the controls and ends it.
class Dialogs : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        path = dir.File("ZENTOLO.INI");
        pszProfile = path.data();
        hwnd = OpenView(NewRecord());
        PumpUntilIdle(hwnd);
        pvd = Record(hwnd);
    }
    void TearDown() override
    {
        NullSetDialogHook(nullptr);
        pszProfile = nullptr;
        pszUserProfile = nullptr;
        ViewFixture::TearDown();
    }
    // Runs the Settings command with a hook that works the dialog; returns
    // the requests posted to the worker meanwhile (the worker is kept from
    // taking them by hiding its queue).
    std::vector<ULONG> RunSettings(std::function<void(HWND)> work)
    {
        const HMQ hmqWorker = SharedLoad(pvd->calc.hmqWorker);
        // A queue of this thread stands in for the worker's, so that the
        // posts can be read back.
        probe = std::make_unique<ProbeQueue>();
        SharedStore(pvd->calc.hmqWorker, probe->hmq);
        NullSetDialogHook(work);
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_SETTINGS), nullptr);
        NullSetDialogHook(nullptr);
        std::vector<ULONG> posted;
        for (const QMSG& q : NullPeekQueue(probe->hmq))
            posted.push_back(q.msg);
        SharedStore(pvd->calc.hmqWorker, hmqWorker);
        probe.reset();
        return posted;
    }
    static LONG Arm(HWND hwndDlg, USHORT id)
    {
        return SHORT1FROMMR(WinSendDlgItemMsg(hwndDlg, id, SLM_QUERYSLIDERINFO,
                                              MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE), nullptr));
    }
    static bool Checked(HWND hwndDlg, USHORT id)
    {
        return SHORT1FROMMR(WinSendDlgItemMsg(hwndDlg, id, BM_QUERYCHECK, nullptr, nullptr)) != 0;
    }
    static void Click(HWND hwndDlg, USHORT id)
    {
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(static_cast<SHORT>(id)), nullptr);
    }
    // A thread of its own owning a queue: posts to it stay there.
    struct ProbeQueue {
        ProbeQueue()
        {
            std::promise<HMQ> made;
            thread = std::thread([&] {
                WinInitialize(0);
                made.set_value(WinCreateMsgQueue(0, 0));
                release.get_future().wait();
            });
            hmq = made.get_future().get();
        }
        ~ProbeQueue()
        {
            release.set_value();
            thread.join();
        }
        std::thread thread;
        std::promise<void> release;
        HMQ hmq = NULLHANDLE;
    };
    std::unique_ptr<ProbeQueue> probe;
    TempDir dir;
    std::string path;
    HWND hwnd = NULLHANDLE;
    ViewData* pvd = nullptr;
};

TEST_F(Dialogs, TheDialogShowsTheRecordsValues)
{
    pvd->calc.colorMode = 6;
    pvd->calc.colorChange = 20;
    pvd->calc.maxIter = 150;
    pvd->fIdlePriority = FALSE;
    RunSettings([&](HWND hwndDlg) {
        EXPECT_EQ(Arm(hwndDlg, IDC_MAXITER), 12);
        EXPECT_EQ(Arm(hwndDlg, IDC_COLORCHANGE), 19);
        EXPECT_FALSE(Checked(hwndDlg, IDC_BW)) << "colour mode 6: smooth colours";
        EXPECT_TRUE(Checked(hwndDlg, IDC_LINEAR));
        EXPECT_TRUE(Checked(hwndDlg, IDC_SMOOTH));
        EXPECT_TRUE(Checked(hwndDlg, IDC_PROPORTIONAL));
        EXPECT_FALSE(Checked(hwndDlg, IDC_IDLEPRIO));
        HostDialogInfo info;
        ASSERT_TRUE(HostQueryDialog(hwndDlg, &info));
        for (const HostControlInfo& c : info.controls)
            if (c.pTemplate->id == IDC_MAXITER) {
                EXPECT_EQ(c.allTicks, 4);
                EXPECT_EQ(c.tickSizes.at(20), 8);
                EXPECT_EQ(c.scaleTexts.at(40), "100000");
            } else if (c.pTemplate->id == IDC_COLORCHANGE) {
                EXPECT_EQ(c.scaleTexts.at(0), "1");
                EXPECT_EQ(c.scaleTexts.at(19), "20");
            } else if (c.pTemplate->id == IDC_SEED) {
                EXPECT_EQ(c.value, 32);
                EXPECT_EQ(c.hi, 999999999);
            }
        EXPECT_FALSE(WinIsWindowEnabled(pvd->hwndFrame)) << "the owner is disabled while the dialog runs";
        Click(hwndDlg, IDB_CANCEL);
    });
    EXPECT_TRUE(WinIsWindowEnabled(pvd->hwndFrame));
    EXPECT_EQ(pvd->calc.maxIter, 150) << "Cancel changes nothing";
}

struct Outcome {
    const char* name;
    std::function<void(HWND)> change;  // done to the controls before the button
    USHORT button;
    std::vector<ULONG> posted;
    bool fProfileWritten;
};

TEST_F(Dialogs, TheCommandPostsWhatTheChangesCallFor)
{
    auto spin = [](HWND d, LONG v) { WinSendDlgItemMsg(d, IDC_SEED, SPBM_SETCURRENTVALUE, MPFROMLONG(v), nullptr); };
    auto arm = [](HWND d, USHORT id, LONG p) {
        WinSendDlgItemMsg(d, id, SLM_SETSLIDERINFO, MPFROM2SHORT(SMA_SLIDERARMPOSITION, SMA_INCREMENTVALUE),
                          MPFROMLONG(p));
    };
    auto check = [](HWND d, USHORT id, bool on) { WinSendDlgItemMsg(d, id, BM_SETCHECK, MPFROMSHORT(on), nullptr); };
    const Outcome cases[] = {
        {"cancel", [&](HWND d) { spin(d, 7); }, IDB_CANCEL, {}, false},
        {"otherCommand", [&](HWND d) { spin(d, 7); }, DID_CANCEL, {}, false},
        {"seedOnly", [&](HWND d) { spin(d, 7); }, IDB_OK, {UM_MAKE_PALETTE}, false},
        {"limitAndMode", [&](HWND d) { arm(d, IDC_MAXITER, 20); check(d, IDC_BW, false); }, IDB_OK,
         {UM_SET_LIMIT, UM_MAKE_PALETTE}, false},
        {"saveWithoutChanges", [](HWND) {}, IDB_SAVE, {}, true},
        {"proportionalOnly", [&](HWND d) { check(d, IDC_PROPORTIONAL, false); }, IDB_OK, {}, false},
        {"colourChange", [&](HWND d) { arm(d, IDC_COLORCHANGE, 0); }, IDB_OK, {UM_MAKE_PALETTE}, false},
        {"smoothOnly", [&](HWND d) { check(d, IDC_SMOOTH, true); }, IDB_OK, {UM_MAKE_PALETTE}, false},
        {"smoothSaved", [&](HWND d) { check(d, IDC_SMOOTH, true); }, IDB_SAVE, {UM_MAKE_PALETTE}, true},
    };
    for (const Outcome& c : cases) {
        std::filesystem::remove(path);
        ViewData before = *pvd;
        const std::vector<ULONG> posted = RunSettings([&](HWND d) {
            c.change(d);
            Click(d, c.button);
        });
        EXPECT_EQ(posted, c.posted) << c.name;
        EXPECT_EQ(std::filesystem::exists(path), c.fProfileWritten) << c.name;
        // Restore the view for the next case.
        pvd->calc.maxIter = before.calc.maxIter;
        pvd->calc.seed = before.calc.seed;
        pvd->calc.colorMode = before.calc.colorMode;
        pvd->calc.colorChange = before.calc.colorChange;
        pvd->fProportional = before.fProportional;
    }
}

TEST_F(Dialogs, OkWritesWhatTheControlsShow)
{
    pvd->calc.maxIter = 150;
    pvd->calc.seed = -4;  // from a file: outside the spin button's limits
    RunSettings([&](HWND d) { Click(d, IDB_OK); });
    EXPECT_EQ(pvd->calc.maxIter, 158);
    EXPECT_EQ(pvd->calc.seed, 0);
    EXPECT_EQ(pvd->calc.colorMode, 0);
    EXPECT_EQ(pvd->calc.colorChange, 10);
}

// Each of the eight modes of the three boxes shows as its boxes and comes
// back from OK as it was; the Smooth box alone turns bit 2 over and asks
// for the recolouring, and Save writes that mode into the profile.
TEST_F(Dialogs, TheSmoothBoxStandsForModeBitTwo)
{
    auto check = [](HWND d, USHORT id, bool on) { WinSendDlgItemMsg(d, id, BM_SETCHECK, MPFROMSHORT(on), nullptr); };
    for (LONG mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        pvd->calc.colorMode = mode;
        std::vector<ULONG> posted = RunSettings([&](HWND d) {
            EXPECT_EQ(Checked(d, IDC_BW), !(mode & 2));
            EXPECT_EQ(Checked(d, IDC_LINEAR), !(mode & 1));
            EXPECT_EQ(Checked(d, IDC_SMOOTH), (mode & 4) != 0);
            Click(d, IDB_OK);
        });
        EXPECT_EQ(pvd->calc.colorMode, mode);
        EXPECT_TRUE(posted.empty());
        std::filesystem::remove(path);
        posted = RunSettings([&](HWND d) {
            check(d, IDC_SMOOTH, !(mode & 4));
            Click(d, IDB_SAVE);
        });
        EXPECT_EQ(pvd->calc.colorMode, mode ^ 4);
        EXPECT_EQ(posted, std::vector<ULONG>{UM_MAKE_PALETTE});
        ViewData read = DefaultTemplate();
        ReadSettingsProfile(&read);
        EXPECT_EQ(read.calc.colorMode, mode ^ 4) << "the profile keeps the mode";
    }
    pvd->calc.colorMode = 0;
}

// Values that only a profile or a file can carry: the dialog opens with the
// nearest positions the controls have, Cancel keeps every field as it was,
// OK writes what the controls show, and mode bits the check boxes do not
// stand for are kept.
TEST_F(Dialogs, ExtremeValuesOpenTheDialogAndOkWritesTheNearest)
{
    const ViewData before = *pvd;
    for (const ExtremeSettings& e : EXTREME_SETTINGS) {
        SCOPED_TRACE(e.name);
        auto set = [&] {
            pvd->calc.maxIter = e.maxIter;
            pvd->calc.colorMode = e.colorMode;
            pvd->calc.seed = e.seed;
            pvd->calc.colorChange = e.colorChange;
        };
        const LONG arm = e.maxIter <= 10 ? 0 : e.maxIter >= 100000 ? 40 : 20;  // 1000 sits at 20
        const LONG change = std::clamp<LONG>(e.colorChange, 1, 20);
        set();
        std::vector<ULONG> posted = RunSettings([&](HWND d) {
            EXPECT_EQ(Arm(d, IDC_MAXITER), arm);
            EXPECT_EQ(Arm(d, IDC_COLORCHANGE), change - 1);
            EXPECT_EQ(Checked(d, IDC_BW), !(e.colorMode & 2));
            EXPECT_EQ(Checked(d, IDC_LINEAR), !(e.colorMode & 1));
            EXPECT_EQ(Checked(d, IDC_SMOOTH), (e.colorMode & COLOR_SMOOTH) != 0);
            Click(d, IDB_CANCEL);
        });
        EXPECT_TRUE(posted.empty());
        EXPECT_EQ(pvd->calc.maxIter, e.maxIter);
        EXPECT_EQ(pvd->calc.colorChange, e.colorChange);
        EXPECT_EQ(pvd->calc.colorMode, e.colorMode);

        posted = RunSettings([&](HWND d) { Click(d, IDB_OK); });
        EXPECT_EQ(pvd->calc.maxIter, LimitOfSliderPosition(arm));
        EXPECT_EQ(pvd->calc.colorChange, change);
        EXPECT_EQ(pvd->calc.seed, std::clamp<LONG>(e.seed, 0, 999999999));
        EXPECT_EQ(pvd->calc.colorMode, e.colorMode) << "unknown bits kept, the known ones as shown";
        std::vector<ULONG> expected;
        if (pvd->calc.maxIter != e.maxIter)
            expected.push_back(UM_SET_LIMIT);
        if (pvd->calc.colorChange != e.colorChange || pvd->calc.seed != e.seed)
            expected.push_back(UM_MAKE_PALETTE);
        EXPECT_EQ(posted, expected);

        // A box changed on top of unknown bits changes only its own bit.
        set();
        RunSettings([&](HWND d) {
            WinSendDlgItemMsg(d, IDC_BW, BM_SETCHECK, MPFROMSHORT((e.colorMode & 2) ? 1 : 0), nullptr);
            Click(d, IDB_OK);
        });
        EXPECT_EQ(pvd->calc.colorMode, e.colorMode ^ 2);
    }
    pvd->calc.maxIter = before.calc.maxIter;
    pvd->calc.colorMode = before.calc.colorMode;
    pvd->calc.seed = before.calc.seed;
    pvd->calc.colorChange = before.calc.colorChange;
}

TEST_F(Dialogs, IdlePriorityMovesTheWorkerBetweenClasses)
{
    ASSERT_EQ(DosQueryThreadClass(pvd->tidWorker), PRTYC_REGULAR) << "the fixture's views start regular";
    RunSettings([&](HWND d) {
        WinSendDlgItemMsg(d, IDC_IDLEPRIO, BM_SETCHECK, MPFROMSHORT(1), nullptr);
        Click(d, IDB_OK);
    });
    EXPECT_EQ(DosQueryThreadClass(pvd->tidWorker), PRTYC_IDLETIME);
    RunSettings([&](HWND d) {
        WinSendDlgItemMsg(d, IDC_IDLEPRIO, BM_SETCHECK, MPFROMSHORT(0), nullptr);
        Click(d, IDB_OK);
    });
    EXPECT_EQ(DosQueryThreadClass(pvd->tidWorker), PRTYC_REGULAR);
}

TEST_F(Dialogs, SaveWritesTheProfileWithTheFramesSize)
{
    RunSettings([&](HWND d) {
        WinSendDlgItemMsg(d, IDC_SEED, SPBM_SETCURRENTVALUE, MPFROMLONG(7), nullptr);
        Click(d, IDB_SAVE);
    });
    const std::string text = ReadFileBytes(path);
    EXPECT_NE(text.find("sizex=40010000"), std::string::npos) << text;  // 320
    EXPECT_NE(text.find("seed=07000000"), std::string::npos) << text;
}

// Save where no file can be written: a box gives the places and the
// system's reasons; the view keeps the new settings.
TEST_F(Dialogs, ASaveThatCannotWriteAnywhereSaysWhy)
{
    const std::string beside = dir.File("gone/ZENTOLO.INI");
    WriteFileBytes(dir.File("plain"), "x");
    const std::string user = UserProfilePath(dir.File("plain").c_str(), nullptr);
    pszProfile = const_cast<char*>(beside.c_str());
    pszUserProfile = const_cast<char*>(user.c_str());
    const size_t boxes = NullQueryMessageBoxes().size();
    RunSettings([&](HWND d) {
        WinSendDlgItemMsg(d, IDC_SEED, SPBM_SETCURRENTVALUE, MPFROMLONG(7), nullptr);
        Click(d, IDB_SAVE);
    });
    pszUserProfile = nullptr;
    ASSERT_EQ(NullQueryMessageBoxes().size(), boxes + 1);
    EXPECT_EQ(NullQueryMessageBoxes().back().text, "Couldn't save the settings.\n" + beside +
                                                       ": No such file or directory\n" + user + ": Not a directory");
    EXPECT_EQ(SharedLoad(pvd->calc.seed), 7) << "the settings still apply to the view";
}

TEST_F(Dialogs, AWorkersNotificationIsHandledWhileADialogIsOpen)
{
    const int cDone = log.cDone;
    NullSetDialogHook([&](HWND d) {
        WinPostQueueMsg(SharedLoad(pvd->calc.hmqWorker), UM_SET_REGION, nullptr, nullptr);
        // The dialog's own loop runs until the worker's pass has ended.
        PumpUntil([&] { return log.cDone > cDone; });
        Click(d, IDB_CANCEL);
    });
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_SETTINGS), nullptr);
    NullSetDialogHook(nullptr);
    EXPECT_GT(log.cDone, cDone);
}

TEST_F(Dialogs, AboutClosesOnAnyCommand)
{
    for (USHORT id : {IDB_OK, USHORT{5}, DID_CANCEL}) {
        bool fShown = false;
        NullSetDialogHook([&](HWND d) {
            HostDialogInfo info;
            fShown = HostQueryDialog(d, &info) && info.controls.size() == 5;
            Click(d, id);
        });
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_ABOUT), nullptr);
        EXPECT_TRUE(fShown);
    }
    NullSetDialogHook(nullptr);
}

}  // namespace

namespace {

std::string FieldText(HWND hwndDlg)
{
    char text[64];
    WinQueryDlgItemText(hwndDlg, IDC_LIMIT, sizeof text, text);
    return text;
}

// The user's hand on the limit's controls, through the seam a driver uses.
void Type(HWND hwndDlg, const char* pszText)
{
    HostControlTextChanged(WinWindowFromID(hwndDlg, IDC_LIMIT), pszText);
}
void MoveArm(HWND hwndDlg, LONG position)
{
    HostControlChanged(WinWindowFromID(hwndDlg, IDC_MAXITER), position);
}

// The slider and the field follow each other, and OK takes the field's
// limit; one that is not a whole number from 10 to 10^9 is refused with a
// box, the dialog staying open with the field selected and the record as
// it was.
TEST_F(Dialogs, TheLimitFieldAndTheSliderFollowEachOther)
{
    struct Step {
        const char* pszTyped;  // or null: the arm moved to position
        LONG position;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        LONG arm;              // where the arm stands after the steps
        const char* pszField;  // the field's text then
        LONG limit;            // what OK writes; 0: refused
    } table[] = {
        {"aPosition", {{"1000", 0}}, 20, "1000", 1000},
        {"betweenPositions", {{"150", 0}}, 12, "150", 150},
        {"theLeastLimit", {{"10", 0}}, 0, "10", 10},
        {"theSlidersEnd", {{"100000", 0}}, 40, "100000", 100000},
        {"aboveTheSlider", {{"250000", 0}}, 40, "250000", 250000},
        {"tenMillion", {{"10000000", 0}}, 40, "10000000", 10000000},
        {"spacesAround", {{" 5000 ", 0}}, 27, " 5000 ", 5000},
        {"armMoved", {{nullptr, 30}}, 30, "10000", 10000},
        {"armMovedOffATypedLimit", {{"250000", 0}, {nullptr, 39}}, 39, "79433", 79433},
        {"armToTheEndAfterATypedLimit", {{"79000", 0}, {nullptr, 40}}, 40, "100000", 100000},
        {"typedAfterTheArm", {{nullptr, 3}, {"501", 0}}, 17, "501", 501},
        {"typingOnTheWay", {{"2", 0}, {"25", 0}, {"250", 0}}, 14, "250", 250},
        {"belowTheRange", {{"9", 0}}, 10, "9", 0},
        {"zero", {{"0", 0}}, 10, "0", 0},
        {"aboveTheRange", {{"1000000001", 0}}, 10, "1000000001", 0},
        {"notANumber", {{"many", 0}}, 10, "many", 0},
        {"empty", {{"", 0}}, 10, "", 0},
        {"negative", {{"-100", 0}}, 10, "-100", 0},
        {"plusSign", {{"+100", 0}}, 10, "+100", 0},
        {"fraction", {{"12.5", 0}}, 10, "12.5", 0},
        {"exponent", {{"1e6", 0}}, 10, "1e6", 0},
        {"groupedDigits", {{"1 000", 0}}, 10, "1 000", 0},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.name);
        ASSERT_EQ(pvd->calc.maxIter, 100);
        const size_t boxes = NullQueryMessageBoxes().size();
        HWND hwndDlg = NULLHANDLE;
        const std::vector<ULONG> posted = RunSettings([&](HWND d) {
            hwndDlg = d;
            EXPECT_EQ(FieldText(d), "100") << "the record's limit at the open";
            for (const Step& s : t.steps)
                if (s.pszTyped)
                    Type(d, s.pszTyped);
                else
                    MoveArm(d, s.position);
            EXPECT_EQ(Arm(d, IDC_MAXITER), t.arm);
            EXPECT_EQ(FieldText(d), t.pszField);
            WinSendMsg(d, WM_COMMAND, MPFROMSHORT(IDB_OK), nullptr);
            if (t.limit == 0) {
                const HWND hwndField = WinWindowFromID(d, IDC_LIMIT);
                const MRESULT sel = WinSendMsg(hwndField, EM_QUERYSEL, nullptr, nullptr);
                EXPECT_EQ(SHORT1FROMMR(sel), 0);
                EXPECT_EQ(SHORT2FROMMR(sel), std::strlen(t.pszField)) << "the whole text selected";
                EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), hwndField);
                Click(d, IDB_CANCEL);  // the dialog is still there to cancel
            }
        });
        if (t.limit == 0) {
            ASSERT_EQ(NullQueryMessageBoxes().size(), boxes + 1);
            EXPECT_EQ(NullQueryMessageBoxes().back().text, "The limit must be a whole number from 10 to 1000000000.");
            EXPECT_EQ(NullQueryMessageBoxes().back().hwndOwner, hwndDlg) << "the box stands over the dialog";
            EXPECT_EQ(pvd->calc.maxIter, 100);
            EXPECT_TRUE(posted.empty());
        } else {
            EXPECT_EQ(NullQueryMessageBoxes().size(), boxes);
            EXPECT_EQ(pvd->calc.maxIter, t.limit);
            EXPECT_EQ(posted, t.limit == 100 ? std::vector<ULONG>{} : std::vector<ULONG>{UM_SET_LIMIT});
        }
        pvd->calc.maxIter = 100;
    }
}

// A limit above the slider's range opens as it is and OK keeps it; one the
// field cannot take (from a file) opens as the slider's end, as before.
TEST_F(Dialogs, ALimitAboveTheSliderOpensInTheField)
{
    const struct {
        LONG maxIter;
        const char* pszField;
        LONG arm;
    } table[] = {{250000, "250000", 40}, {1000000000, "1000000000", 40}, {1000000001, "100000", 40}, {150, "158", 12}};
    for (const auto& t : table) {
        SCOPED_TRACE(t.maxIter);
        pvd->calc.maxIter = t.maxIter;
        const std::vector<ULONG> posted = RunSettings([&](HWND d) {
            EXPECT_EQ(FieldText(d), t.pszField);
            EXPECT_EQ(Arm(d, IDC_MAXITER), t.arm);
            Click(d, IDB_OK);
        });
        EXPECT_EQ(pvd->calc.maxIter, std::stol(t.pszField));
        EXPECT_EQ(posted.empty(), pvd->calc.maxIter == t.maxIter);
    }
    pvd->calc.maxIter = 100;
}

// The memory a limit's reference needs, against the machine's figures: at
// a shallow view the first depth below the doubles counts, at a deep place
// its own kind of spacing.
TEST_F(Dialogs, ALimitWhoseReferenceDoesNotFitIsRefused)
{
    const uint64_t GB = uint64_t{1} << 30;
    auto placeAt = [](int64_t spacingLog2) {
        auto place = std::make_shared<DeepRegion>();
        EXPECT_TRUE(SetDeepRegion(place.get(), "-1.25", "0.1", FloatExp{1.0, spacingLog2}, 320, 240));
        return DeepPlaceRef(place);
    };
    const DeepPlaceRef at1e20 = placeAt(-75), at1e512 = placeAt(-1710);
    const struct {
        const char* name;
        DeepPlaceRef deep;
        LONG limit;
        MachineMemory machine;
        const char* pszWhy;  // empty: taken
    } table[] = {
        {"shallowTenMillion", nullptr, 10000000, {16 * GB, UINT64_MAX}, ""},
        {"shallowThousandMillion", nullptr, 1000000000, {16 * GB, UINT64_MAX},
         "A limit of 1000000000 needs about 108.0 GB of memory for the reference orbit of a deep view; this machine "
         "can give 16.0 GB.\nChoose a lower limit."},
        {"addressSpace", at1e20, 10000000, {16 * GB, GB},
         "A limit of 10000000 needs about 1.1 GB of memory for the reference orbit of a deep view; this machine can "
         "give 1.0 GB.\nChoose a lower limit."},
        {"doublesDepth", at1e20, 100000000, {16 * GB, UINT64_MAX}, ""},
        {"floatExpDepth", at1e512, 100000000, {16 * GB, UINT64_MAX},
         "A limit of 100000000 needs about 17.5 GB of memory for the reference orbit of a deep view; this machine "
         "can give 16.0 GB.\nChoose a lower limit."},
        {"smallMachine", at1e512, 1000000, {100 << 20, UINT64_MAX},
         "A limit of 1000000 needs about 180 MB of memory for the reference orbit of a deep view; this machine can "
         "give 100 MB.\nChoose a lower limit."},
    };
    for (const auto& t : table) {
        pvd->deep = t.deep;
        EXPECT_EQ(LimitMemoryRefusal(pvd, t.limit, t.machine), t.pszWhy) << t.name;
    }
    // In the dialog, on this machine: a thousand million at 1e-512 needs
    // about 175 GB, refused where the machine has less, before any work.
    pvd->deep = at1e512;
    const bool fFits = DeepReferenceFits(1000000000, true, QueryMachineMemory());
    const size_t boxes = NullQueryMessageBoxes().size();
    HWND hwndDlg = NULLHANDLE;
    const std::vector<ULONG> posted = RunSettings([&](HWND d) {
        hwndDlg = d;
        Type(d, "1000000000");
        WinSendMsg(d, WM_COMMAND, MPFROMSHORT(IDB_OK), nullptr);
        Click(d, IDB_CANCEL);
    });
    EXPECT_EQ(NullQueryMessageBoxes().size(), boxes + (fFits ? 0 : 1));
    EXPECT_EQ(pvd->calc.maxIter, fFits ? 1000000000 : 100);
    EXPECT_EQ(posted.empty(), !fFits);
    if (!fFits) {
        EXPECT_NE(NullQueryMessageBoxes().back().text.find("needs about 175.1 GB"), std::string::npos)
            << NullQueryMessageBoxes().back().text;
        EXPECT_EQ(NullQueryMessageBoxes().back().hwndOwner, hwndDlg) << "the box stands over the dialog";
    }
    pvd->deep = nullptr;
    pvd->calc.maxIter = 100;
}

}  // namespace
