#pragma once
// The thread of one connection (or of the poller): started at time-critical priority, asked to
// end through its stop event, and waited for through its exit event, which the thread sets as
// its very last action. A thread that did not end in time is never doubled: Start refuses
// until it has ended, so two threads never share one object and one port.
#include <functional>
#include <thread>

#include "base/EventFd.h"

class CLinkThread {
public:
    CLinkThread() = default;
    ~CLinkThread();
    CLinkThread(const CLinkThread&) = delete;
    CLinkThread& operator=(const CLinkThread&) = delete;

    // Clears the stop and exit events and runs `body` on a new thread. False when the previous
    // thread is still running.
    bool Start(std::function<void()> body);
    // Sets the stop event and waits at most timeoutMs (< 0: for ever) for the thread to end.
    // True when no thread is left running.
    bool Stop(int timeoutMs);
    bool Running() const;
    // True from Start until a Stop has seen the thread end.
    bool HasThread() const { return m_thread.joinable(); }
    // The body waits on this in its poll() and clears it when it sees it.
    CEventFd& StopEvent() { return m_stop; }

private:
    // Joins a thread that has already signalled its end.
    void Reap();

    CEventFd m_stop;
    CEventFd m_exit;
    std::thread m_thread;
};

// SCHED_FIFO when the system permits it, else the normal policy; never fatal.
void SetTimeCriticalPriority();
