/*
 * Logs the messages a wrapped window procedure receives and checks the log against a table of
 * expected entries. RecordingWndProc adds each message to the calling thread's Recorder and then
 * passes it to the inner procedure, while PumpUntil tells the Recorder which queue message is
 * being dispatched, so that Add can tell posted from sent. The log and the inner procedure are
 * both per thread: SetInnerProc, the pumping and the reading of the log belong on the thread that
 * runs the window. CompareSequence walks log and table together and reports the first difference
 * as a test failure.
 */
#include "msgseq.h"

#include <cstdio>
#include <sstream>
#include <thread>

#include "viewdata/viewdata.h"

namespace msgseq {

namespace {

thread_local PFNWP t_inner = nullptr;

}  // namespace

Recorder& Recorder::Instance()
{
    thread_local Recorder recorder;
    return recorder;
}

std::vector<Recorded> Recorder::For(HWND hwnd) const
{
    std::vector<Recorded> out;
    for (const auto& r : m_log)
        if (r.hwnd == hwnd)
            out.push_back(r);
    return out;
}

void Recorder::Add(HWND hwnd, ULONG msg, MPARAM mp1)
{
    // Only a message that equals the one being dispatched in window, number and mp1 counts as
    // posted; with no dispatch under way it counts as sent, as WM_CREATE does during window
    // creation.
    const bool fPosted = m_pDispatching && m_pDispatching->hwnd == hwnd && m_pDispatching->msg == msg &&
                         m_pDispatching->mp1 == mp1;
    m_log.push_back(Recorded{hwnd, msg, fPosted ? posted : sent, ULONGFROMMP(mp1)});
}

MRESULT RecordingWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Recorded before the inner procedure runs, so messages it sends in turn to this window follow
    // their cause in the log.
    Recorder::Instance().Add(hwnd, msg, mp1);
    return t_inner ? t_inner(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void SetInnerProc(PFNWP pfnInner)
{
    t_inner = pfnInner;
}

bool PumpUntil(const std::function<bool()>& fDone, std::chrono::milliseconds watchdog)
{
    const auto deadline = std::chrono::steady_clock::now() + watchdog;
    // The condition is tested before each message, so whatever is still queued when it comes true
    // stays there.
    while (!fDone()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "watchdog: the condition did not come true within " << watchdog.count() << " ms";
            return false;
        }
        QMSG qmsg;
        if (WinPeekMsg(0, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) {
            Recorder::Instance().SetDispatching(&qmsg);
            WinDispatchMsg(0, &qmsg);
            // qmsg dies at the end of this pass, so the Recorder must not keep its address.
            Recorder::Instance().SetDispatching(nullptr);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

std::string MsgName(ULONG msg)
{
    static const struct {
        ULONG msg;
        const char* name;
    } names[] = {
        {WM_CREATE, "WM_CREATE"},
        {WM_DESTROY, "WM_DESTROY"},
        {WM_SIZE, "WM_SIZE"},
        {WM_COMMAND, "WM_COMMAND"},
        {WM_PAINT, "WM_PAINT"},
        {WM_CLOSE, "WM_CLOSE"},
        {WM_QUIT, "WM_QUIT"},
        {UM_WORKER_READY, "UM_WORKER_READY"},
        {UM_SET_REGION, "UM_SET_REGION"},
        {UM_SET_LIMIT, "UM_SET_LIMIT"},
        {UM_MAKE_PALETTE, "UM_MAKE_PALETTE"},
        {UM_RESIZE, "UM_RESIZE"},
        {UM_QUIT, "UM_QUIT"},
        {UM_WORKER_GONE, "UM_WORKER_GONE"},
        {UM_CALC_STARTED, "UM_CALC_STARTED"},
        {UM_CALC_DONE, "UM_CALC_DONE"},
        {UM_SAVE_STARTED, "UM_SAVE_STARTED"},
        {UM_SAVE_DONE, "UM_SAVE_DONE"},
        {UM_LOAD_STARTED, "UM_LOAD_STARTED"},
        {UM_IMAGE_SIZE, "UM_IMAGE_SIZE"},
        {UM_LOAD_DONE, "UM_LOAD_DONE"},
        {UM_LOAD_REASON, "UM_LOAD_REASON"},
        {UM_HOLD, "UM_HOLD"},
        {UM_PAN_BY, "UM_PAN_BY"},
        {UM_PAN_DONE, "UM_PAN_DONE"},
        {WM_TIMER, "WM_TIMER"},
        {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
    };
    for (const auto& n : names)
        if (n.msg == msg)
            return n.name;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04x", msg);
    return buf;
}

namespace {

std::string Describe(ULONG msg, unsigned flags, ULONG mp1)
{
    std::ostringstream os;
    os << MsgName(msg) << ((flags & posted) ? " posted" : "") << ((flags & sent) ? " sent" : "")
       << ((flags & optional) ? " optional" : "");
    if (flags & wparam)
        os << " mp1=" << mp1;
    return os.str();
}

}  // namespace

void CompareSequence(const std::vector<Recorded>& actual, const Entry* expected, size_t cExpected,
                     const char* context, const char* file, int line)
{
    size_t a = 0, e = 0;
    std::string failure;
    while (e < cExpected && failure.empty()) {
        const Entry& exp = expected[e];
        // An entry with neither posted nor sent accepts either way of arrival, and mp1 counts only
        // with wparam.
        const bool fMatch = a < actual.size() && actual[a].msg == exp.msg &&
                            (!(exp.flags & (posted | sent)) || (actual[a].flags & exp.flags & (posted | sent))) &&
                            (!(exp.flags & wparam) || actual[a].mp1 == exp.mp1);
        if (fMatch) {
            ++a;
            ++e;
        } else if (exp.flags & optional) {
            // Skips the entry but keeps the message: for A, optional B, C against a log of A, C,
            // the B entry is passed over and C then meets its own entry.
            ++e;
        } else {
            std::ostringstream os;
            os << "index " << e << ": expected " << Describe(exp.msg, exp.flags, exp.mp1) << ", got "
               << (a < actual.size() ? Describe(actual[a].msg, actual[a].flags, actual[a].mp1) : "nothing");
            failure = os.str();
        }
    }
    // Messages left over after the last entry fail too, so an empty table demands an empty log.
    if (failure.empty() && a < actual.size())
        failure = "unexpected " + Describe(actual[a].msg, actual[a].flags, actual[a].mp1) + " after the sequence";
    if (failure.empty())
        return;
    std::ostringstream all;
    for (const auto& r : actual)
        all << "\n    " << Describe(r.msg, r.flags, r.mp1);
    ADD_FAILURE_AT(file, line) << context << ": " << failure << "\n  received:" << all.str();
}

}  // namespace msgseq
