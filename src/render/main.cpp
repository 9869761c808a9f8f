// zentolo-render: the picture of a region, computed by a view's worker on a
// memory bitmap without a display, written as the program's own BMP file
// with its parameter attribute.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "deep.h"
#include "deepframe.h"
#include "engine/rowteam.h"
#include "imagefile/imagefile.h"
#include "imagefile/streamwrite.h"
#include "options.h"
#include "viewdata/viewdata.h"
#include "worker/bands.h"
#include "worker/worker.h"

// The sanitizers' builds, whose checks run at the process's exit.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZENTOLO_CHECKED_EXIT 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZENTOLO_CHECKED_EXIT 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

// What the render's window keeps: its view record, its progress bar and,
// when timing, the passes' times.
struct RenderJob {
    ViewData view;
    bool fProgress;  // stderr is a terminal
    LONG cRowsShown;
    int benchRuns;
    Clock::time_point tPass;  // when the running pass was asked for
    std::vector<double> passSeconds;
    BitmapSave* pSave;  // the file the rows go to as they come, or null
};

constexpr const char* RENDER_CLASS = "ZentoloRender";

// The progress bar on stderr: cDone of cAll rows.
void DrawProgress(int64_t cDone, int64_t cAll)
{
    constexpr int WIDTH = 40;
    const int filled = static_cast<int>(WIDTH * cDone / cAll);
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", WIDTH - filled,
                 "", static_cast<int>(100 * cDone / cAll));
    if (cDone == cAll)
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

void ShowProgress(RenderJob* pJob, LONG cRows)
{
    if (!pJob->fProgress || cRows <= pJob->cRowsShown)
        return;
    pJob->cRowsShown = cRows;
    DrawProgress(cRows, pJob->view.calc.cy);
}

