#pragma once
// CHidLink: the command set to the main board over USB HID. Commands go out in output reports,
// answers come back in input reports, and the board pushes its MAIN_STATUS on its own; more
// than 500 ms without any input report while idle counts as a lost connection. One thread per
// run waits in one poll() on stop, the device and the 20 ms tick (in that order of precedence).
// The poller answers every failure by stopping the thread and starting a new one.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/LinkThread.h"
#include "base/TickTimer.h"
#include "links/Connection.h"
#include "links/HidTransport.h"
#include "links/LinkStatus.h"
#include "links/LinkTrace.h"

class CDevice;

class CHidLink final : public IConnection {
public:
    using TransportFactory = std::function<std::unique_ptr<IHidTransport>(const std::string& node)>;

    static constexpr int kTickMs = 20;
    static constexpr int kResponseTimeoutMs = 100;
    static constexpr int kStatusSilenceMs = 500;
    static constexpr int kStopWaitMs = 5000;

    CHidLink(CDevice& device, TransportFactory transports);
    ~CHidLink() override;

    void SetTrace(LinkTrace trace) { m_trace = std::move(trace); }

    void SetTarget(const std::string& name, const std::string& node) override;
    void Start() override;
    // Waits at most 5000 ms; a thread that did not end leaves the failure "WAIT_TIMEOUT".
    void Stop() override;
    // A HID link has no purge: both recoveries are a stop and a fresh start.
    void Reset() override { Restart(); }
    void Restart() override;
    int32_t State() const override { return m_status.State(); }
    std::string FailureText() const override { return m_status.FailureText(); }

    // The device's strings, ids and report lengths as read by the last open.
    HidDeviceInfo Properties() const;

private:
    enum IoState : int32_t { IO_IDLE = 0, IO_SENT = 1, IO_STOPPED = 2 };
    using Clock = std::chrono::steady_clock;

    void Run();
    bool OpenDevice();
    void OnReport();
    void OnTick();
    void Send();
    void Failure(const char* text, int error);
    void ProtocolError(std::string text);
    static int64_t ElapsedMs(Clock::time_point since);

    CDevice& m_device;
    TransportFactory m_transports;
    LinkTrace m_trace;
    CLinkStatus m_status;
    CLinkThread m_thread;
    CTickTimer m_timer;
    std::string m_node;

    mutable std::mutex m_propertiesMutex;
    HidDeviceInfo m_properties;

    // Everything below belongs to the link's thread.
    std::unique_ptr<IHidTransport> m_transport;
    HidDeviceInfo m_info;
    int32_t m_ioState = IO_STOPPED;
    bool m_running = false;
    Clock::time_point m_lastSend;
    Clock::time_point m_lastReceive;
    uint8_t m_commandSent = 0;
    std::array<uint8_t, kMaxHidReport> m_output{};
    std::array<uint8_t, kMaxHidReport> m_input{};
};
