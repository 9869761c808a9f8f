// Pictures computed a band at a time: tiles that put together give the
// picture a view's worker computes, byte for byte; frames of a zoom; the
// memory of a large render.
#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "imagefile/imagefile.h"
#include "worker/bands.h"
#include "support/pictures.h"
#include "support/tempdir.h"

namespace {

// Runs the program through the shell from inside the test's directory, so relative output names
// land there. Messages are appended to stderr.txt, which therefore gathers those of earlier runs
// in the same directory too. A status that is not a normal exit becomes -1, a value no exit code
// can have.
int RunRender(const std::string& args, const TempDir& dir)
{
    const std::string cmd =
        "cd '" + dir.Path().string() + "' && '" ZENTOLO_RENDER_EXE "' " + args + " 2>>stderr.txt </dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The rows of a BMP file without their padding, top row first.
std::vector<uint8_t> BmpPixelsTopFirst(const std::string& bytes, int64_t cx, int64_t cy)
{
    // Rows in the file are padded to a multiple of four bytes, so the step from row to row is
    // longer than the pixels copied: at 37 columns, 111 bytes are taken out of each 112.
    const size_t cbRow = FileRowBytes(static_cast<LONG>(cx));
    std::vector<uint8_t> px;
    // A BMP stores its bottom row first, so counting down from cy - 1 puts the top row at the
    // front.
    for (int64_t r = cy - 1; r >= 0; --r) {
        const char* p = bytes.data() + BMP_HEADER_LEN + static_cast<size_t>(r) * cbRow;
        px.insert(px.end(), p, p + 3 * cx);
    }
    return px;
}

// One picture and the grid it is cut into, nx columns by ny rows.
struct GridCase {
    const char* name;
    int nx, ny;
    LONG cx, cy;
    const char* region;  // reLeft,reRight,imBottom,imTop
    LONG limit, mode;
};

// Sizes such as 53 by 31 under a 7 by 5 grid do not divide evenly, so the tiles cannot all be
// alike. The deep region is about 1e-13 wide, or 2.5e-15 a column at 40 columns; that is only some
// twenty steps of a double there, so a tile that rounded its coordinates differently could show.
const GridCase GridCases[] = {
    {"oneTile", 1, 1, 37, 29, "-2.2,0.75,-1.2,1.2", 100, 0},
    {"twoByThree", 2, 3, 64, 45, "-0.75,-0.73,0.1,0.115", 600, 3},
    {"sevenByFiveRagged", 7, 5, 53, 31, "-1.79,-1.74,-0.02,0.02", 400, 2},
    {"smoothThreeByTwo", 3, 2, 48, 36, "-0.75,-0.73,0.1,0.115", 600, 6},
    {"smoothRootTwoByTwo", 2, 2, 40, 30, "-2.2,0.75,-1.2,1.2", 300, 5},
    {"deepSevenByFive", 7, 5, 40, 24, "-0.7436438870372,-0.7436438870371,0.13182590420531,0.13182590420537", 3000, 2},
};

class TileGrid : public testing::TestWithParam<GridCase> {};

// The whole picture comes from zentolo-render's worker, as a view computes
// it; the tiles come from the band renderer.
TEST_P(TileGrid, TilesPutTogetherAreTheWholePicture)
{
    const GridCase& c = GetParam();
    TempDir dir;
    const std::string common = "--size=" + std::to_string(c.cx) + "x" + std::to_string(c.cy) + " --region=" +
                               c.region + " --limit=" + std::to_string(c.limit) + " --mode=" + std::to_string(c.mode);
    ASSERT_EQ(RunRender(common + " whole.bmp", dir), 0) << ReadFileBytes(dir.File("stderr.txt"));
    const std::vector<uint8_t> whole = BmpPixelsTopFirst(ReadFileBytes(dir.File("whole.bmp")), c.cx, c.cy);

    ImageReader reader;
    ASSERT_EQ(OpenImageFile(dir.File("whole.bmp").c_str(), &reader), LOAD_OK);
    CloseImageFile(&reader);
    const WholePicture pic{c.cx, c.cy, reader.params};
    std::vector<uint8_t> joined(whole.size(), 0x5A);
    int64_t covered = 0;
    for (int row = 0; row < c.ny; ++row)
        for (int col = 0; col < c.nx; ++col) {
            const PixelRect rect = TileRect(pic, col, row, c.nx, c.ny);
            ASSERT_GT(rect.cx, 0);
            ASSERT_GT(rect.cy, 0);
            covered += rect.cx * rect.cy;
            int64_t top = c.cy - rect.row0 - rect.cy;  // the tile's top row, from the top
            ASSERT_EQ(RenderBands(pic, rect, true, [&](const uint8_t* pbRow) {
                std::copy(pbRow, pbRow + 3 * rect.cx, joined.begin() + 3 * (top * c.cx + rect.col0));
                ++top;
                return true;
            }), BandsEnd::Done);
        }
    EXPECT_EQ(covered, int64_t{c.cx} * c.cy) << "the tiles cover the picture once";
    ASSERT_EQ(joined.size(), whole.size());
    size_t differ = 0;
    for (size_t i = 0; i < whole.size(); ++i)
        differ += joined[i] != whole[i];
    EXPECT_EQ(differ, 0u) << "bytes that differ";
}

// The case's name becomes part of the test's name, so each must be unique and made of characters
// googletest accepts.
INSTANTIATE_TEST_SUITE_P(Table, TileGrid, testing::ValuesIn(GridCases),
                         [](const testing::TestParamInfo<GridCase>& i) { return std::string(i.param.name); });

TEST(Bands, RowsComeBottomFirstOrTopFirst)
{
    const WholePicture pic{16, 9, {{-2, 1, 1, -1}, 50, 0, 32, 10}};
    std::vector<std::vector<uint8_t>> up, down;
    ASSERT_EQ(RenderBands(pic, {0, 0, 16, 9}, false, [&](const uint8_t* pb) {
        up.emplace_back(pb, pb + 48);
        return true;
    }), BandsEnd::Done);
    ASSERT_EQ(RenderBands(pic, {0, 0, 16, 9}, true, [&](const uint8_t* pb) {
        down.emplace_back(pb, pb + 48);
        return true;
    }), BandsEnd::Done);
    ASSERT_EQ(up.size(), 9u);
    ASSERT_EQ(down.size(), 9u);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(up[i], down[8 - i]) << i;
    int rows = 0;
    EXPECT_EQ(RenderBands(pic, {0, 0, 16, 9}, false, [&](const uint8_t*) { return ++rows < 3; }),
              BandsEnd::Stopped);
    EXPECT_EQ(rows, 3) << "a refused row stops the render";
}

TEST(ZoomFrames, GoFromTheStartToTheTargetByAConstantFactor)
{
    const Region from{-2.2, 0.75, 1.2, -1.2};
    const Region to{-0.7454, -0.7452, 0.1131, 0.1130};
    const int n = 25;
    const Region first = ZoomFrame(from, to, 0, n), last = ZoomFrame(from, to, n - 1, n);
    EXPECT_EQ(first.reLeft, from.reLeft);
    EXPECT_EQ(first.imTop, from.imTop);
    EXPECT_EQ(last.reLeft, to.reLeft);
    EXPECT_EQ(last.reRight, to.reRight);
    EXPECT_EQ(last.imBottom, to.imBottom);
    EXPECT_EQ(last.imTop, to.imTop);
    const double step = std::pow((to.reRight - to.reLeft) / (from.reRight - from.reLeft), 1.0 / (n - 1));
    for (int k = 1; k < n; ++k) {
        const Region a = ZoomFrame(from, to, k - 1, n), b = ZoomFrame(from, to, k, n);
        const double ratio = (b.reRight - b.reLeft) / (a.reRight - a.reLeft);
        EXPECT_NEAR(ratio, step, 1e-9) << "frame " << k;
        const double hratio = (b.imTop - b.imBottom) / (a.imTop - a.imBottom);
        EXPECT_NEAR(hratio, std::pow((to.imTop - to.imBottom) / (from.imTop - from.imBottom), 1.0 / (n - 1)), 1e-9);
        // The target stays in view of every frame.
        EXPECT_LE(b.reLeft, to.reLeft + 1e-12);
        EXPECT_GE(b.reRight, to.reRight - 1e-12);
    }
}

// The memory a process reached, in KiB.
long PeakKiB(const std::string& args, const TempDir& dir)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // The address checker keeps freed blocks in a quarantine (up to
        // 256 MB), which the peak would count as held: the program's own
        // peak is the one without it.
        const char* pszAsan = std::getenv("ASAN_OPTIONS");
        const std::string asan = std::string(pszAsan ? pszAsan : "") + (pszAsan && *pszAsan ? ":" : "") +
                                 "quarantine_size_mb=0";
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
        const std::string cmd = "cd '" + dir.Path().string() + "' && exec '" ZENTOLO_RENDER_EXE "' " + args +
                                " 2>>stderr.txt </dev/null";
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return ru.ru_maxrss;
}

// A wide render keeps only a band of its rows: far less than its picture.
TEST(Bands, AWideRenderKeepsAFewRowsInMemory)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread checker's shadow memory grows with every thread's rows";
#endif
    TempDir dir;
    // The small picture measures what the program needs anyway, so that subtracting it leaves the
    // cost of the wide one.
    const long base = PeakKiB("--size=64x64 --tile=0,0 --tiles=1,1 small.bmp", dir);
    const long wide = PeakKiB("--size=40000x500 --limit=50 --threads=4 wide.bmp", dir);
    ASSERT_GT(base, 0) << ReadFileBytes(dir.File("stderr.txt"));
    ASSERT_GT(wide, 0) << ReadFileBytes(dir.File("stderr.txt"));
    // 40000 * 500 * 3 bytes are 58593 KiB, so the growth must stay below 29296 KiB.
    const long picture = 40000L * 500 * 3 / 1024;
    EXPECT_LT(wide - base, picture / 2) << "peak " << wide << " KiB against " << base << " KiB for a small picture";
    // The file is the program's own, whole.
    ImageReader reader;
    ASSERT_EQ(OpenImageFile(dir.File("wide.bmp").c_str(), &reader), LOAD_OK);
    EXPECT_EQ(reader.cx, 40000);
    EXPECT_EQ(reader.cy, 500);
    CloseImageFile(&reader);
}

