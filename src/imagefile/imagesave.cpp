#include <cstdlib>
#include <cstring>

#include "imagefile.h"

namespace {

constexpr ULONG SAVE_OPEN_FLAGS = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS;
constexpr ULONG SAVE_OPEN_MODE = OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_WRITEONLY;

bool WriteRows(HFILE hf, HPS hpsMem, LONG cx, LONG cy, BYTE* pbRow)
{
    const BITMAPINFO2 bmi = Row24Info(cx);
    const ULONG cbRow = FileRowBytes(cx);
    for (LONG y = 0; y < cy; ++y) {
        std::memset(pbRow, 0, cbRow);  // the padding bytes are 0
        GpiQueryBitmapBits(hpsMem, y, 1, pbRow, &bmi);
        ULONG cbDone = 0;
        if (DosWrite(hf, pbRow, cbRow, &cbDone) != NO_ERROR || cbDone != cbRow)
            return false;
    }
    return true;
}

}  // namespace

SaveOutcome SaveImageAs(PCSZ pszName, HPS hpsMem, LONG cx, LONG cy, const SavedParams& params)
{
    const ULONG cbFile = ImageFileSize(cx, cy);
    if (cbFile == 0)
        return SaveOutcome::Failed;
    BYTE* pbRow = static_cast<BYTE*>(std::malloc(FileRowBytes(cx)));
    if (!pbRow)
        return SaveOutcome::Failed;

    BYTE eaList[CREATE_EA_LIST_LEN];
    BuildCreateEaList(params, eaList);
    EAOP2 eaop{nullptr, reinterpret_cast<FEA2LIST*>(eaList), 0};
    HFILE hf;
    ULONG ulAction;
    APIRET rc = DosOpen(pszName, &hf, &ulAction, cbFile, FILE_NORMAL, SAVE_OPEN_FLAGS, SAVE_OPEN_MODE, &eaop);
    if (rc != NO_ERROR) {
        std::free(pbRow);
        return rc == ERROR_OPEN_FAILED ? SaveOutcome::NameTaken : SaveOutcome::Failed;
    }

    BYTE header[BMP_HEADER_LEN];
    BuildBmpHeader(cx, cy, header);
    ULONG cbDone = 0;
    bool fOk = DosWrite(hf, header, BMP_HEADER_LEN, &cbDone) == NO_ERROR && cbDone == BMP_HEADER_LEN &&
               WriteRows(hf, hpsMem, cx, cy, pbRow);
    fOk = DosClose(hf) == NO_ERROR && fOk;
    std::free(pbRow);
    if (!fOk) {
        // A picture that is not whole is no picture: leave no part of it.
        DosDelete(pszName);
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Saved;
}
