// zentolo-render as a user runs it: the file it writes, byte for byte and
// attribute included, its refusals and its exit codes.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "imagefile/craft.h"
#include "imagefile/imagefile.h"
#include "imagefile/publish.h"
#include "support/addressspace.h"
#include "support/extremes.h"
#include "support/oddfiles.h"
#include "support/pictures.h"
#include "support/tempdir.h"
#include "engine/deeplocation.h"
#include "engine/iterate.h"
#include "worker/palette.h"
#include "engine/rowteam.h"
#include "worker/workerstate.h"

namespace {

// exitCode is -1 when the command did not exit normally; err is what this one run wrote to its
// error output.
struct RunResult {
    int exitCode;
    std::string err;
};

// limits: shell commands that set the program's limits first ("ulimit ...;").
RunResult RenderProgram(const std::string& args, const TempDir& dir, const std::string& limits = "")
{
    const std::string errFile = dir.File("stderr.txt");
    const std::string cmd = "cd '" + dir.Path().string() + "' && " + limits + "'" ZENTOLO_RENDER_EXE "' " + args + " 2>'" +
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
    const double dx = (p.region.reRight - p.region.reLeft) / cx;
    for (LONG row = 0; row < cy; ++row) {
        std::string line(FileRowBytes(cx), '\0');
        const double y = ((p.region.imTop - p.region.imBottom) * row) / cy + p.region.imBottom;
        double x = p.region.reLeft;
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
        // 61 pixels take 183 bytes, padded to 184, so the rows fill 47 * 184 = 8648 bytes between
        // the 54 of the header and the trailer.
        ASSERT_EQ(bytes.size(), 54u + 47u * FileRowBytes(61) + BMP_TRAILER_LEN);
        BYTE header[BMP_HEADER_LEN];
        BuildBmpHeader(61, 47, header);
        EXPECT_EQ(bytes.substr(0, 54), std::string(reinterpret_cast<char*>(header), 54));
        // SavedParams takes the top, 0.9, before the bottom, -0.8, the reverse of the order in
        // --region.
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
    EXPECT_EQ(reader.params.region.reLeft, -2.2);
    EXPECT_EQ(reader.params.region.imTop, 1.2);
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
    // A refusal must leave the old contents as they were, not merely report an error.
    EXPECT_EQ(ReadFileBytes(dir.File("keep.bmp")), "old picture");

    r = RenderProgram("--size=8x8 --force keep.bmp", dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Eight pixels take 24 bytes, already a multiple of four, so these rows have no padding.
    EXPECT_EQ(ReadFileBytes(dir.File("keep.bmp")).size(), 54u + 8u * 24u + BMP_TRAILER_LEN);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2)
        << "no temporary file is left (keep.bmp and stderr.txt only)";
}

// Timing prints the figures of the picture and writes no file unless one
// is named; the useful iterations are those of the reference.
TEST(RenderProgram, BenchPrintsTheFiguresOfThePicture)
{
    TempDir dir;
    // The redirection at the end of the arguments catches the figures printed to standard output
    // in out.txt.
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
        // The step is added column by column, as in ExpectedRows, so the points are the same to
        // the last bit.
        for (int col = 0; col < 40; ++col, x += (0.75 - -2.2) / 40) {
            const int32_t n = IteratePoint(x, y, 50);
            // A result that is not positive, as for a point that never escapes, adds nothing to
            // the total.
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
        // 17 significant digits are enough for a double to survive being printed and read back, so
        // the program works on exactly the constants used below.
        std::snprintf(args, sizeof args, "--size=24x16 --region=%.17g,%.17g,%.17g,%.17g --limit=%d --mode=%d "
                      "--seed=%d --change=%d e.bmp", EXTREME_RE_LEFT, EXTREME_RE_RIGHT, EXTREME_IM_BOTTOM,
                      EXTREME_IM_TOP, e.maxIter, e.colorMode, e.seed, e.colorChange);
        const RunResult r = RenderProgram(args, dir);
        // These are the ranges the command line accepts. Mode 8 | 2 = 10 is refused while 4 | 2 =
        // 6 passes, and the seed has no condition because each 32-bit value is allowed.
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
        // The trailer and the attribute must be built before the limit is lowered on the next
        // line, since the file records the limit asked for. Only the reference rows use the
        // lowered one: INT32_MAX becomes 100000, which gives the same picture in far less time.
        const std::string trailer = TrailerBytes(p);  // the limit as stored
        p.maxIter = ReferenceLimit(p.maxIter);
        EXPECT_EQ(ReadFileBytes(dir.File("e.bmp")).substr(54), ExpectedRows(24, 16, p) + trailer);
    }
    for (const ExtremeSize& size : EXTREME_SIZES) {
        TempDir dir;
        const std::string args = "--size=" + std::to_string(size.cx) + "x" + std::to_string(size.cy) +
                                 " --region=-1.7552,-1.7544,-0.0004,0.06 --limit=1000 s.bmp";
        ASSERT_EQ(RenderProgram(args, dir).exitCode, 0) << args;
        // The command leaves out mode, seed and colour change, so the expected parameters end with
        // the defaults 0, 32 and 10. The one-column picture has 3 bytes of pixels and 1 of padding
        // in each of its 65535 rows.
        const SavedParams p{-1.7552, -1.7544, 0.06, -0.0004, 1000, 0, 32, 10};
        EXPECT_EQ(ReadFileBytes(dir.File("s.bmp")).substr(54), ExpectedRows(size.cx, size.cy, p) + TrailerBytes(p)) << args;
    }
}

TEST(RenderProgram, BadArgumentsExitWithTwoAndUnwritableFilesWithOne)
{
    TempDir dir;
    // The two exit codes tell the causes apart: 2 for an argument refused before a file is made, 1
    // for a valid command whose file the system will not create.
    RunResult r = RenderProgram("--limit=-3 x.bmp", dir);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--limit=-3"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.bmp")));

    r = RenderProgram("--size=8x8 no/such/dir.bmp", dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
}

