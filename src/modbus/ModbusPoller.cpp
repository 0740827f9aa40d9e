/*
 * Runs the monitor on its own thread, driven by two non-blocking eventfds. The stop fd ends the
 * worker, and because it is shared with both links it also ends any wait they are in. The request
 * fd wakes the worker for a posted open or alarm reset. Requests pass under the mutex; the worker
 * builds its state in m_worker and copies it into m_state for State().
 */
#include "modbus/ModbusPoller.h"

#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Adds one to the eventfd's counter, which keeps the fd readable until it is drained.
void Signal(int fd)
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

// Reads the counter back to zero; if the counter is already zero, the non-blocking read just
// fails.
void Drain(int fd)
{
    uint64_t value;
    [[maybe_unused]] const ssize_t n = ::read(fd, &value, sizeof value);
}

} // namespace

CModbusPoller::CModbusPoller(std::function<void()> onUpdate)
    : m_onUpdate(std::move(onUpdate)),
      m_stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_requestFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    m_monitor.SetStopFd(m_stopFd);
}

CModbusPoller::~CModbusPoller()
{
    Stop();
    ::close(m_stopFd);
    ::close(m_requestFd);
}

void CModbusPoller::Open(const MODBUS_LINK_CONFIG& config)
{
    {
        std::lock_guard lock(m_mutex);
        // A config the worker has not yet taken is replaced, so only the latest one is opened.
        m_openRequest = config;
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    Wake();
}

void CModbusPoller::ClearAlarm()
{
    {
        std::lock_guard lock(m_mutex);
        m_clearAlarmRequest = true;
    }
    Wake();
}

void CModbusPoller::Stop()
{
    if (!m_thread.joinable())
        return;
    Signal(m_stopFd);
    m_thread.join();
    // Cleared after the join, so a later Open starts a worker that does not stop at once.
    Drain(m_stopFd);
}

MODBUS_POLLER_STATE CModbusPoller::State() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void CModbusPoller::Wake() { Signal(m_requestFd); }

void CModbusPoller::Publish()
{
    m_worker.m_view = m_monitor.State();
    m_worker.m_linkUp = m_monitor.LinkUp();
    {
        std::lock_guard lock(m_mutex);
        m_state = m_worker;
    }
    if (m_onUpdate)
        m_onUpdate();
}

void CModbusPoller::Run()
{
    auto nextTick = Clock::now() + kTickPeriod;
    auto nextReopen = Clock::now();
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextTick - Clock::now());
        pollfd fds[2] = {{m_stopFd, POLLIN, 0}, {m_requestFd, POLLIN, 0}};
        // Sleeps until the next tick is due, or returns at once when it is already late.
        const int r = ::poll(fds, 2, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (r > 0 && fds[0].revents)
            break;

        if (r > 0 && fds[1].revents) {
            Drain(m_requestFd);
            std::optional<MODBUS_LINK_CONFIG> open;
            bool clearAlarm = false;
            {
                std::lock_guard lock(m_mutex);
                open.swap(m_openRequest);
                clearAlarm = std::exchange(m_clearAlarmRequest, false);
            }
            if (open) {
                m_worker.m_openError = m_monitor.Open(*open);
                ++m_worker.m_opens;
                // A fresh open starts the pause over; if the open failed, the first retry comes
                // 100 ms later.
                m_backoff.Reset();
                if (m_worker.m_openError)
                    nextReopen = Clock::now() + m_backoff.Next();
            }
            if (clearAlarm) {
                m_worker.m_clearAlarmStatus = m_monitor.ClearAlarm();
                ++m_worker.m_clearAlarms;
            }
            if (open || clearAlarm)
                Publish();
            continue;
        }

        const auto now = Clock::now();
        if (now < nextTick)
            continue;
        nextTick += kTickPeriod;
        // When more than a period late, ticks restart from now instead of running in a burst: for
        // example, a tick due at 100 ms but reached at 230 ms gives 150 < 230, so the next tick is
        // at 280 ms.
        if (nextTick < now)
            nextTick = now + kTickPeriod;

        if (!m_monitor.LinkUp()) {
            m_monitor.Tick();
            if (now >= nextReopen && !m_monitor.Reopen())
                nextReopen = Clock::now() + m_backoff.Next();
        } else if (m_monitor.Tick() == ModbusTick::Ok) {
            m_backoff.Reset();
        } else if (!m_monitor.LinkUp()) {
            // The tick itself found the link dead, so the first reopen waits the backoff pause
            // instead of the next tick.
            nextReopen = Clock::now() + m_backoff.Next();
        }
        Publish();
    }
    // The link belongs to this thread: it is closed before the thread ends.
    m_monitor.Close();
}
