#include "base/LinkThread.h"

#include <pthread.h>
#include <sched.h>

CLinkThread::~CLinkThread()
{
    // The owner's destructor ends here; a thread still inside the body must not outlive the
    // object it works on.
    Stop(-1);
}

bool CLinkThread::Running() const { return m_thread.joinable() && !m_exit.IsSet(); }

void CLinkThread::Reap()
{
    if (m_thread.joinable() && m_exit.IsSet())
        m_thread.join();
}

bool CLinkThread::Start(std::function<void()> body)
{
    Reap();
    if (m_thread.joinable())
        return false;
    m_stop.Clear();
    m_exit.Clear();
    m_thread = std::thread([this, body = std::move(body)] {
        SetTimeCriticalPriority();
        body();
        m_exit.Set();
    });
    return true;
}

bool CLinkThread::Stop(int timeoutMs)
{
    if (!m_thread.joinable())
        return true;
    m_stop.Set();
    if (!m_exit.Wait(timeoutMs))
        return false;
    m_thread.join();
    return true;
}

void SetTimeCriticalPriority()
{
    // A middle real-time priority: above every normal thread, below the kernel's own.
    sched_param param{};
    param.sched_priority = (sched_get_priority_min(SCHED_FIFO) + sched_get_priority_max(SCHED_FIFO)) / 2;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}