// --force replaces a regular file only: whatever else has the name is
// refused before any work, in one line that says what it is, and stays as
// it was; nothing else is left in the directory.
TEST(RenderProgram, ForceRefusesWhatIsNotARegularFile)
{
    for (const OddFile kind : ODD_FILES)
    for (const char* target : {"x.bmp", "x.png"}) {
        SCOPED_TRACE(std::string(OddFileName(kind)) + " " + target);
        TempDir dir;
        const std::string linked = dir.File("linked.bmp");
        WriteFileBytes(linked, "linked");
        ASSERT_TRUE(MakeOddFile(kind, dir.File(target), linked));
        const RunResult r = RenderProgram(std::string("--size=8x8 --force ") + target, dir);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        const std::string why = std::string(target) + ": " + ReplaceRefusalOfMode(kind == OddFile::Fifo     ? S_IFIFO
                                                                                   : kind == OddFile::Socket ? S_IFSOCK
                                                                                   : kind == OddFile::Directory
                                                                                       ? S_IFDIR
                                                                                       : S_IFLNK);
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(IsOddFile(kind, dir.File(target)));
        EXPECT_EQ(ReadFileBytes(linked), "linked");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3)
            << "the odd file, linked.bmp and stderr.txt only";
    }
}

// zentolo-render started in dir without waiting for it; its stderr goes
// to errFile. pfnLimits, when given, runs in the child before the program
// starts.
pid_t StartRender(const std::string& args, const TempDir& dir, const std::string& errFile,
                  void (*pfnLimits)() = nullptr)
{
    std::vector<std::string> words{ZENTOLO_RENDER_EXE};
    std::istringstream in(args);
    for (std::string word; in >> word;)
        words.push_back(word);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        const int fdErr = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fdErr < 0 || dup2(fdErr, STDERR_FILENO) < 0 || chdir(dir.Path().c_str()) != 0)
            _exit(127);
        if (pfnLimits)
            pfnLimits();
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

std::set<std::string> NamesIn(const TempDir& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.insert(entry.path().filename().string());
    return names;
}

