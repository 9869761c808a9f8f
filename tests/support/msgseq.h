// Message-sequence testing: a recording window procedure wraps the one
// under test, and ok_sequence compares what a window received with an
// expected table, reporting the index, the expected and actual entries and
// the caller's file and line, and printing the whole sequence on a mismatch.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pm.h"

namespace msgseq {

enum : unsigned {
    posted = 0x1,    // arrived through the queue
    sent = 0x2,      // called directly (WinSendMsg, window creation)
    optional = 0x4,  // may be missing
    wparam = 0x8,    // compare mp1 as well
};

struct Entry {
    ULONG msg;
    unsigned flags;
    ULONG mp1 = 0;
};

struct Recorded {
    HWND hwnd;
    ULONG msg;
    unsigned flags;
    ULONG mp1;
};

// Records every message the wrapped procedure receives on this thread.
class Recorder {
public:
    static Recorder& Instance();

    void Clear() { m_log.clear(); }
    const std::vector<Recorded>& Log() const { return m_log; }
    std::vector<Recorded> For(HWND hwnd) const;
    void Add(HWND hwnd, ULONG msg, MPARAM mp1);
    void SetDispatching(const QMSG* pqmsg) { m_pDispatching = pqmsg; }

private:
    std::vector<Recorded> m_log;
    const QMSG* m_pDispatching = nullptr;
};

// A window procedure that records and then calls *pfnInner (or
// WinDefWindowProc when pfnInner is null).
MRESULT RecordingWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void SetInnerProc(PFNWP pfnInner);

// Dispatches this thread's messages until the predicate holds. A watchdog
// fails the test instead of letting it hang.
bool PumpUntil(const std::function<bool()>& fDone, std::chrono::milliseconds watchdog = std::chrono::seconds(20));

std::string MsgName(ULONG msg);

void CompareSequence(const std::vector<Recorded>& actual, const Entry* expected, size_t cExpected,
                     const char* context, const char* file, int line);

}  // namespace msgseq

#define ok_sequence(actual, expected, context) \
    msgseq::CompareSequence((actual), (expected), sizeof(expected) / sizeof((expected)[0]), (context), __FILE__, __LINE__)
