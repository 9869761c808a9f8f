// A message queue on a thread of its own that takes nothing: requests
// posted to it stay there for a test to read, as a worker's would while it
// is busy.
#pragma once

#include <future>
#include <thread>
#include <vector>

#include "platform/core/inspect.h"
#include "platform/pm.h"

class IdleQueue {
public:
    IdleQueue()
    {
        std::promise<HMQ> queue;
        m_thread = std::thread([&] {
            HMQ hmqOwn = WinCreateMsgQueue(0, 0);
            queue.set_value(hmqOwn);
            m_done.get_future().wait();
            WinDestroyMsgQueue(hmqOwn);
        });
        hmq = queue.get_future().get();
    }
    ~IdleQueue()
    {
        m_done.set_value();
        m_thread.join();
    }
    IdleQueue(const IdleQueue&) = delete;
    IdleQueue& operator=(const IdleQueue&) = delete;

    // The messages waiting in it, oldest first.
    std::vector<ULONG> Requests() const
    {
        std::vector<ULONG> out;
        for (const QMSG& q : NullPeekQueue(hmq))
            out.push_back(q.msg);
        return out;
    }

    HMQ hmq = NULLHANDLE;

private:
    std::thread m_thread;
    std::promise<void> m_done;
};
