// zentolo-render as a user runs it: the file it writes, byte for byte and
// attribute included, its refusals and its exit codes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "imagefile/craft.h"
#include "imagefile/imagefile.h"
#include "support/extremes.h"
#include "support/pictures.h"
#include "support/tempdir.h"
#include "engine/iterate.h"
#include "worker/palette.h"
#include "engine/rowteam.h"
#include "worker/workerstate.h"

namespace {

struct RunResult {
    int exitCode;
    std::string err;
};

RunResult RenderProgram(const std::string& args, const TempDir& dir)
{
    const std::string errFile = dir.File("stderr.txt");
    const std::string cmd = "cd '" + dir.Path().string() + "' && '" ZENTOLO_RENDER_EXE "' " + args + " 2>'" +
                            errFile + "' </dev/null";
    const int status = std::system(cmd.c_str());
    return RunResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes(errFile)};
}

// The picture of a region as the calculation defines it, pixel by pixel.
std::string ExpectedRows(LONG cx, LONG cy, const SavedParams& p)
{
    WorkerState ws{};
    ws.maxIter = p.maxIter;
    ws.colorMode = p.colorMode;
    ws.colorChange = p.colorChange;
    MakePalette(p.seed, ws.palette);
    std::string rows;
    const double dx = (p.reRight - p.reLeft) / cx;
    for (LONG row = 0; row < cy; ++row) {
        std::string line(FileRowBytes(cx), '\0');
        const double y = ((p.imTop - p.imBottom) * row) / cy + p.imBottom;
        double x = p.reLeft;
        for (LONG col = 0; col < cx; ++col, x += dx) {
            BYTE* px = reinterpret_cast<BYTE*>(&line[3 * col]);
            double r2 = 0;
            const int32_t n = IteratePointSmooth(x, y, p.maxIter, &r2);
            if (n != POINT_INSIDE)
                ColourPoint(ws, n, r2, px);
        }
        rows += line;
    }
    return rows;
}

