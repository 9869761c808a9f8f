// The view's export on the null driver: the options and the file chosen in
// dialogs, the picture it writes against zentolo-render's, its progress in
// the title, cancelling, and files that are never replaced unasked.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>

#include "view_fixture.h"

#include "dialogs/dialog.h"
#include "engine/deepregion.h"
#include "imagefile/imagefile.h"
#include "platform/core/inspect.h"
#include "platform/host/null/null_driver.h"
#include "support/addressspace.h"
#include "support/pictures.h"
#include "support/tempdir.h"
#include "view/deepmemory.h"
#include "view/menu_ids.h"
#include "viewdata/deepplace.h"
#include "worker/deepfile.h"

namespace {

class Export : public ViewFixture {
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
        NullSetDialogHook(nullptr);
        NullSetFileDialogAnswer(NullFileDialogAnswer{DID_CANCEL, {}, false});
        ViewFixture::TearDown();
    }
    // Chooses "Export..." with the options dialog worked by pressing a
    // scale button and setting the samples, and the file dialog answered.
    void StartExport(USHORT idScale, LONG ss, const NullFileDialogAnswer& answer)
    {
        NullSetDialogHook([=](HWND d) {
            WinSendMsg(d, WM_COMMAND, MPFROMSHORT(static_cast<SHORT>(idScale)), nullptr);
            WinSendDlgItemMsg(d, IDC_EXPORT_SS, SPBM_SETCURRENTVALUE, MPFROMLONG(ss), nullptr);
            WinPostMsg(d, WM_COMMAND, MPFROMSHORT(static_cast<SHORT>(IDB_OK)), nullptr);
        });
        NullSetFileDialogAnswer(answer);
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_EXPORT), nullptr);
        NullSetDialogHook(nullptr);
    }
    void PumpUntilExported()
    {
        PumpUntil([&] { return pvd->pExport == nullptr; });
    }
    bool MenuItemEnabled(USHORT id) const
    {
        return !(SHORT1FROMMR(WinSendMsg(pvd->hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE),
                                         MPFROMSHORT(MIA_DISABLED))) & MIA_DISABLED);
    }
    // zentolo-render's options for the view's picture at a size.
    std::string RenderOptions(LONG cx, LONG cy) const
    {
        const Region r = LoadRegion(pvd->calc);
        char sz[512];
        std::snprintf(sz, sizeof sz, "--size=%dx%d --region=%.17g,%.17g,%.17g,%.17g --limit=%d --mode=%d --seed=%d "
                      "--change=%d",
                      static_cast<int>(cx), static_cast<int>(cy), r.reLeft, r.reRight, r.imBottom, r.imTop,
                      static_cast<int>(pvd->calc.maxIter),
                      static_cast<int>(pvd->calc.colorMode), static_cast<int>(pvd->calc.seed),
                      static_cast<int>(pvd->calc.colorChange));
        return sz;
    }
    int RunRender(const std::string& args) const
    {
        const std::string cmd = "cd '" + dir.Path().string() + "' && '" ZENTOLO_RENDER_EXE "' " + args +
                                " 2>>stderr.txt </dev/null";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    size_t FilesInDir() const
    {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            n += e.path().filename() != "stderr.txt";
        return n;
    }

    TempDir dir;
    HWND hwnd = NULLHANDLE;
    ViewData* pvd = nullptr;
};

struct ViewExportCase {
    const char* name;
    USHORT idScale;
    LONG scale, ss;
    const char* file;
};

class ViewExport : public Export, public testing::WithParamInterface<ViewExportCase> {};