// A deep picture too keeps only a band of its rows, in either format.
TEST(Bands, AWideDeepRenderKeepsAFewRowsInMemory)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread checker's shadow memory grows with every thread's rows";
#endif
    TempDir dir;
    const std::string deep = "--centre=-0.10109636384562,0.95628651080914 --width=1e-13 --limit=300 --threads=4";
    const long base = PeakKiB("--size=64x64 " + deep + " small.bmp", dir);
    ASSERT_GT(base, 0) << ReadFileBytes(dir.File("stderr.txt"));
    // Each measured before any picture is read here: a child's peak
    // counts the pages it shared with this process before its exec.
    for (const char* name : {"wide.bmp", "wide.png"}) {
        SCOPED_TRACE(name);
        const long wide = PeakKiB("--size=12000x700 " + deep + " " + name, dir);
        ASSERT_GT(wide, 0) << ReadFileBytes(dir.File("stderr.txt"));
        const long picture = 12000L * 700 * 3 / 1024;
        EXPECT_LT(wide - base, picture / 2) << "peak " << wide << " KiB against " << base << " KiB for a small picture";
    }
    for (const char* name : {"wide.bmp", "wide.png"})
        EXPECT_EQ(ReadPicturePixels(dir.File(name)).cy, 700) << name;
}