// In banded colours and in smooth ones (mode 2 and 6).
TEST(RenderProgram, WritesThePictureWithItsHeaderAndAttribute)
{
    for (LONG mode : {2, 6}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        RunResult r = RenderProgram("--size=61x47 --region=-1.5,0.5,-0.8,0.9 --limit=250 --mode=" +
                                        std::to_string(mode) + " --seed=77 --change=13 a.bmp",
                                    dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string bytes = ReadFileBytes(dir.File("a.bmp"));
        ASSERT_EQ(bytes.size(), 54u + 47u * FileRowBytes(61) + BMP_TRAILER_LEN);
        BYTE header[BMP_HEADER_LEN];
        BuildBmpHeader(61, 47, header);
        EXPECT_EQ(bytes.substr(0, 54), std::string(reinterpret_cast<char*>(header), 54));
        const SavedParams p{-1.5, 0.5, 0.9, -0.8, 250, mode, 77, 13};
        EXPECT_EQ(bytes.substr(54), ExpectedRows(61, 47, p) + TrailerBytes(p))
            << "the rows as the calculation defines them";
        std::string value;
        ASSERT_TRUE(GetAttribute(dir.File("a.bmp"), PARAMS_EA_NAME, &value));
        BYTE expected[PARAMS_VALUE_LEN];
        PackSavedParams(p, expected);
        EXPECT_EQ(value, std::string(reinterpret_cast<char*>(expected), PARAMS_VALUE_LEN));
    }
}

TEST(RenderProgram, DefaultsGiveTheDefaultPicture)
{
    TempDir dir;
    ASSERT_EQ(RenderProgram("d.bmp", dir).exitCode, 0);
    ImageReader reader;
    ASSERT_EQ(OpenImageFile(dir.File("d.bmp").c_str(), &reader), LOAD_OK);
    EXPECT_EQ(reader.cx, 320);
    EXPECT_EQ(reader.cy, 240);
    EXPECT_EQ(reader.params.reLeft, -2.2);
    EXPECT_EQ(reader.params.imTop, 1.2);
    EXPECT_EQ(reader.params.maxIter, 100);
    EXPECT_EQ(reader.params.seed, 32);
    CloseImageFile(&reader);
}

TEST(RenderProgram, NeverReplacesAFileUnlessForced)
{
    TempDir dir;
    WriteFileBytes(dir.File("keep.bmp"), "old picture");
    RunResult r = RenderProgram("--size=8x8 keep.bmp", dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("keep.bmp"), std::string::npos);
    EXPECT_NE(r.err.find("File exists"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(dir.File("keep.bmp")), "old picture");

    r = RenderProgram("--size=8x8 --force keep.bmp", dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(dir.File("keep.bmp")).size(), 54u + 8u * 24u + BMP_TRAILER_LEN);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2)
        << "no temporary file is left (keep.bmp and stderr.txt only)";
}

// Timing prints the figures of the picture and writes no file unless one
// is named; the useful iterations are those of the reference.
TEST(RenderProgram, BenchPrintsTheFiguresOfThePicture)
{
    TempDir dir;
    RunResult r = RenderProgram("--bench=3 --threads=2 --size=40x30 --limit=50 >out.txt", dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string out = ReadFileBytes(dir.File("out.txt"));
    EXPECT_NE(out.find("40x30, limit 50, 2 threads, 3 runs"), std::string::npos) << out;
    EXPECT_NE(out.find("pictures/s"), std::string::npos) << out;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << "out.txt and stderr.txt only";

    int64_t iterations = 0;
    for (int row = 0; row < 30; ++row) {
        const double y = ((1.2 - -1.2) * row) / 30 + -1.2;
        double x = -2.2;
        for (int col = 0; col < 40; ++col, x += (0.75 - -2.2) / 40) {
            const int32_t n = IteratePoint(x, y, 50);
            iterations += n > 0 ? n : 0;
        }
    }
    EXPECT_EQ(PictureIterations(-2.2, 0.75, -1.2, 1.2, 40, 30, 50), iterations);
}

// The command line takes every limit from 1 to INT32_MAX and every seed;
// the other extremes are refused as they stand.
TEST(RenderProgram, ExtremeSettingsGiveThePictureOrARefusal)
{
    for (const ExtremeSettings& e : EXTREME_SETTINGS) {
        SCOPED_TRACE(e.name);
        TempDir dir;
        char args[512];
        std::snprintf(args, sizeof args, "--size=24x16 --region=%.17g,%.17g,%.17g,%.17g --limit=%d --mode=%d "
                      "--seed=%d --change=%d e.bmp", EXTREME_RE_LEFT, EXTREME_RE_RIGHT, EXTREME_IM_BOTTOM,
                      EXTREME_IM_TOP, e.maxIter, e.colorMode, e.seed, e.colorChange);
        const RunResult r = RenderProgram(args, dir);
        const bool fAccepted = e.maxIter >= 1 && e.colorMode >= 0 && e.colorMode <= 7 && e.colorChange >= 1 &&
                               e.colorChange <= 20;
        if (!fAccepted) {
            EXPECT_EQ(r.exitCode, 2) << r.err;
            EXPECT_FALSE(std::filesystem::exists(dir.File("e.bmp")));
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err;
        SavedParams p{EXTREME_RE_LEFT, EXTREME_RE_RIGHT, EXTREME_IM_TOP, EXTREME_IM_BOTTOM,
                      e.maxIter, e.colorMode, e.seed, e.colorChange};
        std::string value;
        ASSERT_TRUE(GetAttribute(dir.File("e.bmp"), PARAMS_EA_NAME, &value));
        BYTE expected[PARAMS_VALUE_LEN];
        PackSavedParams(p, expected);
        EXPECT_EQ(value, std::string(reinterpret_cast<char*>(expected), PARAMS_VALUE_LEN));
        const std::string trailer = TrailerBytes(p);  // the limit as stored
        p.maxIter = ReferenceLimit(p.maxIter);
        EXPECT_EQ(ReadFileBytes(dir.File("e.bmp")).substr(54), ExpectedRows(24, 16, p) + trailer);
    }
    for (const ExtremeSize& size : EXTREME_SIZES) {
        TempDir dir;
        const std::string args = "--size=" + std::to_string(size.cx) + "x" + std::to_string(size.cy) +
                                 " --region=-1.7552,-1.7544,-0.0004,0.06 --limit=1000 s.bmp";
        ASSERT_EQ(RenderProgram(args, dir).exitCode, 0) << args;
        const SavedParams p{-1.7552, -1.7544, 0.06, -0.0004, 1000, 0, 32, 10};
        EXPECT_EQ(ReadFileBytes(dir.File("s.bmp")).substr(54), ExpectedRows(size.cx, size.cy, p) + TrailerBytes(p)) << args;
    }
}

TEST(RenderProgram, BadArgumentsExitWithTwoAndUnwritableFilesWithOne)
{
    TempDir dir;
    RunResult r = RenderProgram("--limit=-3 x.bmp", dir);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--limit=-3"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.bmp")));

    r = RenderProgram("--size=8x8 no/such/dir.bmp", dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
}

}  // namespace

