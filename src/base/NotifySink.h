#pragma once
// The one way the core talks to the user interface: notifications posted into a FIFO.
// Nothing in the core ever waits for the receiver; the GUI turns each one into a queued Qt
// event, the CLI prints it.
#include <condition_variable>
#include <cstdint>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "base/NotifyCodes.h"

struct Notification {
    uint32_t message = 0;
    int64_t wParam = 0;
    int64_t lParam = 0;
    // A copy; the sender keeps nothing. WM_LOG_MESSAGE: the display line. WM_FIRMWARE_NOTIFY: the
    // file title of a start code, the failure detail of an end code.
    std::string text;
};

class INotifySink {
public:
    virtual ~INotifySink() = default;
    // Must not block on the receiver.
    virtual void Post(Notification n) = 0;
};

// A thread-safe FIFO sink for receivers that pull: the CLI, tests.
class CNotificationQueue final : public INotifySink {
public:
    void Post(Notification n) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(n));
        }
        m_ready.notify_one();
    }

    std::optional<Notification> Take(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        if (!m_ready.wait_for(lock, timeout, [this] { return !m_queue.empty(); }))
            return std::nullopt;
        Notification n = std::move(m_queue.front());
        m_queue.pop_front();
        return n;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Notification> m_queue;
};
