#include "files.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "imagefile/imagetexts.h"
#include "infooverlay.h"
#include "menu_ids.h"
#include "selection.h"
#include "title.h"
#include "view.h"

namespace {

constexpr PCSZ TITLE_SAVING = "Saving Bitmap...";
constexpr PCSZ TITLE_LOADING = "Loading Bitmap...";
constexpr PCSZ DRAG_TYPE_BITMAP = "Bitmap";
constexpr PCSZ DRAG_TYPE_PNG = "PNG";
constexpr ULONG ERROR_BOX = MB_OK | MB_ERROR | MB_MOVEABLE;
constexpr PCSZ SAVED_NOTE = " - saved ";

std::atomic<ULONG> g_msSavedNote{4000};
ULONG g_idSavedNote = 0;  // numbers of notes, different in every view
// The titles of the notes that are shown, by number; a note whose view
// closes before its time is taken out by the clock.
std::mutex g_notesLock;
std::map<ULONG, std::string> g_notes;

// Tells each view when its note's time is up, from one thread of its own.
// Made on first use, so it is stopped before the layer it posts through
// goes at the program's end.
class NoteClock {
public:
    static NoteClock& Instance()
    {
        static NoteClock clock;
        return clock;
    }
    void Post(HWND hwnd, ULONG id, std::chrono::milliseconds after)
    {
        {
            std::lock_guard lock(m_lock);
            m_due.emplace(std::chrono::steady_clock::now() + after, std::make_pair(hwnd, id));
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
        }
        m_cv.notify_all();
    }
    ~NoteClock()
    {
        {
            std::lock_guard lock(m_lock);
            m_fStop = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    NoteClock() = default;
    void Run()
    {
        std::unique_lock lock(m_lock);
        while (!m_fStop) {
            if (m_due.empty()) {
                m_cv.wait(lock);
                continue;
            }
            const auto first = m_due.begin();
            if (m_cv.wait_until(lock, first->first) != std::cv_status::timeout && !m_fStop &&
                std::chrono::steady_clock::now() < m_due.begin()->first)
                continue;  // woken early: a new note may come first
            if (m_fStop)
                break;
            const auto [hwnd, id] = m_due.begin()->second;
            m_due.erase(m_due.begin());
            lock.unlock();
            // A window that is gone takes no message.
            if (!WinPostMsg(hwnd, UM_SAVED_NOTE_GONE, MPFROMLONG(id), nullptr)) {
                std::lock_guard notes(g_notesLock);
                g_notes.erase(id);
            }
            lock.lock();
        }
    }
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::multimap<std::chrono::steady_clock::time_point, std::pair<HWND, ULONG>> m_due;
    bool m_fStop = false;
    std::thread m_thread;
};

template <size_t N>
PCSZ TextOf(const char* const (&table)[N], LONG rc)
{
    return rc >= 0 && static_cast<size_t>(rc) < N ? table[rc] : "";
}

}  // namespace

void OnSaveStarted(ViewData* pvd)
{
    SetViewTitle(pvd, TITLE_SAVING);
}

void OnSaveDone(HWND hwnd, ViewData* pvd, LONG rc, char* pszPath)
{
    if (rc != SAVE_OK) {
        std::free(pszPath);
        WinMessageBox(HWND_DESKTOP, hwnd, TextOf(SaveErrorText, rc), nullptr, 0, ERROR_BOX);
        pvd = static_cast<ViewData*>(WinQueryWindowPtr(hwnd, QWL_USER));  // gone if closed meanwhile
        if (pvd)
            SetViewTitle(pvd, TITLE_IDLE);
        return;
    }
    if (!pszPath) {
        SetViewTitle(pvd, TITLE_IDLE);
        return;
    }
    // Where the picture went, for a few seconds or until the next title;
    // the worker's pass that follows the save sets its titles at once, and
    // the note outlasts them.
    const std::string title = std::string(TITLE_IDLE) + SAVED_NOTE + pszPath;
    OnSaveName(hwnd, pvd, pszPath);  // the overlay, if it is on, shows it too; it takes the path
    WinSetWindowText(pvd->hwndFrame, title.c_str());
    const ULONG id = ++g_idSavedNote;
    {
        std::lock_guard lock(g_notesLock);
        g_notes.erase(pvd->idSavedNote);
        g_notes[id] = title;
    }
    pvd->idSavedNote = id;
    pvd->fSavedNoteHolds = TRUE;
    NoteClock::Instance().Post(hwnd, id, std::chrono::milliseconds(g_msSavedNote.load()));
}

void KeepSavedNote(ViewData* pvd, bool fPassDone)
{
    if (pvd->idSavedNote == 0 || !pvd->fSavedNoteHolds)
        return;
    std::string title;
    {
        std::lock_guard lock(g_notesLock);
        auto it = g_notes.find(pvd->idSavedNote);
        if (it != g_notes.end())
            title = it->second;
    }
    if (!title.empty())
        WinSetWindowText(pvd->hwndFrame, title.c_str());
    if (fPassDone)
        pvd->fSavedNoteHolds = FALSE;
}

void OnSavedNoteGone(ViewData* pvd, ULONG id)
{
    std::string title;
    {
        std::lock_guard lock(g_notesLock);
        auto it = g_notes.find(id);
        if (it != g_notes.end())
            title = it->second;
        g_notes.erase(id);
    }
    // A later save has its own note; a later title has replaced this one.
    if (id != pvd->idSavedNote)
        return;
    pvd->idSavedNote = 0;
    pvd->fSavedNoteHolds = FALSE;
    char szTitle[8192] = {};
    WinQueryWindowText(pvd->hwndFrame, sizeof szTitle, szTitle);
    if (!title.empty() && title == szTitle)
        SetViewTitle(pvd, TITLE_IDLE);
}

void SetSavedNoteTime(ULONG ms)
{
    g_msSavedNote = ms;
}

void OnLoadStarted(HWND hwnd, ViewData* pvd)
{
    if (pvd->fSelection == SEL_TRACKING)
        ReleaseCaptureOf(hwnd);  // the drag ends here; its release finds nothing to finish
    if (pvd->fSelection != SEL_NONE) {
        DrawRubberBand(hwnd, NULLHANDLE);
        pvd->fSelection = SEL_NONE;
    }
    SetMenuItemEnabled(pvd, IDM_ZOOMIN, false);
    SetMenuItemEnabled(pvd, IDM_ZOOMOUT, false);
    SetMenuItemEnabled(pvd, IDM_SAVEBMP, false);
    SetMenuItemEnabled(pvd, IDM_EXPORT, false);
    SetMenuItemEnabled(pvd, IDM_SETTINGS, false);
    WinSetWindowText(pvd->hwndFrame, TITLE_LOADING);
}

void OnLoadDone(HWND hwnd, ViewData* pvd, LONG rc, char* pszName)
{
    if (rc == LOAD_DISCARDED) {
        // Another load is still running: its own answer restores the menu.
        std::free(pszName);
        return;
    }
    if (rc == LOAD_OK)
        NoteShownFile(pvd, pszName);
    else
        WinMessageBox(HWND_DESKTOP, hwnd, TextOf(LoadErrorText, rc), pszName, 0, ERROR_BOX);
    std::free(pszName);
    // The record may be gone when the box closes (the view was closed
    // meanwhile); the window word tells.
    pvd = static_cast<ViewData*>(WinQueryWindowPtr(hwnd, QWL_USER));
    if (!pvd)
        return;
    SetMenuItemEnabled(pvd, IDM_ZOOMOUT, true);
    SetMenuItemEnabled(pvd, IDM_SAVEBMP, true);
    SetMenuItemEnabled(pvd, IDM_EXPORT, true);
    SetMenuItemEnabled(pvd, IDM_SETTINGS, true);
    SetViewTitle(pvd, TITLE_IDLE);
}

namespace {

// A load request that no queue takes (the worker is not ready yet) is
// lost, as every early request is; its name is released here.
void PostLoad(ViewData* pvd, char* pszName)
{
    const HMQ hmqWorker = SharedLoad(pvd->calc.hmqWorker);
    if (hmqWorker == NULLHANDLE || !WinPostQueueMsg(hmqWorker, UM_LOAD, pszName, nullptr))
        std::free(pszName);
}

}  // namespace

void OnOpenFile(ViewData* pvd, MPARAM mp1)
{
    PostLoad(pvd, static_cast<char*>(mp1));
}

MRESULT OnDragOver(MPARAM mp1)
{
    auto* pdinfo = static_cast<PDRAGINFO>(mp1);
    DrgAccessDraginfo(pdinfo);
    PDRAGITEM pditem = DrgQueryDragitemCount(pdinfo) == 1 ? DrgQueryDragitemPtr(pdinfo, 0) : nullptr;
    const bool fAccept = pditem && (DrgVerifyType(pditem, DRAG_TYPE_BITMAP) || DrgVerifyType(pditem, DRAG_TYPE_PNG));
    return MRFROM2SHORT(fAccept ? DOR_DROP : DOR_NEVERDROP, DO_UNKNOWN);
}

MRESULT OnDrop(HWND hwnd, ViewData* pvd, MPARAM mp1, MPARAM mp2)
{
    auto* pdinfo = static_cast<PDRAGINFO>(mp1);
    DrgAccessDraginfo(pdinfo);
    PDRAGITEM pditem = DrgQueryDragitemPtr(pdinfo, 0);
    if (pditem) {
        // The plain concatenation: a file's container name ends with the
        // directory separator.
        const ULONG cchContainer = DrgQueryStrNameLen(pditem->hstrContainerName);
        const ULONG cchSource = DrgQueryStrNameLen(pditem->hstrSourceName);
        auto* pszName = static_cast<char*>(std::malloc(cchContainer + cchSource + 1));
        if (pszName) {
            const ULONG k = DrgQueryStrName(pditem->hstrContainerName, cchContainer + cchSource, pszName);
            DrgQueryStrName(pditem->hstrSourceName, cchContainer + cchSource - k + 1, pszName + k);
            PostLoad(pvd, pszName);
        }
    }
    return WinDefWindowProc(hwnd, DM_DROP, mp1, mp2);
}