#include "engine/deeppicture.h"

namespace {

// A centre and a width at a shallow place give the picture of the region
// they round to, byte for byte; at a deep one the picture that the deep
// path's counts give pixel by pixel, its record the rounded region; and
// what the deep path does not make yet is refused.
TEST(RenderProgram, CentreAndWidthShallowAsTheRegionDeepThroughTheDeepPath)
{
    TempDir dir;
    RunResult r = RenderProgram("--size=64x48 --centre=-0.5,0 --width=3 --limit=300 --mode=6 c.bmp", dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RenderProgram("--size=64x48 --region=-2,1,-1.125,1.125 --limit=300 --mode=6 r.bmp", dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(dir.File("c.bmp")), ReadFileBytes(dir.File("r.bmp")));

    const char* re = "-1.479815776132473260722984525978778546922407257740453696898785101398649";
    const char* im = "-0.000639111932613617271521396322556715729573039189439847360473949364712";
    const int32_t cx = 48, cy = 32, limit = 2000;
    for (const LONG mode : {2, 6}) {
        SCOPED_TRACE(mode);
        r = RenderProgram("--size=48x32 --centre=" + std::string(re) + "," + im + " --width=0x30p-66 --limit=2000" +
                              " --mode=" + std::to_string(mode) + " --seed=5 --force d.bmp",
                          dir);
        ASSERT_NE(r.exitCode, 0) << "the width is a decimal";
        r = RenderProgram("--size=48x32 --centre=" + std::string(re) + "," + im + " --width=6.5052130349130266e-19" +
                              " --limit=2000 --mode=" + std::to_string(mode) + " --seed=5 --force d.bmp",
                          dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        DeepRegion region;
        ASSERT_TRUE(SetDeepRegion(&region, re, im, FloatExp{1.0, -66}, cx, cy));  // 48 * 2^-66 = 6.505...e-19
        DeepPicture picture;
        ASSERT_TRUE(MakeDeepPicture(region, limit, true, nullptr, nullptr, nullptr, &picture));
        WorkerState ws{};
        ws.maxIter = limit;
        ws.colorMode = mode;
        ws.colorChange = 10;
        MakePalette(5, ws.palette);
        std::string rows;
        for (int32_t row = 0; row < cy; ++row) {
            std::string line(FileRowBytes(cx), '\0');
            for (int32_t col = 0; col < cx; ++col) {
                double r2 = 0;
                const int32_t n = DeepPictureCount(picture, col, row, &r2);
                if (n != POINT_INSIDE)
                    ColourPoint(ws, n, r2, reinterpret_cast<BYTE*>(&line[3 * col]));
            }
            rows += line;
        }
        const std::string bytes = ReadFileBytes(dir.File("d.bmp"));
        ASSERT_EQ(bytes.size(), 54u + cy * FileRowBytes(cx) + BMP_TRAILER_LEN);
        EXPECT_EQ(bytes.substr(54, rows.size()), rows) << "the rows as the deep path computes them";
        ImageReader reader;
        ASSERT_EQ(OpenImageFile(dir.File("d.bmp").c_str(), &reader), LOAD_OK);
        EXPECT_EQ(reader.params.reLeft, DeepPointDouble(region.re.get(), FloatExp{-1.5, -62}));
        EXPECT_EQ(reader.params.imTop, DeepPointDouble(region.im.get(), FloatExp{1.0, -62}));
        EXPECT_EQ(reader.params.maxIter, limit);
        CloseImageFile(&reader);
    }
    const std::string deep = "--centre=" + std::string(re) + "," + im + " --width=6.5052130349130266e-19 --limit=2000";
    r = RenderProgram("--size=48x32 " + deep + " --tile=0,0 --tiles=2,2 t.bmp", dir);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("a tile is a PNG"), std::string::npos) << r.err;
    r = RenderProgram("--size=48x32 " + deep + " --zoom-to=0,1,0,1 --frames=4 --frame=1 f.png", dir);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--frames"), std::string::npos) << r.err;
}

// At depth a tile holds the whole picture's pixels at its place, and a
// supersampled picture is the box filter of the one at that many times
// the size.
TEST(RenderProgram, DeepTilesAndSupersamplingAreTheWholePicturesPixels)
{
    TempDir dir;
    const std::string deep =
        "--centre=-1.479815776132473260722984525978778546922407257740453696898785101398649,"
        "-0.000639111932613617271521396322556715729573039189439847360473949364712 --width=6.5052130349130266e-19 "
        "--limit=2000 --mode=6";
    ASSERT_EQ(RenderProgram("--size=48x32 " + deep + " whole.png", dir).exitCode, 0);
    const Pixels whole = ReadPicturePixels(dir.File("whole.png"));
    ASSERT_EQ(whole.cx, 48);
    for (const auto& [col, row] : {std::pair{0, 0}, std::pair{2, 1}, std::pair{1, 2}}) {
        const std::string place = std::to_string(col) + "," + std::to_string(row);
        const std::string name = std::to_string(col * 10 + row) + "-tile.png";
        const RunResult r = RenderProgram("--size=48x32 " + deep + " --tile=" + place + " --tiles=3,3 " + name, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Pixels tile = ReadPicturePixels(dir.File(name));
        ASSERT_EQ(tile.cx, col == 2 ? 48 - 2 * 16 : 16);
        ASSERT_EQ(tile.cy, row == 2 ? 32 - 2 * 11 : 11);
        for (int64_t y = 0; y < tile.cy; ++y)
            for (int64_t x = 0; x < tile.cx; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(tile.bgr[static_cast<size_t>(3 * (y * tile.cx + x) + k)],
                              whole.bgr[static_cast<size_t>(3 * ((row * 11 + y) * 48 + col * 16 + x) + k)])
                        << name << " at " << x << "," << y;
    }
    ASSERT_EQ(RenderProgram("--size=96x64 " + deep + " big.bmp", dir).exitCode, 0);
    ASSERT_EQ(RenderProgram("--size=48x32 " + deep + " --supersample=2 ss.png", dir).exitCode, 0);
    const Pixels ss = ReadPicturePixels(dir.File("ss.png"));
    const Pixels filtered = BoxFilter(ReadPicturePixels(dir.File("big.bmp")), 2);
    EXPECT_EQ(ss.cx, 48);
    EXPECT_EQ(ss.bgr, filtered.bgr);
}

TEST(RenderProgram, DeepWidthsBeyondReachAreRefused)
{
    TempDir dir;
    const RunResult r = RenderProgram("--size=48x32 --centre=0,0 --width=1e-400000000000 x.bmp", dir);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--width"), std::string::npos) << r.err;
}

}  // namespace