// Twice the view without supersampling is zentolo-render's picture at
// twice the size, byte for byte; with 2 x 2 samples each pixel is the box
// filter of the picture at twice the size.
TEST_P(ViewExport, WritesThePictureOfTheView)
{
    const ViewExportCase& c = GetParam();
    const LONG cx = pvd->calc.cx * c.scale, cy = pvd->calc.cy * c.scale;
    const std::string target = dir.File(c.file);
    StartExport(c.idScale, c.ss, NullFileDialogAnswer{DID_OK, target, false});
    ASSERT_NE(pvd->pExport, nullptr);
    EXPECT_EQ(Title(hwnd), "Zentolo exporting 0%");
    EXPECT_TRUE(MenuItemEnabled(IDM_EXPORT_CANCEL));
    // The titles the frame showed, as each next message finds them.
    std::vector<std::string> titles;
    log.before = [&](HWND, ULONG) { titles.push_back(Title(hwnd)); };
    PumpUntilExported();
    log.before = nullptr;
    EXPECT_FALSE(MenuItemEnabled(IDM_EXPORT_CANCEL));
    EXPECT_EQ(Title(hwnd), "Zentolo");
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Zentolo exporting 100%"), titles.end());
    EXPECT_TRUE(NullQueryMessageBoxes().empty());
    if (c.ss == 1) {
        ASSERT_EQ(RunRender(RenderOptions(cx, cy) + " render.bmp"), 0);
        EXPECT_TRUE(ReadFileBytes(target) == ReadFileBytes(dir.File("render.bmp")));
    } else {
        ASSERT_EQ(RunRender(RenderOptions(cx * c.ss, cy * c.ss) + " big.bmp"), 0);
        const Pixels expected = BoxFilter(ReadPicturePixels(dir.File("big.bmp")), static_cast<int>(c.ss));
        const Pixels got = ReadPicturePixels(target);
        ASSERT_EQ(got.cx, cx);
        ASSERT_EQ(got.cy, cy);
        EXPECT_TRUE(got.bgr == expected.bgr);
    }
}

const ViewExportCase ViewExportCases[] = {
    {"twiceBmp", IDB_EXPORT_X2, 2, 1, "twice.bmp"},
    {"onceTwoByTwoPng", IDB_EXPORT_X1, 1, 2, "once.png"},
};

INSTANTIATE_TEST_SUITE_P(Table, ViewExport, testing::ValuesIn(ViewExportCases),
                         [](const testing::TestParamInfo<ViewExportCase>& i) { return i.param.name; });

// A view below the doubles exports its place: at twice the size the same
// centre with pixels half as wide, zentolo-render's picture of that place.
TEST_F(Export, AViewBelowTheDoublesExportsItsPlace)
{
    // The place a line pasted into the view names, 1e-100 wide.
    Location pasted{};
    ASSERT_TRUE(ParseLocationFor(
        "zentolo re -1.47981577613247326072298452597877854692240725774045369689878510139864920741002293820250517 "
        "-1.47981577613247326072298452597877854692240725774045369689878510139864920741002293820250516 im "
        "-0.00063911193261361727152139632255671572957303918943984736047394936471220951961813321928573067 "
        "-0.00063911193261361727152139632255671572957303918943984736047394936471220951961813321928573059 "
        "limit 20000 mode 3 seed 9 change 13",
        pvd->calc.cx, pvd->calc.cy, &pasted));
    ASSERT_TRUE(pasted.deep);
    const DeepPlaceRef place = pasted.deep;
    pvd->deep = place;
    StoreLocation(pvd->calc, pasted);
    const std::string target = dir.File("deep.png");
    StartExport(IDB_EXPORT_X2, 1, NullFileDialogAnswer{DID_OK, target, false});
    PumpUntilExported();
    EXPECT_TRUE(NullQueryMessageBoxes().empty());
    ImageReader reader;
    ASSERT_EQ(OpenImageFile(target.c_str(), &reader, {&DEEP_BLOCK_TAG, 1}), LOAD_OK);
    const DeepPlaceRef back = DeepPlaceOfFile(reader);
    CloseImageFile(&reader);
    ASSERT_TRUE(back);
    EXPECT_TRUE(mpfr_equal_p(back->re.get(), place->re.get()));
    EXPECT_TRUE(mpfr_equal_p(back->im.get(), place->im.get()));
    EXPECT_EQ(back->spacing.m, place->spacing.m);
    EXPECT_EQ(back->spacing.e, place->spacing.e - 1);
    EXPECT_EQ(back->cx, 2 * pvd->calc.cx);
    // The view's line at the export's size names that place; its picture
    // is zentolo-render's (the block may give the centre another bit of
    // precision: the same number).
    const std::string line = FormatLocation(Location{RegionOfPlace(*back), 20000, 3, 9, 13, back});
    Location again{};
    ASSERT_TRUE(ParseLocationFor(line, back->cx, back->cy, &again));
    ASSERT_TRUE(again.deep && SameDeepRegion(*again.deep, *back));
    ASSERT_EQ(RunRender("--size=" + std::to_string(back->cx) + "x" + std::to_string(back->cy) + " '--location=" + line +
                        "' render.png"),
              0);
    const Pixels got = ReadPicturePixels(target), expected = ReadPicturePixels(dir.File("render.png"));
    ASSERT_EQ(got.cx, back->cx);
    EXPECT_TRUE(got.bgr == expected.bgr);
    size_t cDiffer = 0;
    for (size_t i = 3; i < got.bgr.size(); i += 3)
        cDiffer += got.bgr[i] != got.bgr[0];
    EXPECT_GT(cDiffer, got.bgr.size() / 30) << "a picture of many colours";
}