MRESULT RenderWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto* pJob = static_cast<RenderJob*>(WinQueryWindowPtr(hwnd, QWL_USER));
    switch (msg) {
    case WM_CREATE:
        WinSetWindowPtr(hwnd, QWL_USER, mp1);
        return nullptr;
    case UM_WORKER_READY: {
        // The window's start-up order: region, palette, then the size.
        const HMQ hmq = SharedLoad(pJob->view.calc.hmqWorker);
        WinPostQueueMsg(hmq, UM_SET_REGION, nullptr, nullptr);
        WinPostQueueMsg(hmq, UM_MAKE_PALETTE, nullptr, nullptr);
        WinPostQueueMsg(hmq, UM_RESIZE, nullptr, nullptr);
        pJob->tPass = Clock::now();
        return nullptr;
    }
    case UM_CALC_DONE: {
        // Nothing else reaches the worker, so each pass runs to the end.
        const HMQ hmq = SharedLoad(pJob->view.calc.hmqWorker);
        pJob->passSeconds.push_back(std::chrono::duration<double>(Clock::now() - pJob->tPass).count());
        if (static_cast<int>(pJob->passSeconds.size()) < pJob->benchRuns) {
            // The same region again: every pixel is computed afresh.
            pJob->tPass = Clock::now();
            WinPostQueueMsg(hmq, UM_SET_REGION, nullptr, nullptr);
        } else {
            // The top rows' paint may still be pending: the pass is over.
            if (pJob->pSave)
                SaveBitmapRows(pJob->pSave, pJob->view.calc.hpsMem, pJob->view.calc.cy);
            WinPostQueueMsg(hmq, UM_QUIT, nullptr, nullptr);
        }
        return nullptr;
    }
    case UM_WORKER_GONE:
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        return nullptr;
    case WM_PAINT: {
        // Rows arrive bottom first: the top of the update area is the progress.
        RECTL rcl;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
        WinEndPaint(hps);
        ShowProgress(pJob, rcl.yTop);
        // Rows below it are final: they go to the file while the rest is
        // computed, in the order a BMP holds them.
        if (pJob->pSave)
            SaveBitmapRows(pJob->pSave, pJob->view.calc.hpsMem, rcl.yTop);
        return nullptr;
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

int Fail(const std::string& name, int err)
{
    std::fprintf(stderr, "zentolo-render: %s: %s\n", name.c_str(), std::strerror(err));
    return 1;
}

// --force replaces a regular file only: what else has the name (a
// directory, a FIFO, a device, a socket, a symbolic link) is named as the
// reason, as a bad argument is.
int Refuse(const std::string& name, PCSZ pszWhy)
{
    std::fprintf(stderr, "zentolo-render: %s: %s; --force replaces a regular file only\n", name.c_str(), pszWhy);
    return 2;
}

Replace ReplaceOf(const RenderOptions& opt)
{
    return opt.fForce ? Replace::RegularFile : Replace::Never;
}

// Whether a file may be written under the name, checked before any work is
// done: without --force nothing may have it, with it only a regular file.
int CheckTarget(const RenderOptions& opt, const std::string& name)
{
    if (!opt.fForce) {
        struct stat st;
        return lstat(name.c_str(), &st) == 0 ? Fail(name, EEXIST) : 0;
    }
    const PCSZ pszWhy = ReplaceRefusal(name.c_str());
    return pszWhy ? Refuse(name, pszWhy) : 0;
}

// The system refused the threads that were to compute the picture; its
// file is gone.
int FailThreads(int threads)
{
    std::fprintf(stderr, "zentolo-render: the system cannot start %d threads to compute the picture; try fewer "
                 "(--threads)\n", threads);
    return 1;
}

// The message of a file that could not be written or named.
int FailSave(SaveOutcome outcome, const std::string& target)
{
    if (outcome == SaveOutcome::NotAFile) {
        const PCSZ pszWhy = ReplaceRefusal(target.c_str());
        return Refuse(target, pszWhy ? pszWhy : "is not a regular file");
    }
    return Fail(target, outcome == SaveOutcome::NameTaken ? EEXIST
                        : DosLastSystemError()           ? DosLastSystemError()
                                                         : EIO);
}

// The parameters a picture of the view's region is saved with.
SavedParams PictureParams(const CalcParams& calc)
{
    return LoadLocation(calc);
}

// Names the picture where its rows went to the file during the pass, or
// writes it now. Either way the file is written hidden beside the target
// and takes the target's name only once it is complete, so an old picture
// that --force replaces is never lost to a failed render.
int WritePicture(const RenderOptions& opt, const RenderJob& job)
{
    const CalcParams& calc = job.view.calc;
    const char* pszTarget = opt.output.c_str();
    const SaveOutcome outcome =
        job.pSave ? EndBitmapSave(job.pSave, pszTarget, ReplaceOf(opt))
                  : SaveImageAs(pszTarget, calc.hpsMem, calc.cx, calc.cy, PictureParams(calc), ReplaceOf(opt));
    return outcome == SaveOutcome::Saved ? 0 : FailSave(outcome, opt.output);
}

// The figures of the timed passes: the median pass, as pictures, pixels
// and useful iterations (the sum of the counts) per second.
void PrintBench(const RenderOptions& opt, std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    const int64_t iterations =
        PictureIterations(opt.region.reLeft, opt.region.reRight, opt.region.imBottom, opt.region.imTop, opt.cx, opt.cy,
                          opt.maxIter);
    const double pixels = static_cast<double>(opt.cx) * static_cast<double>(opt.cy);
    std::printf("zentolo-render: %dx%d, limit %d, %d threads, %zu runs: best %.3f ms, median %.3f ms\n", opt.cx,
                opt.cy, opt.maxIter, RowTeamThreads(), seconds.size(), seconds.front() * 1e3, median * 1e3);
    std::printf("pictures/s %.3f  pixels/s %.4g  iterations/s %.4g\n", 1 / median, pixels / median,
                static_cast<double>(iterations) / median);
}

// Shows the share of rows written, on a terminal only, once a per cent.
struct StreamProgress {
    bool fShow;
    int64_t cRows, cDone = 0;
    int64_t shown = -1;
    void Row()
    {
        ++cDone;
        if (fShow && 100 * cDone / cRows != shown) {
            shown = 100 * cDone / cRows;
            DrawProgress(cDone, cRows);
        }
    }
};

std::string SideFileName(const RenderOptions& opt)
{
    return opt.output + ".tile";
}

// The text of a BMP tile's side file, in a hidden file beside its name.
bool WriteSideFile(const RenderOptions& opt, const std::string& text, HiddenFile* pFile)
{
    if (!CreateHiddenFile(SideFileName(opt).c_str(), 0, nullptr, pFile))
        return false;
    ULONG cbDone = 0;
    if (DosWrite(pFile->hf, text.data(), static_cast<ULONG>(text.size()), &cbDone) == NO_ERROR && cbDone == text.size())
        return true;
    CloseHiddenFile(pFile);
    return false;
}

// A picture, a tile of one or a frame of a zoom (its region already the
// frame's), computed a band at a time and written row by row as the bands
// are finished; below the doubles' resolution (pDeep) through the deep
// path, whose times then go to *pTimes when given.
int RenderStreamed(const RenderOptions& opt, const DeepRegion* pDeep = nullptr, DeepTimes* pTimes = nullptr)
{
    // No view's window needs a processor here: the team takes them all,
    // and the rows' writer shares them.
    if (opt.threads == 0)
        SetRowTeamThreads(RowTeamThreads() + 1);
    const WholePicture pic{opt.cx, opt.cy, {opt.region, opt.maxIter, opt.colorMode, opt.seed, opt.colorChange}};
    PixelRect rect{0, 0, opt.cx, opt.cy};
    TilePlace place{};
    const bool fTile = opt.tile.nx != 0;
    if (fTile) {
        rect = TileRect(pic, opt.tile.col, opt.tile.row, opt.tile.nx, opt.tile.ny);
        place = TilePlace{opt.tile.col, opt.tile.row, opt.tile.nx, opt.tile.ny, rect.col0,
                          opt.cy - rect.row0 - rect.cy, rect.cx, rect.cy, opt.cx, opt.cy};
    }
    const StreamFormat format = FormatOfName(opt.output);
    const std::string problem = StreamSizeProblem(format, rect.cx, rect.cy);
    if (!problem.empty()) {
        std::fprintf(stderr, "zentolo-render: %s: %s\n", opt.output.c_str(), problem.c_str());
        return 2;
    }
    const SavedParams& params = pic.loc;
    // A BMP has no room for the tile's place: it goes in a file beside
    // it, written before the rows and named just before the picture, so
    // that a tile's picture never lacks it.
    HiddenFile side{};
    if (fTile && format == StreamFormat::Bmp && !WriteSideFile(opt, TileText(place) + "\n" + ParamsText(params) + "\n", &side))
        return Fail(SideFileName(opt), DosLastSystemError() ? DosLastSystemError() : EIO);
    StreamWriter* pWriter = nullptr;
    const SaveOutcome outcome =
        pDeep ? OpenDeepStream(opt, *pDeep, opt.output.c_str(), rect, fTile ? &place : nullptr, &pWriter)
              : StreamOpen(opt.output.c_str(), format, rect.cx, rect.cy, params, fTile ? &place : nullptr, &pWriter);
    if (outcome != SaveOutcome::Saved) {
        CloseHiddenFile(&side);
        return FailSave(outcome, opt.output);
    }
    StreamProgress progress{isatty(STDERR_FILENO) != 0 && opt.benchRuns == 0, rect.cy};
    const auto writeRow = [&](const uint8_t* pbRow) {
        progress.Row();
        return StreamWriteRow(pWriter, pbRow);
    };
    DeepTimes times;
    BandsEnd end = BandsEnd::Done;
    if (!pDeep) {
        end = RenderSupersampled(pic, rect, opt.supersample, StreamTopFirst(pWriter), writeRow);
    } else {
        const DeepEnd deepEnd =
            RenderDeepPicture(opt, *pDeep, rect, StreamTopFirst(pWriter), writeRow, pTimes ? pTimes : &times);
        end = deepEnd == DeepEnd::Done        ? BandsEnd::Done
              : deepEnd == DeepEnd::NoThreads ? BandsEnd::NoThreads
                                              : BandsEnd::Stopped;
    }
    if (end != BandsEnd::Done) {
        // A write failed, threads were refused or the reference found no
        // memory (which it said): neither file is kept.
        const int err = DosLastSystemError();
        StreamClose(pWriter, false);
        CloseHiddenFile(&side);
        return end == BandsEnd::NoThreads ? FailThreads(RowTeamThreads()) : Fail(opt.output, err ? err : EIO);
    }
    if (side.hf != 0) {
        const SaveOutcome sideOutcome = PublishHiddenFile(&side, SideFileName(opt).c_str(), ReplaceOf(opt));
        if (sideOutcome != SaveOutcome::Saved) {
            StreamClose(pWriter, false);
            CloseHiddenFile(&side);
            return FailSave(sideOutcome, SideFileName(opt));
        }
    }
    const SaveOutcome pictureOutcome = StreamClose(pWriter, true, ReplaceOf(opt));
    if (pictureOutcome != SaveOutcome::Saved && side.fPublished)
        DosDelete(side.szName);  // no tile's place without its tile
    const bool fSideClosed = CloseHiddenFile(&side);
    if (pictureOutcome != SaveOutcome::Saved)
        return FailSave(pictureOutcome, opt.output);
    return fSideClosed ? 0 : Fail(SideFileName(opt), EIO);
}

// A picture below the doubles' resolution, through the deep path. With
// --bench it is computed that many times, its rows dropped, and timed;
// the last run writes the file when one is named.
int RenderDeep(const RenderOptions& opt, const DeepRegion& region)
{
    if (opt.benchRuns == 0)
        return RenderStreamed(opt, &region);
    std::vector<DeepTimes> runs;
    for (int run = 0; run < opt.benchRuns; ++run) {
        const Clock::time_point t = Clock::now();
        DeepTimes times;
        if (run + 1 == opt.benchRuns && !opt.output.empty()) {
            if (const int rc = RenderStreamed(opt, &region, &times); rc != 0)
                return rc;
        } else if (RenderDeepPicture(opt, region, PixelRect{0, 0, opt.cx, opt.cy}, false,
                                  [](const uint8_t*) { return true; }, &times) != DeepEnd::Done) {
            return 1;
        }
        times.whole = std::chrono::duration<double>(Clock::now() - t).count();
        runs.push_back(times);
    }
    PrintDeepBench(opt, runs);
    return 0;
}

// Whether the picture goes through a view's worker and bitmap: what a view
// could hold and load back, unless a PNG, a tile, a frame or supersampling
// is asked for.
bool ThroughTheWorker(const RenderOptions& opt)
{
    const int64_t pixels = int64_t{opt.cx} * opt.cy;
    if (opt.benchRuns != 0)
        return true;
    return opt.tile.nx == 0 && opt.frames == 0 && opt.supersample == 1 &&
           FormatOfName(opt.output) == StreamFormat::Bmp && pixels <= STREAM_PIXELS && opt.cx <= MAX_IMAGE_SIDE &&
           opt.cy <= MAX_IMAGE_SIDE;
}

// Ends the program with status rc once its file is whole and named (or
// given up): the output is flushed, and the system takes back the bitmap,
// the buffers and the teams' threads at once. Freeing a 4K picture's
// buffers one by one, and the libraries' teardown, cost milliseconds and
// change nothing. The sanitizers' builds leave by exit(), whose handlers
// run the leak checker and report the thread checker's findings in the
// exit status; the process's own objects are not torn down there either.
[[noreturn]] void EndProgram(int rc)
{
#ifdef ZENTOLO_CHECKED_EXIT
    std::exit(rc);
#else
    std::fflush(nullptr);
    _exit(rc);
#endif
}

}  // namespace

// Every way out goes through EndProgram, called here while main's objects
// are still in scope: the leak checker sees them as held, not lost.
int main(int argc, char** argv)
{
    DosSetExitSignals();  // a file-size limit or a SIGTERM leaves no part of a picture
    RenderOptions opt;
    std::string error;
    if (!ParseRenderOptions(argc, argv, &opt, &error)) {
        std::fprintf(stderr, "zentolo-render: %s\n%s", error.c_str(), RENDER_USAGE);
        EndProgram(2);
    }
    if (opt.fHelp) {
        std::fputs(RENDER_USAGE, stdout);
        EndProgram(0);
    }
    if (opt.fVersion) {
        std::printf("zentolo-render %s\n", ZENTOLO_VERSION);
        EndProgram(0);
    }
    // Refused before any work is done.
    if (!opt.output.empty()) {
        int rc = CheckTarget(opt, opt.output);
        if (rc == 0 && opt.tile.nx != 0 && FormatOfName(opt.output) == StreamFormat::Bmp)
            rc = CheckTarget(opt, SideFileName(opt));
        if (rc != 0)
            EndProgram(rc);
    }
    SetRowTeamThreads(opt.threads);
    // A centre and a width: a shallow picture is the one of its region
    // rounded to doubles, a deep one takes the deep path.
    DeepRegion deep;
    bool fDeep = false;
    if (opt.fCentre && !ResolveCentre(&opt, &deep, &fDeep, &error)) {
        std::fprintf(stderr, "zentolo-render: %s\n", error.c_str());
        EndProgram(2);
    }
    // A line below the doubles names its place itself.
    if (opt.place) {
        deep = *opt.place;
        fDeep = true;
        // A zoom starts at the place as a centre and width in decimals.
        if (opt.frames != 0)
            SetCentreOfPlace(&opt, deep);
    }
    // A frame of a zoom is the single picture of its own place.
    if (opt.frames != 0) {
        const bool fStartDeep = fDeep;
        fDeep = false;
        if (!ResolveFrame(&opt, fStartDeep, &error) || (opt.fCentre && !ResolveCentre(&opt, &deep, &fDeep, &error))) {
            std::fprintf(stderr, "zentolo-render: %s\n", error.c_str());
            EndProgram(2);
        }
    }
    if (fDeep)
        EndProgram(RenderDeep(opt, deep));
    if (!ThroughTheWorker(opt))
        EndProgram(RenderStreamed(opt));
    if (opt.cx > MAX_IMAGE_SIDE || opt.cy > MAX_IMAGE_SIDE ||
        static_cast<uint64_t>(opt.cx) * static_cast<uint64_t>(opt.cy) > MAX_IMAGE_PIXELS) {
        std::fprintf(stderr, "zentolo-render: --bench times pictures a view can hold: each side up to %d, at most "
                     "%llu pixels\n", MAX_IMAGE_SIDE, static_cast<unsigned long long>(MAX_IMAGE_PIXELS));
        EndProgram(2);
    }

    // The team is made while the bitmap and the worker are. A team thread
    // the system cannot start ends the program before any file is begun.
    try {
        StartRowTeam(false);
    } catch (const std::system_error&) {
        EndProgram(FailThreads(RowTeamThreads()));
    }
    habMain = WinInitialize(0);
    WinCreateMsgQueue(habMain, 0);
    WinRegisterClass(habMain, RENDER_CLASS, RenderWndProc, 0, 4);

    RenderJob job{};
    job.fProgress = isatty(STDERR_FILENO) && opt.benchRuns == 0;
    job.benchRuns = opt.benchRuns;
    ViewData& view = job.view;
    view.cb = sizeof view;
    CalcParams& calc = view.calc;
    calc.cx = opt.cx;
    calc.cy = opt.cy;
    StoreLocation(calc, Location{opt.region, opt.maxIter, opt.colorMode, opt.seed, opt.colorChange});

    // The view's memory bitmap, black to begin with.
    view.hdcMem = DevOpenDC(habMain, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL sizl{0, 0};
    calc.hpsMem = GpiCreatePS(habMain, view.hdcMem, &sizl, PU_PELS | GPIF_DEFAULT | GPIT_MICRO | GPIA_ASSOC);
    const BITMAPINFOHEADER2 bmih = Bitmap24Header(opt.cx, opt.cy);
    HBITMAP hbm = GpiCreateBitmap(calc.hpsMem, &bmih, 0, nullptr, nullptr);
    if (hbm == NULLHANDLE) {
        std::fprintf(stderr, "zentolo-render: not enough memory for a %dx%d picture\n", opt.cx, opt.cy);
        EndProgram(1);
    }
    GpiSetBitmap(calc.hpsMem, hbm);

    // A picture of one pass goes to its file while it is computed.
    BitmapSave save;
    if (opt.benchRuns == 0 && !opt.output.empty()) {
        if (!BeginBitmapSave(opt.output.c_str(), opt.cx, opt.cy, PictureParams(calc), &save))
            EndProgram(FailSave(SaveOutcome::Failed, opt.output));
        job.pSave = &save;
    }

    // The window exists before the worker starts, so its first post has
    // somewhere to go.
    calc.hwndClient = WinCreateWindow(HWND_OBJECT, RENDER_CLASS, nullptr, 0, 0, 0, opt.cx, opt.cy, NULLHANDLE,
                                      HWND_TOP, 0, &job, nullptr);
    const int tid = BeginThread(WorkerThread, WORKER_STACK_SIZE, &calc);
    if (tid < 0) {
        std::fprintf(stderr, "zentolo-render: cannot start the worker thread\n");
        if (job.pSave)
            EndBitmapSave(job.pSave, opt.output.c_str());  // no row was written: it is removed
        EndProgram(1);
    }

    QMSG qmsg;
    while (WinGetMsg(habMain, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(habMain, &qmsg);
    ShowProgress(&job, calc.cy);
    // The worker's last post came before its own teardown; let it finish
    // with the bitmap before the picture is read from it.
    TID tidWorker = static_cast<TID>(tid);
    DosWaitThread(&tidWorker, DCWW_WAIT);

    if (opt.benchRuns > 0)
        PrintBench(opt, job.passSeconds);
    // The window, the bitmap and the queue stay: the program ends here.
    EndProgram(opt.output.empty() ? 0 : WritePicture(opt, job));
}