// Where both fit, the band renderer's file equals the worker's, byte for
// byte and attribute included.
TEST(Bands, TheStreamedFileIsTheWorkersFile)
{
    TempDir dir;
    const std::string common = "--size=301x77 --region=-1.5,0.5,-0.8,0.9 --limit=250 --mode=2 --seed=77 --change=13";
    ASSERT_EQ(RunRender(common + " worker.bmp", dir), 0);
    // A grid of one tile covers the whole picture but sends it through the band renderer.
    ASSERT_EQ(RunRender(common + " --tile=0,0 --tiles=1,1 bands.bmp", dir), 0) << ReadFileBytes(dir.File("stderr.txt"));
    EXPECT_EQ(ReadFileBytes(dir.File("bands.bmp")), ReadFileBytes(dir.File("worker.bmp")));
    std::string a, b;
    // The attribute is kept apart from the file's contents, so the comparison of bytes above says
    // nothing about it.
    ASSERT_TRUE(GetAttribute(dir.File("worker.bmp"), PARAMS_EA_NAME, &a));
    ASSERT_TRUE(GetAttribute(dir.File("bands.bmp"), PARAMS_EA_NAME, &b));
    EXPECT_EQ(a, b);
    EXPECT_NE(ReadFileBytes(dir.File("bands.bmp.tile")).find("tile=0,0 tiles=1,1"), std::string::npos);
}