TEST_F(Export, CancelLeavesNoFile)
{
    StartExport(IDB_EXPORT_X4, 4, NullFileDialogAnswer{DID_OK, dir.File("big.png"), false});
    ASSERT_NE(pvd->pExport, nullptr);
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_EXPORT_CANCEL), nullptr);
    PumpUntilExported();
    EXPECT_EQ(FilesInDir(), 0u);
    EXPECT_EQ(Title(hwnd), "Zentolo");
    EXPECT_TRUE(NullQueryMessageBoxes().empty());
}

// A view that closes stops its export first: no file, nothing left running.
TEST_F(Export, ClosingTheViewLeavesNoFile)
{
    StartExport(IDB_EXPORT_X4, 4, NullFileDialogAnswer{DID_OK, dir.File("big.bmp"), false});
    ASSERT_NE(pvd->pExport, nullptr);
    WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
    PumpUntil([&] { return log.cGone == 1; });
    EXPECT_EQ(FilesInDir(), 0u);
}

// The file dialog gives an existing name only when the user agreed to
// replace it; otherwise nothing is exported and the file stays.
TEST_F(Export, AnExistingFileIsReplacedOnlyWhenConfirmed)
{
    for (const bool fConfirm : {false, true}) {
        const std::string target = dir.File(fConfirm ? "yes.png" : "no.png");
        WriteFileBytes(target, "keep me");
        StartExport(IDB_EXPORT_X1, 1, NullFileDialogAnswer{DID_OK, target, fConfirm});
        EXPECT_EQ(pvd->pExport != nullptr, fConfirm);
        PumpUntilExported();
        EXPECT_EQ(ReadFileBytes(target) != "keep me", fConfirm) << fConfirm;
        if (fConfirm) {
            EXPECT_EQ(ReadPicturePixels(target).cx, pvd->calc.cx);
        }
    }
    EXPECT_EQ(FilesInDir(), 2u);
}

// A deep export whose reference orbit finds no memory says so, in the
// words of the view's own box for a limit without memory, and leaves no
// file. The process has 200 MB of address space beyond what it has mapped
// while the export runs: the orbit of ten million steps needs more.
TEST_F(Export, AReferenceWithoutMemoryIsToldAsSuch)
{
    if (SANITIZED)
        GTEST_SKIP() << "no address-space limit under the sanitizers";
    constexpr LONG limit = 10000000;
    // A point of the main cardioid: its orbit never escapes.
    auto place = std::make_shared<DeepRegion>();
    ASSERT_TRUE(SetDeepRegion(place.get(), "-0.1", "0.1", FloatExp{1.0, -70}, pvd->calc.cx, pvd->calc.cy));
    pvd->deep = place;
    StoreLocation(pvd->calc, Location{RegionOfPlace(*place), limit, 3, 9, 13, place});
    const std::string target = dir.File("deep.png");
    struct rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    const struct rlimit space{MappedBytes() + (rlim_t{200} << 20), before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &space), 0);
    StartExport(IDB_EXPORT_X1, 1, NullFileDialogAnswer{DID_OK, target, false});
    PumpUntilExported();
    setrlimit(RLIMIT_AS, &before);
    const auto shown = NullQueryMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, DeepNoMemoryText(limit));
    EXPECT_NE(shown[0].text.find("10000000"), std::string::npos);
    EXPECT_EQ(shown[0].caption, target);
    EXPECT_EQ(FilesInDir(), 0u);
    EXPECT_EQ(Title(hwnd), "Zentolo");
}

// A load disables and enables "Export..." with "Save BMP".
TEST_F(Export, ExportFollowsSaveBmpThroughALoad)
{
    WinSendMsg(hwnd, UM_LOAD_STARTED, nullptr, nullptr);
    EXPECT_FALSE(MenuItemEnabled(IDM_SAVEBMP));
    EXPECT_FALSE(MenuItemEnabled(IDM_EXPORT));
    WinSendMsg(hwnd, UM_LOAD_DONE, MPFROMLONG(0), nullptr);
    EXPECT_TRUE(MenuItemEnabled(IDM_SAVEBMP));
    EXPECT_TRUE(MenuItemEnabled(IDM_EXPORT));
}

}  // namespace