// Waits until the render has made a file in dir beside those it found
// there; false when it ended first or took too long.
bool AwaitNewFile(pid_t pid, const TempDir& dir, const std::set<std::string>& before)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < tEnd) {
        for (const std::string& name : NamesIn(dir))
            if (!before.count(name))
                return true;
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Every output, streamed or not, stays hidden until it is whole: a signal
// halfway leaves nothing under the target's name (an old picture that
// --force was to replace stays). An ending signal takes the hidden file
// too; SIGKILL leaves it, hidden and refused by the reader, and the same
// command (cheaper, by its limit) then runs as if it were not there.
TEST(RenderProgram, AKilledRenderLeavesNoPictureAndBlocksNoNextRun)
{
    struct {
        const char* name;
        const char* args;
        const char* target;
        const char* side;  // a second output, or null
    } const cases[] = {
        {"bmpThroughTheWorkerOverAnOldOne", "--size=1200x900 --force", "k.bmp", nullptr},
        {"png", "--size=3000x2000", "k.png", nullptr},
        {"bmpOfMoreThan16Megapixels", "--size=4100x4100", "k.bmp", nullptr},
        {"bmpTileWithItsPlace", "--size=6000x6000 --tile=0,1 --tiles=2,2", "k.bmp", "k.bmp.tile"},
        {"pngFrame", "--size=2000x2000 --zoom-to=-0.743643892,-0.743643882,0.1318259005,0.131825908 --frames=10 --frame=3",
         "k.png", nullptr},
        {"supersampledBmp", "--size=1000x800 --supersample=3", "k.bmp", nullptr},
    };
    const char* const OLD = "old picture";
#if defined(__SANITIZE_THREAD__)
    // The thread checker takes the program's signals and runs its handlers
    // at moments of its own choosing, and now and then not at all (twice in
    // CI: a SIGINT the render never acted on); only SIGKILL, which no
    // handler sees, is the same there.
    const std::vector<int> signals{SIGKILL};
#else
    const std::vector<int> signals{SIGINT, SIGTERM, SIGHUP, SIGKILL};
#endif
    for (const auto& c : cases)
    for (const int sig : signals) {
        SCOPED_TRACE(std::string(c.name) + " " + strsignal(sig));
        TempDir dir, logs;
        const bool fForce = std::string(c.args).find("--force") != std::string::npos;
        if (fForce)
            WriteFileBytes(dir.File(c.target), OLD);
        const std::set<std::string> before = NamesIn(dir);
        // A region of the seahorse valley 1e-6 wide where every pixel takes
        // thousands of iterations: a second at least in the fastest build,
        // so that the signal always lands while the rows are being written
        // however long the test waits for a processor.
        const std::string common = std::string(c.args) + " --threads=2 --region=-0.743644387,-0.743643387,0.1318255292,"
                                                         "0.1318262792 ";
        const pid_t pid = StartRender(common + "--limit=200000 " + c.target, dir, logs.File("err.txt"));
        ASSERT_GT(pid, 0);
        const bool fRunning = AwaitNewFile(pid, dir, before);
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(fRunning) << "it ended before it could be stopped: " << ReadFileBytes(logs.File("err.txt"));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;

        if (fForce) {
            EXPECT_EQ(ReadFileBytes(dir.File(c.target)), OLD);
        } else {
            EXPECT_FALSE(std::filesystem::exists(dir.File(c.target)));
        }
        if (c.side) {
            EXPECT_FALSE(std::filesystem::exists(dir.File(c.side)));
        }
        for (const std::string& name : NamesIn(dir)) {
            if (before.count(name))
                continue;
            EXPECT_TRUE(sig == SIGKILL && name.rfind(".zentolo-", 0) == 0) << "left behind: " << name;
            ImageReader reader;
            EXPECT_NE(OpenImageFile(dir.File(name).c_str(), &reader), LOAD_OK) << name << " would load as a picture";
        }
        if (sig != SIGKILL)
            continue;
        const RunResult r = RenderProgram(common + "--limit=1 " + c.target, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ImageReader reader;
        ASSERT_EQ(OpenImageFile(dir.File(c.target).c_str(), &reader), LOAD_OK);
        EXPECT_EQ(reader.params.maxIter, 1);
        CloseImageFile(&reader);
        if (c.side) {
            EXPECT_NE(ReadFileBytes(dir.File(c.side)).find("maxIter=1 "), std::string::npos);
        }
    }
}

// Threads the system refuses end the render with a message and exit status
// 1, through the team (whose runtime says so itself) or a band's threads;
// the hidden file the picture was going to is gone.
TEST(RenderProgram, ThreadsThatCannotStartEndItWithAMessageAndNoFile)
{
    if (SANITIZED)
        GTEST_SKIP() << "no address-space limit under the sanitizers";
    for (const char* args : {"--size=320x240 t.bmp", "--size=320x240 --supersample=2 t.bmp", "--size=3000x3000 t.png"}) {
        SCOPED_TRACE(args);
        TempDir dir, logs;
        const pid_t pid =
            StartRender(std::string("--threads=1024 ") + args, dir, logs.File("err.txt"), LimitTheAddressSpace);
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::string err = ReadFileBytes(logs.File("err.txt"));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << " " << err;
        EXPECT_NE(err.find("hread"), std::string::npos) << err;
        EXPECT_TRUE(NamesIn(dir).empty()) << *NamesIn(dir).begin();
    }
}

// A BMP tile's side file follows the picture's rules: an existing one is
// kept unless --force is given, and then replaced only when it is a
// regular file; either refusal comes before any work, with no picture.
TEST(RenderProgram, ATilesSideFileIsReplacedOnlyAsThePictureIs)
{
    const std::string tile = "--size=40x30 --tile=1,0 --tiles=2,2 ";
    struct {
        bool fForce, fFifo;
        int exitCode;
    } const cases[] = {{false, false, 1}, {true, false, 0}, {true, true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fForce) + std::to_string(c.fFifo));
        TempDir dir;
        const std::string side = dir.File("t.bmp.tile");
        if (c.fFifo)
            ASSERT_EQ(mkfifo(side.c_str(), 0600), 0);
        else
            WriteFileBytes(side, "old place");
        const RunResult r = RenderProgram(tile + (c.fForce ? "--force " : "") + "t.bmp", dir);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(std::filesystem::exists(dir.File("t.bmp")), c.exitCode == 0);
        if (c.fFifo) {
            EXPECT_TRUE(IsOddFile(OddFile::Fifo, side));
        } else {
            EXPECT_EQ(ReadFileBytes(side).rfind("tile=1,0 tiles=2,2 ", 0) == 0, c.exitCode == 0)
                << ReadFileBytes(side);
        }
        for (const std::string& name : NamesIn(dir))
            EXPECT_NE(name[0], '.') << "left behind: " << name;
    }
}

// A file-size limit of 64 KB stands in for a full disk.
void LimitTheFileSize()
{
    const struct rlimit size{64 << 10, 64 << 10};
    setrlimit(RLIMIT_FSIZE, &size);
}

// A write that fails halfway, whatever the output, says why (exit status
// 1) and leaves nothing: no file under the target's name, no hidden one,
// no side file; an old picture that --force was to replace stays.
TEST(RenderProgram, AWriteThatFailsLeavesNoFile)
{
    // The deep ones: a PNG whose bands come from the top, each kept until
    // the next has started, and a BMP tile with its side file.
    const std::string deep = "--centre=-0.10109636384562,0.95628651080914 --width=1e-13 --limit=300 ";
    const std::string deepPng = "--size=2000x1500 " + deep + "--mode=6 w.png";
    const std::string deepTile = "--size=4000x3000 " + deep + "--tile=1,0 --tiles=2,2 w.bmp";
    for (const char* args : {"--size=400x300 w.bmp", "--size=400x300 --force w.bmp", "--size=2000x1500 --mode=6 w.png",
                             "--size=5000x4000 --tile=0,0 --tiles=2,2 w.bmp", "--size=300x200 --supersample=2 w.bmp",
                             deepPng.c_str(), deepTile.c_str()}) {
        SCOPED_TRACE(args);
        TempDir dir, logs;
        const bool fForce = std::string(args).find("--force") != std::string::npos;
        if (fForce)
            WriteFileBytes(dir.File("w.bmp"), "old picture");
        const pid_t pid = StartRender(args, dir, logs.File("err.txt"), LimitTheFileSize);
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::string err = ReadFileBytes(logs.File("err.txt"));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << " " << err;
        EXPECT_NE(err.find("File too large"), std::string::npos) << err;
        EXPECT_EQ(NamesIn(dir), fForce ? std::set<std::string>{"w.bmp"} : std::set<std::string>{});
        if (fForce) {
            EXPECT_EQ(ReadFileBytes(dir.File("w.bmp")), "old picture");
        }
    }
}

// A BMP wider or taller than a view can hold, but of at most 16
// megapixels, is written a band at a time like a larger one; only --bench,
// which times a view's own bitmap, refuses it (and says so).
TEST(RenderProgram, ABmpWiderThanAViewIsWrittenAndOnlyBenchRefusesIt)
{
    struct {
        LONG cx, cy;
    } const sizes[] = {
        {65536, 2},      // one more than a view's side
        {1048576, 1},    // the widest
        {65536, 256},    // 16 megapixels exactly
        {3, 70000},      // taller than a view
    };
    const SavedParams p{-2.2, 0.75, 1.2, -1.2, 100, 0, 32, 10};
    for (const auto& size : sizes) {
        TempDir dir;
        const std::string wh = std::to_string(size.cx) + "x" + std::to_string(size.cy);
        const RunResult r = RenderProgram("--size=" + wh + " w.bmp", dir);
        ASSERT_EQ(r.exitCode, 0) << wh << ": " << r.err;
        const std::string bytes = ReadFileBytes(dir.File("w.bmp"));
        ASSERT_EQ(bytes.size(), SavedBmpSize(size.cx, size.cy)) << wh;  // with its trailer
        int32_t cx = 0, cy = 0;
        std::memcpy(&cx, bytes.data() + 18, 4);
        std::memcpy(&cy, bytes.data() + 22, 4);
        EXPECT_EQ(cx, size.cx) << wh;
        EXPECT_EQ(cy, size.cy) << wh;
        if (int64_t{size.cx} * size.cy <= 1 << 20) {
            EXPECT_TRUE(bytes.substr(54) == ExpectedRows(size.cx, size.cy, p) + TrailerBytes(p)) << wh;
        }

        const RunResult bench = RenderProgram("--bench=1 --size=" + wh, dir);
        EXPECT_EQ(bench.exitCode, 2) << wh;
        EXPECT_NE(bench.err.find("--bench"), std::string::npos) << bench.err;
    }
}

// A write that fails names the system's reason, for the widest PNG as for
// any other (a file-size limit stands for a full disk), and leaves nothing.
TEST(RenderProgram, AFailedWriteOfAWidePngNamesItsCause)
{
    for (const char* pszSize : {"2000x200", "1048576x4"}) {
        TempDir dir;
        const RunResult r = RenderProgram(std::string("--size=") + pszSize + " w.png", dir, "ulimit -f 4; ");
        EXPECT_EQ(r.exitCode, 1) << pszSize << ": " << r.err;
        EXPECT_NE(r.err.find("w.png: File too large"), std::string::npos) << pszSize << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("w.png"))) << pszSize;
    }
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
        // The rows, the deep location's block (head, data, CRC) and the trailer.
        ASSERT_EQ(bytes.size(), 54u + cy * FileRowBytes(cx) + 12 + EncodeDeepLocation(region).size() + BMP_TRAILER_LEN);
        EXPECT_EQ(bytes.substr(54, rows.size()), rows) << "the rows as the deep path computes them";
        ImageReader reader;
        ASSERT_EQ(OpenImageFile(dir.File("d.bmp").c_str(), &reader), LOAD_OK);
        EXPECT_EQ(reader.params.region.reLeft, DeepPointDouble(region.re.get(), FloatExp{-1.5, -62}));
        EXPECT_EQ(reader.params.region.imTop, DeepPointDouble(region.im.get(), FloatExp{1.0, -62}));
        EXPECT_EQ(reader.params.maxIter, limit);
        CloseImageFile(&reader);
    }
    // A BMP tile and the frames of a zoom from the deep place are made:
    // the zoom's first frame is the place's picture itself.
    const std::string deep = "--centre=" + std::string(re) + "," + im + " --width=6.5052130349130266e-19 --limit=2000";
    r = RenderProgram("--size=48x32 " + deep + " --tile=0,0 --tiles=2,2 t.bmp", dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(ReadFileBytes(dir.File("t.bmp.tile")).find("tile=0,0 tiles=2,2"), std::string::npos);
    r = RenderProgram("--size=48x32 " + deep + " --mode=6 --seed=5 --zoom-to=0,1,0,1 --frames=4 --frame=0 f.bmp", dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(dir.File("f.bmp")), ReadFileBytes(dir.File("d.bmp")));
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
    for (const auto& [col, row, ext] : {std::tuple{0, 0, "png"}, std::tuple{2, 1, "bmp"}, std::tuple{1, 2, "png"}}) {
        const std::string place = std::to_string(col) + "," + std::to_string(row);
        const std::string name = std::to_string(col * 10 + row) + "-tile." + ext;
        const RunResult r = RenderProgram("--size=48x32 " + deep + " --tile=" + place + " --tiles=3,3 " + name, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        if (std::string(ext) == "bmp") {
            const std::string line = std::string("tile=").append(place).append(" tiles=3,3");
            EXPECT_NE(ReadFileBytes(dir.File(name + ".tile")).find(line), std::string::npos);
        }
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

// A deep picture of several bands: its rows are the same whichever order
// the bands come in (a BMP's from the bottom, a PNG's from the top), and a
// tile across a seam of either, computed in one band, is its crop.
TEST(RenderProgram, ADeepPictureOfManyBandsJoinsUpInEitherOrder)
{
    TempDir dir;
    // A place whose pixels escape within a low limit, in many colours.
    const std::string deep = "--size=2000x800 --centre=-0.10109636384562,0.95628651080914 --width=1e-13 --limit=300 "
                             "--mode=6 --threads=4";
    ASSERT_EQ(RenderProgram(deep + " whole.bmp", dir).exitCode, 0);
    ASSERT_EQ(RenderProgram(deep + " whole.png", dir).exitCode, 0);
    const Pixels bmp = ReadPicturePixels(dir.File("whole.bmp")), png = ReadPicturePixels(dir.File("whole.png"));
    ASSERT_EQ(bmp.cx, 2000);
    ASSERT_EQ(bmp.cy, 800);
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < bmp.bgr.size(); i += 3)
        colours.insert(uint32_t{bmp.bgr[i]} | uint32_t{bmp.bgr[i + 1]} << 8 | uint32_t{bmp.bgr[i + 2]} << 16);
    ASSERT_GT(colours.size(), 200u) << "a picture of many counts";
    EXPECT_TRUE(bmp.bgr == png.bgr);
    for (const int row : {0, 1}) {
        SCOPED_TRACE(row);
        const std::string name = row == 0 ? "t0.png" : "t1.png";
        ASSERT_EQ(RenderProgram(deep + " --tile=0," + std::to_string(row) + " --tiles=1,2 " + name, dir).exitCode, 0);
        const Pixels tile = ReadPicturePixels(dir.File(name));
        ASSERT_EQ(tile.cy, 400);
        const auto begin = bmp.bgr.begin() + 3 * 2000 * 400 * row;
        EXPECT_TRUE(std::equal(tile.bgr.begin(), tile.bgr.end(), begin));
    }
}

TEST(RenderProgram, DeepWidthsBeyondReachAreRefused)
{
    TempDir dir;
    const RunResult r = RenderProgram("--size=48x32 --centre=0,0 --width=1e-400000000000 x.bmp", dir);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--width"), std::string::npos) << r.err;
    // A place whose edges lie beyond the doubles, deep or shallow, has no
    // record a picture could carry.
    for (const char* args : {"--size=32x24 --centre=1e400,0 --width=1e-20 x.png",
                             "--size=32x24 --centre=0,-1e400 --width=1e-20 x.bmp",
                             "--size=32x24 --centre=0,0 --width=1e309 x.bmp"}) {
        const RunResult far = RenderProgram(args, dir);
        EXPECT_EQ(far.exitCode, 2) << args << ": " << far.err;
        EXPECT_NE(far.err.find("beyond"), std::string::npos) << args << ": " << far.err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("x.png")) || std::filesystem::exists(dir.File("x.bmp")));
    }
    // A zoom's target alike, before any file is made.
    const RunResult z = RenderProgram(
        "--size=48x32 --zoom-to-centre=0,0 --zoom-to-width=1e-400000000000 --frames=10 --frame=5 z.png", dir);
    EXPECT_EQ(z.exitCode, 2);
    EXPECT_NE(z.err.find("--zoom-to-width=1e-400000000000"), std::string::npos) << z.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("z.png")));
}

}  // namespace
