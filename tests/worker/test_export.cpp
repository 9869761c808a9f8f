// Exports: the picture of a region at any size and sampling, written whole
// or not at all, never over a file that was not given up.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/deeplocation.h"
#include "imagefile/imagefile.h"
#include "support/addressspace.h"
#include "support/oddfiles.h"
#include "support/pictures.h"
#include "support/tempdir.h"
#include "engine/rowteam.h"
#include "viewdata/deepplace.h"
#include "worker/deepfile.h"
#include "worker/export.h"

namespace {

// Runs zentolo-render through the shell with the temporary directory as its working directory, so
// a plain file name in args lands among the test's own files. Returns the exit code, or -1 if the
// shell could not be started or did not end by itself, so a comparison with 0 catches both.
int RunRender(const std::string& args, const TempDir& dir)
{
    // args stays unquoted because the shell has to split it into several options. Error output is
    // appended, so a failing assertion can show it from stderr.txt.
    const std::string cmd =
        "cd '" + dir.Path().string() + "' && '" ZENTOLO_RENDER_EXE "' " + args + " 2>>stderr.txt </dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A 40 x 30 view of a part with detail, and zentolo-render's options for it
// at a size.
const WholePicture View{40, 30, {{-0.75, -0.73, 0.115, 0.1}, 600, 3, 9, 13}};
// Repeats the region, limit, mode, seed and change of View as text; a change to one must be made
// in the other, or the two pictures compared differ. Only the size is left to the caller.
std::string RenderOptionsAt(int64_t cx, int64_t cy)
{
    return "--size=" + std::to_string(cx) + "x" + std::to_string(cy) +
           " --region=-0.75,-0.73,0.1,0.115 --limit=600 --mode=3 --seed=9 --change=13";
}

void InitJob(ExportJob* pJob, const WholePicture& pic, int ss, const std::string& target)
{
    pJob->pic = pic;
    pJob->ss = ss;
    pJob->target = target;
    pJob->fReplace = false;
    pJob->hwndClient = NULLHANDLE;
}

// Only the named files are in the directory: no part of a picture is left.
std::vector<std::string> Files(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path().filename() != "stderr.txt")
            names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted to compare with a list.
    std::sort(names.begin(), names.end());
    return names;
}

struct ExportCase {
    const char* name;
    int scale, ss;
    const char* ext;
    // What the file must equal: zentolo-render's file of the same picture
    // (fBoxOfRender false), or the box filter of its picture at ss times the
    // size.
    bool fBoxOfRender;
};

const ExportCase ExportCases[] = {
    {"twiceBmp", 2, 1, "bmp", false},
    {"twicePng", 2, 1, "png", false},
    {"onceTwoByTwoBmp", 1, 2, "bmp", true},
    {"twiceTwoByTwoPng", 2, 2, "png", true},
    {"twiceFourByFourPng", 2, 4, "png", false},  // zentolo-render --supersample=4
};

class Export : public testing::TestWithParam<ExportCase> {};

TEST_P(Export, EqualsTheRenderOfTheSamePicture)
{
    const ExportCase& c = GetParam();
    TempDir dir;
    WholePicture pic = View;
    pic.cx *= c.scale;
    pic.cy *= c.scale;
    ExportJob job;
    InitJob(&job, pic, c.ss, dir.File(std::string("export.") + c.ext));
    ASSERT_EQ(RunExport(&job), EXPORT_OK);
    if (c.fBoxOfRender) {
        ASSERT_EQ(RunRender(RenderOptionsAt(c.ss * pic.cx, c.ss * pic.cy) + " big.bmp", dir), 0);
        const Pixels expected = BoxFilter(ReadPicturePixels(dir.File("big.bmp")), c.ss);
        const Pixels got = ReadPicturePixels(job.target);
        ASSERT_EQ(got.cx, pic.cx);
        ASSERT_EQ(got.cy, pic.cy);
        EXPECT_TRUE(got.bgr == expected.bgr);
    } else {
        const std::string render = std::string("render.") + c.ext;
        ASSERT_EQ(RunRender(RenderOptionsAt(pic.cx, pic.cy) + " --supersample=" + std::to_string(c.ss) + " " + render,
                            dir),
                  0)
            << ReadFileBytes(dir.File("stderr.txt"));
        EXPECT_TRUE(ReadFileBytes(job.target) == ReadFileBytes(dir.File(render)));
    }
    if (std::string(c.ext) == "bmp") {
        // The program's own file: it loads with its parameters.
        ImageReader reader;
        ASSERT_EQ(OpenImageFile(job.target.c_str(), &reader), LOAD_OK);
        EXPECT_EQ(reader.cx, pic.cx);
        EXPECT_EQ(reader.params.maxIter, pic.loc.maxIter);
        EXPECT_EQ(reader.params.region.reLeft, pic.loc.region.reLeft);
        CloseImageFile(&reader);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Export, testing::ValuesIn(ExportCases),
                         [](const testing::TestParamInfo<ExportCase>& i) { return i.param.name; });

// A number written out in decimal exactly: a decimal digit below the
// point for each binary one.
std::string ExactDecimal(mpfr_srcptr x)
{
    char* psz = nullptr;
    const long bits = static_cast<long>(mpfr_get_prec(x)) - (mpfr_regular_p(x) ? mpfr_get_exp(x) : 0);
    mpfr_asprintf(&psz, "%.*Rf", static_cast<int>(std::max(bits, 0L)) + 8, x);
    std::string s = psz;
    mpfr_free_str(psz);
    return s;
}

// A key's value in one of the public deep locations.
std::string DeepValue(const char* pszName, const std::string& key)
{
    std::ifstream in(std::string(ZENTOLO_DEEP_LOCATIONS) + "/" + pszName);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    return "";
}

// The view's place at 40 x 30 whose pixels are `width`/80 twice: an export
// at twice the size has pixels of width/80, the spacing zentolo-render's
// --width gives its picture there.
DeepPlaceRef ViewPlace(const char* pszLocation, const char* pszWidth)
{
    MpfrValue w(256), half(53);
    mpfr_set_str(w.get(), pszWidth, 10, MPFR_RNDN);
    mpfr_div_si(half.get(), w.get(), 80, MPFR_RNDN);
    auto place = std::make_shared<DeepRegion>();
    EXPECT_TRUE(SetDeepRegion(place.get(), DeepValue(pszLocation, "re").c_str(), DeepValue(pszLocation, "im").c_str(),
                              FeTimesPow2(FeFromMpfr(half.get()), 1), 40, 30));
    return place;
}

// The place a picture file carries, or null.
DeepPlaceRef PlaceOfFile(const std::string& path)
{
    ImageReader reader;
    EXPECT_EQ(OpenImageFile(path.c_str(), &reader, {&DEEP_BLOCK_TAG, 1}), LOAD_OK) << path;
    DeepPlaceRef place = DeepPlaceOfFile(reader);
    CloseImageFile(&reader);
    return place;
}

struct DeepExportCase {
    const char* name;
    const char* location;
    const char* width;  // of the export's picture
    LONG limit;
    int scale, ss;
    const char* ext;
};

const DeepExportCase DeepExportCases[] = {
    {"e100TwicePng", "e113.loc", "1e-100", 20000, 2, 1, "png"},
    {"e100TwiceBmp", "e113.loc", "1e-100", 20000, 2, 1, "bmp"},
    {"e100TwiceTwoByTwoPng", "e113.loc", "1e-100", 20000, 2, 2, "png"},
    {"e100OnceFourByFourBmp", "e113.loc", "1e-100", 20000, 1, 4, "bmp"},
    {"e1000TwicePng", "e1000.loc", "1e-1000", 300, 2, 1, "png"},
};

class ExportAtDepth : public testing::TestWithParam<DeepExportCase> {};

// The view's place at the export's size: the same centre, pixels for the
// new width; the file is zentolo-render's of that place, byte for byte,
// and carries the place.
TEST_P(ExportAtDepth, EqualsTheRenderOfThePlaceAtItsSize)
{
    const DeepExportCase& c = GetParam();
    TempDir dir;
    const DeepPlaceRef view = ViewPlace(c.location, c.width);
    WholePicture pic{40 * c.scale, 30 * c.scale, {RegionOfPlace(*view), c.limit, 3, 9, 13, view}};
    ExportJob job;
    InitJob(&job, pic, c.ss, dir.File(std::string("export.") + c.ext));
    ASSERT_EQ(RunExport(&job), EXPORT_OK);
    // The render's width is the view's, for a picture twice as wide.
    MpfrValue width(256);
    FeToMpfr(width.get(), view->spacing);
    mpfr_mul_si(width.get(), width.get(), 40, MPFR_RNDN);
    const std::string render = std::string("render.") + c.ext;
    ASSERT_EQ(RunRender("--size=" + std::to_string(pic.cx) + "x" + std::to_string(pic.cy) + " --centre=" +
                            ExactDecimal(view->re.get()) + "," + ExactDecimal(view->im.get()) + " --width=" +
                            ExactDecimal(width.get()) + " --limit=" + std::to_string(c.limit) +
                            " --mode=3 --seed=9 --change=13 --supersample=" + std::to_string(c.ss) + " " + render,
                        dir),
              0)
        << ReadFileBytes(dir.File("stderr.txt"));
    EXPECT_TRUE(ReadFileBytes(job.target) == ReadFileBytes(dir.File(render)));
    const DeepPlaceRef back = PlaceOfFile(job.target);
    ASSERT_TRUE(back);
    EXPECT_TRUE(mpfr_equal_p(back->re.get(), view->re.get()));
    EXPECT_TRUE(mpfr_equal_p(back->im.get(), view->im.get()));
    const FloatExp spacing = FeTimesPow2(view->spacing, c.scale == 2 ? -1 : 0);
    EXPECT_EQ(back->spacing.m, spacing.m);
    EXPECT_EQ(back->spacing.e, spacing.e);
    EXPECT_EQ(back->cx, pic.cx);
    EXPECT_EQ(back->cy, pic.cy);
    // A picture of many colours, not one of the set's inside.
    const Pixels pixels = ReadPicturePixels(job.target);
    ASSERT_EQ(pixels.cx, pic.cx);
    if (c.limit > 1000) {
        size_t cDiffer = 0;
        for (size_t i = 3; i < pixels.bgr.size(); i += 3)
            cDiffer += pixels.bgr[i] != pixels.bgr[0];
        EXPECT_GT(cDiffer, pixels.bgr.size() / 30);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ExportAtDepth, testing::ValuesIn(DeepExportCases),
                         [](const testing::TestParamInfo<DeepExportCase>& i) { return i.param.name; });

// A view of doubles exported at a size whose pixels lie past the floor a
// view of doubles had: the export is the picture of the place those doubles
// name at its size; at a size a view of doubles could show, today's picture
// of them.
TEST(ExportFile, APictureGoesDeepOrShallowByItsOwnPixels)
{
    // 1.4e-13 wide: 7.9 units in the last place a pixel at 160, 3.9 at 320.
    const Region r{-0.7436438870372, -0.74364388703706, 0.131825904205355, 0.13182590420525};
    const struct {
        int64_t cx, cy;
        bool fDeep;
    } cases[] = {{160, 120, false}, {320, 240, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cx);
        TempDir dir;
        ExportJob job;
        InitJob(&job, WholePicture{c.cx, c.cy, {r, 2000, 3, 9, 13}}, 1, dir.File("export.png"));
        ASSERT_EQ(RunExport(&job), EXPORT_OK);
        EXPECT_EQ(ReadFileBytes(job.target).find("zmDp") != std::string::npos, c.fDeep);
        if (!c.fDeep) {
            char szRegion[128];
            std::snprintf(szRegion, sizeof szRegion, "%.17g,%.17g,%.17g,%.17g", r.reLeft, r.reRight, r.imBottom, r.imTop);
            ASSERT_EQ(RunRender("--size=160x120 --region=" + std::string(szRegion) +
                                    " --limit=2000 --mode=3 --seed=9 --change=13 render.png",
                                dir),
                      0);
            EXPECT_TRUE(ReadFileBytes(job.target) == ReadFileBytes(dir.File("render.png")));
            continue;
        }
        const DeepPlaceRef expected = DeepPlaceOfRegion(r, static_cast<LONG>(c.cx), static_cast<LONG>(c.cy));
        ASSERT_TRUE(expected);
        const DeepPlaceRef back = PlaceOfFile(job.target);
        ASSERT_TRUE(back);
        EXPECT_TRUE(SameDeepRegion(*back, *expected));
        // zentolo-render of the place as the view's clipboard line names it.
        const std::string line = FormatLocation(Location{RegionOfPlace(*expected), 2000, 3, 9, 13, expected});
        ASSERT_EQ(RunRender("--size=320x240 '--location=" + line + "' render.png", dir), 0)
            << ReadFileBytes(dir.File("stderr.txt"));
        EXPECT_TRUE(ReadFileBytes(job.target) == ReadFileBytes(dir.File("render.png")));
    }
}

TEST(ExportFile, ACancelledExportLeavesNoFile)
{
    for (const char* ext : {"bmp", "png"}) {
        TempDir dir;
        ExportJob job;
        InitJob(&job, View, 2, dir.File(std::string("export.") + ext));
        // Set before the run starts, so this covers a job cancelled from the outset.
        job.fCancel = true;
        EXPECT_EQ(RunExport(&job), EXPORT_CANCELLED) << ext;
        EXPECT_TRUE(Files(dir).empty()) << ext;
    }
}

// A cancel is heard during a deep picture's reference orbit, before any
// row (a million steps: seconds of the orbit alone).
TEST(ExportFile, ACancelledExportAtDepthLeavesNoFile)
{
    const DeepPlaceRef view = ViewPlace("e113.loc", "1e-100");
    for (const char* ext : {"bmp", "png"}) {
        TempDir dir;
        ExportJob job;
        InitJob(&job, WholePicture{80, 60, {RegionOfPlace(*view), 1000000, 3, 9, 13, view}}, 1,
                dir.File(std::string("export.") + ext));
        job.fCancel = true;
        EXPECT_EQ(RunExport(&job), EXPORT_CANCELLED) << ext;
        EXPECT_TRUE(Files(dir).empty()) << ext;
    }
}

struct ReplaceCase {
    bool fExists, fReplace;
    LONG rc;
    bool fNewPicture;  // the file holds the export afterwards
};

TEST(ExportFile, AnExistingFileIsReplacedOnlyWhenThatWasAgreedTo)
{
    const ReplaceCase cases[] = {
        {false, false, EXPORT_OK, true},
        {true, false, EXPORT_NAME_TAKEN, false},
        {true, true, EXPORT_OK, true},
    };
    for (const ReplaceCase& c : cases) {
        TempDir dir;
        ExportJob job;
        InitJob(&job, View, 1, dir.File("export.png"));
        job.fReplace = c.fReplace;
        if (c.fExists)
            WriteFileBytes(job.target, "keep me");
        EXPECT_EQ(RunExport(&job), c.rc) << c.fExists << c.fReplace;
        EXPECT_EQ(ReadFileBytes(job.target) != "keep me", c.fNewPicture) << c.fExists << c.fReplace;
        // The content check above only tells old from new; this one shows that the target exists
        // and that nothing else was left beside it.
        EXPECT_EQ(Files(dir), std::vector<std::string>{"export.png"}) << c.fExists << c.fReplace;
    }
}

// A "yes" to replacing covers a regular file only: a FIFO, socket,
// directory or link of the name is left as it is, and so is what a link
// names.
TEST(ExportFile, AReplaceAgreedToLeavesWhatIsNotARegularFile)
{
    for (const OddFile kind : ODD_FILES) {
        SCOPED_TRACE(OddFileName(kind));
        TempDir dir;
        ExportJob job;
        InitJob(&job, View, 1, dir.File("export.png"));
        job.fReplace = true;
        WriteFileBytes(dir.File("linked.png"), "keep me");
        ASSERT_TRUE(MakeOddFile(kind, job.target, dir.File("linked.png")));
        EXPECT_EQ(RunExport(&job), EXPORT_NAME_TAKEN);
        EXPECT_TRUE(IsOddFile(kind, job.target));
        EXPECT_EQ(ReadFileBytes(dir.File("linked.png")), "keep me");
        EXPECT_EQ(Files(dir), (std::vector<std::string>{"export.png", "linked.png"}));
    }
}

// Threads the system refuses (hundreds of 8 MB stacks in 2 GB of address
// space, in a child) fail the export, and nothing of it is kept.
TEST(ExportFile, ThreadsThatCannotStartFailItAndLeaveNoFile)
{
    if (SANITIZED)
        GTEST_SKIP() << "no address-space limit under the sanitizers";
    TempDir dir;
    const pid_t pid = fork();
    if (pid == 0) {
        LimitTheAddressSpace();
        WholePicture pic = View;
        pic.cx = pic.cy = 2000;
        ExportJob job;
        InitJob(&job, pic, 1, dir.File("export.png"));
        SetRowTeamThreads(1024);
        _exit(static_cast<int>(RunExport(&job)));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), EXPORT_WRITE_FAILED);
    EXPECT_TRUE(Files(dir).empty());
}

// A deep picture whose reference orbit finds no memory (ten million steps
// in a child with 200 MB of address space beyond what it has mapped) ends
// with that result, not as a file that could not be written, and leaves
// nothing of the file.
TEST(ExportFile, AReferenceWithoutMemoryIsToldAndLeavesNoFile)
{
    if (SANITIZED)
        GTEST_SKIP() << "no address-space limit under the sanitizers";
    constexpr LONG limit = 10000000;
    // A point of the main cardioid: its orbit never escapes.
    auto place = std::make_shared<DeepRegion>();
    ASSERT_TRUE(SetDeepRegion(place.get(), "-0.1", "0.1", FloatExp{1.0, -70}, 40, 30));
    for (const char* ext : {"bmp", "png"}) {
        SCOPED_TRACE(ext);
        TempDir dir;
        const pid_t pid = fork();
        if (pid == 0) {
            const rlim_t bytes = MappedBytes() + (rlim_t{200} << 20);
            const struct rlimit space{bytes, bytes};
            setrlimit(RLIMIT_AS, &space);
            ExportJob job;
            InitJob(&job, WholePicture{40, 30, {RegionOfPlace(*place), limit, 3, 9, 13, place}}, 1,
                    dir.File(std::string("export.") + ext));
            _exit(static_cast<int>(RunExport(&job)));
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), EXPORT_NO_MEMORY);
        EXPECT_TRUE(Files(dir).empty());
    }
}

TEST(ExportFile, SizesBeyondTheLimitsAreRefusedBeforeAnyFile)
{
    TempDir dir;
    const struct {
        int64_t cx, cy;
        int ss;
        const char* name;
    } cases[] = {
        {MAX_EXPORT_SIDE + 1, 10, 1, "a.png"},
        {10, 10, MAX_SUPERSAMPLE + 1, "b.png"},
        {10, 10, 0, "c.bmp"},
        {0, 10, 1, "d.bmp"},
    };
    for (const auto& c : cases) {
        WholePicture pic = View;
        pic.cx = c.cx;
        pic.cy = c.cy;
        ExportJob job;
        InitJob(&job, pic, c.ss, dir.File(c.name));
        EXPECT_EQ(RunExport(&job), EXPORT_TOO_LARGE) << c.name;
    }
    // All cases share the directory under different names, so one look at the end covers them and
    // a leftover file names its case.
    EXPECT_TRUE(Files(dir).empty());
}

}  // namespace
