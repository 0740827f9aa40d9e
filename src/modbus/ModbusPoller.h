#pragma once
// Runs the Modbus monitor on a worker thread, so the user interface never waits for the link:
// the view posts requests (open, clear alarm) and copies out the latest tables. A link that
// fails is opened again after a growing pause, not on every tick.
#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "modbus/ModbusMonitor.h"

// The pause before the next attempt to open a failed link: 100 ms, doubled on every further
// failure up to 5 s, back to the start once a tick has read the board.
class CModbusReopenBackoff {
public:
    static constexpr std::chrono::milliseconds kFirst{100};
    static constexpr std::chrono::milliseconds kLimit{5000};

    std::chrono::milliseconds Next()
    {
        const auto delay = m_delay;
        m_delay = std::min(m_delay * 2, kLimit);
        return delay;
    }
    void Reset() { m_delay = kFirst; }

private:
    std::chrono::milliseconds m_delay = kFirst;
};

struct MODBUS_POLLER_STATE {
    MODBUS_VIEW_STATE m_view;
    bool m_linkUp = false;
    // The failure of the latest Open (nothing when it succeeded); m_opens counts the opens
    // done, so a view shows each message once.
    std::optional<CError> m_openError;
    int m_opens = 0;
    // The status of the latest "Clear Alarm" (-1 before the first).
    int m_clearAlarmStatus = -1;
    int m_clearAlarms = 0;
};

class CModbusPoller {
public:
    static constexpr std::chrono::milliseconds kTickPeriod{50};

    // `onUpdate` runs on the worker after every change of the state; it must not block.
    explicit CModbusPoller(std::function<void()> onUpdate = {});
    ~CModbusPoller();
    CModbusPoller(const CModbusPoller&) = delete;
    CModbusPoller& operator=(const CModbusPoller&) = delete;

    // Starts the worker (once) and has it close the link in use and open `config`'s.
    void Open(const MODBUS_LINK_CONFIG& config);
    void ClearAlarm();
    // Ends any wait at once, closes the link and joins the worker.
    void Stop();

    MODBUS_POLLER_STATE State() const;

private:
    void Run();
    void Publish();
    void Wake();

    std::function<void()> m_onUpdate;
    int m_stopFd = -1;
    int m_requestFd = -1;
    std::thread m_thread;

    mutable std::mutex m_mutex; // guards the requests and m_state
    std::optional<MODBUS_LINK_CONFIG> m_openRequest;
    bool m_clearAlarmRequest = false;
    MODBUS_POLLER_STATE m_state;

    // The worker's own.
    CModbusMonitor m_monitor;
    CModbusReopenBackoff m_backoff;
    MODBUS_POLLER_STATE m_worker;
};
