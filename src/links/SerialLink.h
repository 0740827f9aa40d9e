#pragma once
// CSerialLink: the command set over a serial port to a relay or sensor card. One thread per
// run waits in one poll() on stop, reset, the port and the 20 ms tick (in that order of
// precedence); every tick it sends what CDevice picks, a keep-alive, or checks the time-out of
// the command in flight. Responses are read in two steps (header, then payload), checked and
// handed to CDevice. The poller reads the link state and failure text every tick.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "base/EventFd.h"
#include "base/LinkThread.h"
#include "base/TickTimer.h"
#include "links/Connection.h"
#include "links/LinkStatus.h"
#include "links/LinkTrace.h"
#include "links/SerialPort.h"
#include "protocol/Frame.h"

class CDevice;

class CSerialLink final : public IConnection {
public:
    static constexpr int kTickMs = 20;
    static constexpr int kResponseTimeoutMs = 100;
    static constexpr int kKeepAliveMs = 50;
    static constexpr int kStopWaitMs = 3000;
    static constexpr int kStopSettleMs = 100;

    explicit CSerialLink(CDevice& device);
    ~CSerialLink() override;

    // Set before Start; runs on the link's thread.
    void SetTrace(LinkTrace trace) { m_trace = std::move(trace); }

    // `node` is the device node discovery mapped the name to (or a path given as is). A name
    // without a node, or a node that is not a character device, is refused with
    // "<name> is not a COM port" and never opened.
    void SetTarget(const std::string& name, const std::string& node) override;
    void Start() override;
    // Waits at most 3000 ms for the thread, then 100 ms more for the port to settle; a thread
    // that did not end leaves LINK_FAILED with "Serial WAIT_TIMEOUT".
    void Stop() override;
    // Purges the port and begins a fresh run without closing it.
    void Reset() override;
    void Restart() override;
    int32_t State() const override { return m_status.State(); }
    std::string FailureText() const override { return m_status.FailureText(); }

private:
    enum IoState : int32_t { IO_IDLE = 0, IO_SENT = 1, IO_HEADER = 2, IO_PAYLOAD = 3, IO_STOPPED = 4 };
    using Clock = std::chrono::steady_clock;

    void Run();
    bool Wait(bool& stop, bool& reset, bool& readDone, bool& writeDone, bool& tick);
    void Purge();
    void BeginRun();
    void OnReadDone();
    void OnWriteDone();
    void OnTick();
    void Send();
    void StartRead(std::size_t offset, std::size_t count, bool header);
    // Takes what the port holds for the part being read: -1 with errno on failure, else the
    // byte count (0 when nothing was waiting).
    ssize_t ReadAvailable();
    void ContinueWrite();
    void CompleteFrame();
    void DropPendingIo();
    void Trace(TraceDirection direction, const uint8_t* bytes, std::size_t count);
    // error 0: the text alone; else "text: <system message>".
    void SystemFailure(const char* text, int error);
    void ProtocolError(std::string text);
    static int64_t ElapsedMs(Clock::time_point since);

    CDevice& m_device;
    LinkTrace m_trace;
    CLinkStatus m_status;
    CLinkThread m_thread;
    CEventFd m_reset;
    CTickTimer m_timer;

    std::string m_name;
    std::string m_node;
    bool m_refused = false;

    // Everything below belongs to the link's thread.
    CSerialPort m_port;
    int32_t m_ioState = IO_STOPPED;
    bool m_running = false;
    Clock::time_point m_lastResponse;
    Clock::time_point m_lastSend;
    uint8_t m_commandSent = 0;
    std::array<uint8_t, kMaxFrame> m_tx{};
    std::size_t m_txLength = 0;
    std::size_t m_txDone = 0;
    bool m_writePending = false;
    bool m_writeComplete = false;
    std::array<uint8_t, kMaxFrame> m_rx{};
    std::size_t m_readOffset = 0; // where the part being read starts in m_rx
    std::size_t m_readWanted = 0;
    std::size_t m_readGot = 0;
    bool m_readPending = false;
    bool m_readComplete = false;
    FrameHeader m_header;
};
