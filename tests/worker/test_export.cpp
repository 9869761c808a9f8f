// Exports: the picture of a region at any size and sampling, written whole
// or not at all, never over a file that was not given up.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "imagefile/imagefile.h"
#include "support/addressspace.h"
#include "support/oddfiles.h"
#include "support/pictures.h"
#include "support/tempdir.h"
#include "engine/rowteam.h"
#include "worker/export.h"

namespace {

int RunRender(const std::string& args, const TempDir& dir)
{
    const std::string cmd =
        "cd '" + dir.Path().string() + "' && '" ZENTOLO_RENDER_EXE "' " + args + " 2>>stderr.txt </dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A 40 x 30 view of a part with detail, and zentolo-render's options for it
// at a size.
const WholePicture View{40, 30, {{-0.75, -0.73, 0.115, 0.1}, 600, 3, 9, 13}};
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

TEST(ExportFile, ACancelledExportLeavesNoFile)
{
    for (const char* ext : {"bmp", "png"}) {
        TempDir dir;
        ExportJob job;
        InitJob(&job, View, 2, dir.File(std::string("export.") + ext));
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
    EXPECT_TRUE(Files(dir).empty());
}

}  // namespace
