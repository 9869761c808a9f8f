// The file dialog: the dialog is the driver's; the layer runs the nested
// loop that keeps every queue's messages flowing until it is closed, as for
// a message box.
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

#include "../host/driver.h"
#include "../pmdlg.h"
#include "../pmfiledlg.h"
#include "../pmwin.h"
#include "internal.h"

namespace {

struct FileAnswer {
    bool fClosed = false;
    ULONG result = DID_CANCEL;
    std::string path;
    bool fReplace = false;
};

std::mutex& g_fileDlgLock = *new std::mutex;
auto& g_openFileDlgs = *new std::unordered_map<ULONG, FileAnswer>;
ULONG g_nextFileDlg = 1;

}  // namespace

BOOL WinFileDlg(HWND, HWND hwndOwner, FILEDLG* pfild)
{
    if (!pfild)
        return FALSE;
    ULONG idDlg;
    {
        std::lock_guard lock(g_fileDlgLock);
        idDlg = g_nextFileDlg++;
        g_openFileDlgs[idDlg] = FileAnswer{};
    }
    const HWND hwndFocus = WinQueryFocus(HWND_DESKTOP);
    WinSetFocus(HWND_DESKTOP, NULLHANDLE);
    core::CallDriver([idDlg, hwndOwner, title = std::string(pfild->pszTitle ? pfild->pszTitle : ""),
                      filter = std::string(pfild->pszFilter ? pfild->pszFilter : ""),
                      name = std::string(pfild->szFullFile)](const HostDriver& d) {
        d.pfnShowFileDialog(idDlg, hwndOwner, title.c_str(), filter.c_str(), name.c_str());
    });
    auto closed = [&] {
        std::lock_guard lock(g_fileDlgLock);
        return g_openFileDlgs[idDlg].fClosed;
    };
    const bool fQuit = core::RunModalLoop(closed);
    FileAnswer answer;
    {
        std::lock_guard lock(g_fileDlgLock);
        answer = g_openFileDlgs[idDlg];
        g_openFileDlgs.erase(idDlg);
    }
    core::EndModal(hwndFocus, fQuit);
    // A path too long for the record is no answer.
    const bool fOk = answer.fClosed && answer.result == DID_OK && !answer.path.empty() &&
                     answer.path.size() < sizeof pfild->szFullFile;
    pfild->lReturn = fOk ? DID_OK : DID_CANCEL;
    pfild->fReplace = fOk && answer.fReplace;
    if (fOk)
        std::snprintf(pfild->szFullFile, sizeof pfild->szFullFile, "%s", answer.path.c_str());
    return TRUE;
}

void HostFileDialogDismissed(ULONG idDlg, ULONG ulResult, const char* pszPath, bool fReplace)
{
    {
        std::lock_guard lock(g_fileDlgLock);
        auto it = g_openFileDlgs.find(idDlg);
        if (it == g_openFileDlgs.end())
            return;
        it->second = FileAnswer{true, ulResult, pszPath ? pszPath : "", fReplace};
    }
    // The nested loop looks at the dialog after each message it takes: give it one.
    WinPostMsg(NULLHANDLE, WM_NULL, nullptr, nullptr);
}
