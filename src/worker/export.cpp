#include "export.h"

#include <sys/stat.h>

#include "deepbands.h"
#include "deepfile.h"
#include "imagefile/streamwrite.h"
#include "viewdata/deepplace.h"

namespace {

void ExportThread(void* pArg)
{
    auto* pJob = static_cast<ExportJob*>(pArg);
    const LONG rc = RunExport(pJob);
    // The last touch of the job: from here on it is the window's.
    WinPostMsg(pJob->hwndClient, UM_EXPORT_DONE, MPFROMLONG(rc), pJob);
}

// The export's place below the doubles, or null for a picture of the
// doubles: the view's place at the export's size, its rounded edges the
// picture's region (which alone it is where the doubles resolve it again),
// or the place of a view's doubles too deep for themselves at that size.
DeepPlaceRef ExportPlace(WholePicture* pPic)
{
    Location& loc = pPic->loc;
    const auto cx = static_cast<int32_t>(pPic->cx), cy = static_cast<int32_t>(pPic->cy);
    DeepPlaceRef place = loc.deep ? std::make_shared<const DeepRegion>(PlaceScaledToSize(*loc.deep, cx, cy))
                                  : PlaceOfDeepDoubles(loc.region, cx, cy);
    loc.deep = nullptr;
    if (!place)
        return nullptr;
    loc.region = RegionOfPlace(*place);
    return PlaceIsShallow(*place) ? nullptr : place;
}

}  // namespace

LONG RunExport(ExportJob* pJob)
{
    const ExportJob& job = *pJob;
    WholePicture pic = job.pic;
    if (pic.cx <= 0 || pic.cy <= 0 || pic.cx > MAX_EXPORT_SIDE || pic.cy > MAX_EXPORT_SIDE || job.ss < 1 ||
        job.ss > MAX_SUPERSAMPLE)
        return EXPORT_TOO_LARGE;
    const StreamFormat format = FormatOfName(job.target);
    if (!StreamSizeProblem(format, pic.cx, pic.cy).empty())
        return EXPORT_TOO_LARGE;
    // Refused before any work when the name is taken and replacing it was
    // not agreed to, or is not a regular file's; the publication at the
    // end looks again.
    struct stat st;
    if (lstat(job.target.c_str(), &st) == 0 && (!job.fReplace || ReplaceRefusalOfMode(st.st_mode)))
        return EXPORT_NAME_TAKEN;
    const DeepPlaceRef place = ExportPlace(&pic);
    const SavedParams& params = pic.loc;
    // Written hidden beside the target, which it replaces only when that
    // was agreed to; a deep picture's place goes beside its rounded edges.
    const DeepBlock block(place.get());
    StreamWriter* pWriter = nullptr;
    if (StreamOpen(job.target.c_str(), format, pic.cx, pic.cy, params, nullptr, &pWriter, block.Blocks()) !=
        SaveOutcome::Saved)
        return EXPORT_CANT_CREATE;

    int64_t cDone = 0;
    LONG percentShown = -1;
    bool fWriteFailed = false;
    const auto writeRow = [&](const uint8_t* pbRow) {
        if (pJob->fCancel.load(std::memory_order_relaxed))
            return false;
        if (!StreamWriteRow(pWriter, pbRow)) {
            fWriteFailed = true;
            return false;
        }
        const LONG percent = static_cast<LONG>(100 * ++cDone / pic.cy);
        if (percent != percentShown && job.hwndClient != NULLHANDLE)
            WinPostMsg(job.hwndClient, UM_EXPORT_PROGRESS, MPFROMLONG(percent), nullptr);
        percentShown = percent;
        return true;
    };
    const PixelRect all{0, 0, pic.cx, pic.cy};
    BandsEnd end = BandsEnd::Done;
    bool fNoMemory = false;
    if (!place) {
        end = RenderSupersampled(pic, all, job.ss, StreamTopFirst(pWriter), writeRow);
    } else {
        // A cancel is heard during the reference orbit too.
        DeepTimes times;
        const DeepEnd deepEnd = RenderDeepRows(*place, ColoursOf(pic.loc), job.ss, all, StreamTopFirst(pWriter), writeRow,
                                               &times, [pJob] { return pJob->fCancel.load(std::memory_order_relaxed); });
        // A reference that found no memory stops the picture before any
        // row and leaves no file; it is told as itself, since the user's
        // remedy is a lower limit, not another file.
        fNoMemory = deepEnd == DeepEnd::NoMemory;
        end = deepEnd == DeepEnd::Done        ? BandsEnd::Done
              : deepEnd == DeepEnd::NoThreads ? BandsEnd::NoThreads
                                              : BandsEnd::Stopped;
    }
    const bool fRows = end == BandsEnd::Done;
    // Threads the system refuses make the file incomplete: it is not kept.
    fWriteFailed = fWriteFailed || end == BandsEnd::NoThreads;
    // An abandoned, failed or unnamed file is removed by the writer.
    const bool fCancelled = pJob->fCancel.load(std::memory_order_relaxed);
    const SaveOutcome outcome =
        StreamClose(pWriter, fRows && !fCancelled, job.fReplace ? Replace::RegularFile : Replace::Never);
    switch (outcome) {
    case SaveOutcome::Saved:
        return EXPORT_OK;
    case SaveOutcome::NameTaken:
    case SaveOutcome::NotAFile:
        return EXPORT_NAME_TAKEN;  // it came meanwhile, or is what no picture replaces
    case SaveOutcome::Failed:
        break;
    }
    if (fCancelled)
        return EXPORT_CANCELLED;
    if (fNoMemory)
        return EXPORT_NO_MEMORY;
    return !fRows && !fWriteFailed ? EXPORT_CANCELLED : EXPORT_WRITE_FAILED;
}

BOOL StartExport(ExportJob* pJob)
{
    const int tid = BeginThread(ExportThread, 1 << 16, pJob);
    if (tid < 0)
        return FALSE;
    pJob->tid = static_cast<TID>(tid);
    return TRUE;
}
