#include "export.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "imagefile/streamwrite.h"

namespace {

std::atomic<unsigned> g_nTemp{0};
constexpr int TEMP_NAME_TRIES = 100;

// The directory part of a path, with its slash ("" for a bare name).
std::string DirOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Opens a hidden file in the making beside the target: the picture gets the
// target's name only when it is whole, and what a killed program leaves is
// never taken for a picture.
SaveOutcome OpenTemp(const ExportJob& job, StreamFormat format, const SavedParams& params, std::string* pTemp,
                     StreamWriter** ppWriter)
{
    SaveOutcome outcome = SaveOutcome::NameTaken;
    for (int i = 0; i < TEMP_NAME_TRIES && outcome == SaveOutcome::NameTaken; ++i) {
        *pTemp = DirOf(job.target) + ".zentolo-export-" + std::to_string(getpid()) + "-" +
                 std::to_string(g_nTemp.fetch_add(1)) + ".part";
        outcome = StreamOpen(pTemp->c_str(), format, job.pic.cx, job.pic.cy, params, nullptr, ppWriter);
    }
    return outcome;
}

// The finished file takes the target's name: replacing a file only when
// that was agreed to, and never one that came meanwhile otherwise.
LONG MoveIntoPlace(const ExportJob& job, const std::string& temp)
{
    if (job.fReplace) {
        if (std::rename(temp.c_str(), job.target.c_str()) == 0)
            return EXPORT_OK;
    } else {
        const APIRET rc = DosMove(temp.c_str(), job.target.c_str());
        if (rc == NO_ERROR)
            return EXPORT_OK;
        if (rc == ERROR_ALREADY_EXISTS) {
            DosDelete(temp.c_str());
            return EXPORT_NAME_TAKEN;
        }
    }
    DosDelete(temp.c_str());
    return EXPORT_CANT_CREATE;
}

void ExportThread(void* pArg)
{
    auto* pJob = static_cast<ExportJob*>(pArg);
    const LONG rc = RunExport(pJob);
    // The last touch of the job: from here on it is the window's.
    WinPostMsg(pJob->hwndClient, UM_EXPORT_DONE, MPFROMLONG(rc), pJob);
}

}  // namespace

LONG RunExport(ExportJob* pJob)
{
    const ExportJob& job = *pJob;
    const WholePicture& pic = job.pic;
    if (pic.cx <= 0 || pic.cy <= 0 || pic.cx > MAX_EXPORT_SIDE || pic.cy > MAX_EXPORT_SIDE || job.ss < 1 ||
        job.ss > MAX_SUPERSAMPLE)
        return EXPORT_TOO_LARGE;
    const StreamFormat format = FormatOfName(job.target);
    if (!StreamSizeProblem(format, pic.cx, pic.cy).empty())
        return EXPORT_TOO_LARGE;
    // Refused before any work when the name is taken and replacing it was
    // not agreed to; the move at the end checks again.
    if (!job.fReplace && access(job.target.c_str(), F_OK) == 0)
        return EXPORT_NAME_TAKEN;
    const SavedParams params{pic.reLeft, pic.reRight, pic.imTop,   pic.imBottom,
                             pic.maxIter, pic.colorMode, pic.seed, pic.colorChange};
    std::string temp;
    StreamWriter* pWriter = nullptr;
    if (OpenTemp(job, format, params, &temp, &pWriter) != SaveOutcome::Saved)
        return EXPORT_CANT_CREATE;

    int64_t cDone = 0;
    LONG percentShown = -1;
    bool fWriteFailed = false;
    const bool fRows = RenderSupersampled(pic, PixelRect{0, 0, pic.cx, pic.cy}, job.ss, StreamTopFirst(pWriter),
                                          job.threads, [&](const uint8_t* pbRow) {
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
    });
    // An abandoned or failed file is removed by the writer.
    if (!StreamClose(pWriter, fRows))
        return fRows || fWriteFailed ? EXPORT_WRITE_FAILED : EXPORT_CANCELLED;
    if (pJob->fCancel.load(std::memory_order_relaxed)) {
        DosDelete(temp.c_str());
        return EXPORT_CANCELLED;
    }
    return MoveIntoPlace(job, temp);
}

BOOL StartExport(ExportJob* pJob)
{
    const int tid = BeginThread(ExportThread, 1 << 16, pJob);
    if (tid < 0)
        return FALSE;
    pJob->tid = static_cast<TID>(tid);
    return TRUE;
}