TEST(Bands, ABmpBeyondFourGibIsRefusedBeforeAnyWork)
{
    TempDir dir;
    // The pixels alone take 40000 * 40000 * 3 = 4,800,000,000 bytes, past the 4,294,967,296 of 4
    // GiB. The exit code is that of a bad argument, and no file may be left behind.
    EXPECT_EQ(RunRender("--size=40000x40000 big.bmp", dir), 2);
    EXPECT_NE(ReadFileBytes(dir.File("stderr.txt")).find("a BMP file holds at most 4 GiB"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("big.bmp")));
}

// ss is the number of samples along each side of a pixel, so a pixel averages ss * ss of them; cx
// and cy are the size of the finished picture.
struct SupersampleCase {
    int ss;
    const char* ext;
    LONG cx, cy;
    const char* picture;  // the other options
};

const SupersampleCase SupersampleCases[] = {
    {1, "bmp", 23, 17, "--region=-2.2,0.75,-1.2,1.2 --mode=3"},
    {2, "bmp", 31, 19, "--region=-0.75,-0.73,0.1,0.115 --limit=600 --mode=2 --seed=5"},
    {3, "png", 20, 13, "--region=-1.79,-1.74,-0.02,0.02 --limit=400 --mode=1"},
    {4, "png", 13, 9, "--region=-0.75,-0.73,0.1,0.115 --limit=600 --mode=3 --change=17"},
};

class Supersample : public testing::TestWithParam<SupersampleCase> {};

// Each pixel is the average of its N x N samples of the picture that a view
// computes at N times the size.
TEST_P(Supersample, EachPixelIsTheBoxFilterOfTheLargerPicture)
{
    const SupersampleCase& c = GetParam();
    TempDir dir;
    // For ss = 2 and a picture of 31x19 this is 62x38, over the same region, so each block of 2 by
    // 2 pixels matches one pixel of the output.
    const std::string big = std::to_string(c.ss * c.cx) + "x" + std::to_string(c.ss * c.cy);
    ASSERT_EQ(RunRender(std::string(c.picture) + " --size=" + big + " big.bmp", dir), 0);
    const std::string out = std::string("out.") + c.ext;
    ASSERT_EQ(RunRender(std::string(c.picture) + " --size=" + std::to_string(c.cx) + "x" + std::to_string(c.cy) +
                            " --supersample=" + std::to_string(c.ss) + " " + out,
                        dir),
              0)
        << ReadFileBytes(dir.File("stderr.txt"));
    const Pixels expected = BoxFilter(ReadPicturePixels(dir.File("big.bmp")), c.ss);
    const Pixels got = ReadPicturePixels(dir.File(out));
    ASSERT_EQ(got.cx, c.cx);
    ASSERT_EQ(got.cy, c.cy);
    // Compared inside EXPECT_TRUE so that a failure does not print both pictures.
    EXPECT_TRUE(got.bgr == expected.bgr);
    // The file keeps the parameters of the picture, whatever its samples.
    if (std::string(c.ext) == "bmp") {
        ImageReader reader;
        ASSERT_EQ(OpenImageFile(dir.File(out).c_str(), &reader), LOAD_OK);
        // The size recorded is that of the output, 31 in the second case, not the 62 columns of
        // samples.
        EXPECT_EQ(reader.cx, c.cx);
        CloseImageFile(&reader);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Supersample, testing::ValuesIn(SupersampleCases),
                         [](const testing::TestParamInfo<SupersampleCase>& i) {
                             std::string name = i.param.ext;
                             return name + std::to_string(i.param.ss);
                         });

}  // namespace
