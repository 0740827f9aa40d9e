/*
 * Runs a HID connection to the board on its own thread, which the poller starts and stops through
 * the IConnection calls. Run opens the transport and then waits in poll(), sending device reports
 * to OnReport and timer ticks to OnTick. OnTick sends the next CDevice command when idle. OnReport
 * matches answers against the command sent and passes pushed reports to CDevice. m_ioState goes
 * IDLE to SENT on a send, back to IDLE on the matching answer, and to STOPPED on any failure,
 * after which the thread only waits to be stopped.
 */
#include "links/HidLink.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <poll.h>

#include "base/Error.h"
#include "protocol/Device.h"

namespace {
// Input reports the board sends on its own; they never answer a command.
constexpr uint8_t kReportMainStatus = 1;
constexpr uint8_t kReportUnsolicited = 7;
constexpr std::size_t kOutputHeader = 2; // report id, command
} // namespace

CHidLink::CHidLink(CDevice& device, TransportFactory transports) : m_device(device), m_transports(std::move(transports))
{
}

CHidLink::~CHidLink() { m_thread.Stop(-1); }

// The result is rounded to the nearest millisecond. For example, 500.4 ms gives 500, which does
// not yet exceed kStatusSilenceMs.
int64_t CHidLink::ElapsedMs(Clock::time_point since)
{
    return std::llround(std::chrono::duration<double, std::milli>(Clock::now() - since).count());
}

HidDeviceInfo CHidLink::Properties() const
{
    // Other threads read this copy while the link thread rewrites it at each open, hence its own
    // mutex.
    std::lock_guard lock(m_propertiesMutex);
    return m_properties;
}

// ---------------------------------------------------------------- poller side

void CHidLink::SetTarget(const std::string&, const std::string& node) { m_node = node; }

void CHidLink::Start()
{
    if (m_thread.Running())
        return; // the old thread still owns the device; the poller tries again next tick
    // The state is set before the new thread exists, so the poller's next tick already sees an
    // opening link.
    m_status.SetState(LINK_OPENING);
    m_thread.Start([this] { Run(); });
}

void CHidLink::Stop()
{
    if (!m_thread.Stop(kStopWaitMs))
        m_status.Fail("WAIT_TIMEOUT", m_status.ErrorState());
}

void CHidLink::Restart()
{
    // If Stop timed out, the old thread is still running, and Start returns without starting
    // anything.
    Stop();
    Start();
}

// ---------------------------------------------------------------- link thread

void CHidLink::Run()
{
    // A previous run may have left m_ioState at STOPPED, so it is reset first.
    m_running = true;
    m_ioState = IO_IDLE;
    // The first tick fires after 1 ms and then every 20 ms.
    if (!m_timer.Arm(1, kTickMs)) {
        m_status.SetState(LINK_OPENING);
        // A failed arm or open leaves m_ioState at STOPPED, so the loop below skips the device and
        // ignores ticks until it is told to stop.
        Failure("SetWaitableTimer Failed", errno);
    } else if (OpenDevice()) {
        m_ioState = IO_IDLE;
        m_status.SetState(LINK_OPEN);
        // Both clocks start at open, so the 500 ms silence and 100 ms response timeouts count from
        // here.
        m_lastSend = m_lastReceive = Clock::now();
    }

    while (m_running) {
        // Once stopped or without a transport, the device fd is given to poll() as -1, so a dead
        // device cannot keep waking the loop.
        const bool reading = m_ioState != IO_STOPPED && m_transport && m_transport->Fd() >= 0;
        pollfd fds[3] = {
            {m_thread.StopEvent().Fd(), POLLIN, 0},
            {reading ? m_transport->Fd() : -1, POLLIN, 0},
            {m_timer.Fd(), POLLIN, 0},
        };
        if (::poll(fds, 3, -1) < 0) {
            if (errno != EINTR)
                Failure("WAIT_FAILED", errno);
            continue;
        }
        if (fds[0].revents & POLLIN) {
            m_thread.StopEvent().Clear();
            m_running = false;
        } else if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            OnReport();
        } else if (fds[2].revents & POLLIN) {
            OnTick();
        }
    }
    // On exit the timer is cancelled, the transport closed and freed, and the state left at
    // LINK_CLOSED for the poller to see.
    m_timer.Cancel();
    if (m_transport)
        m_transport->Close();
    m_transport.reset();
    m_status.SetState(LINK_CLOSED);
}

bool CHidLink::OpenDevice()
{
    m_status.SetState(LINK_OPENING);
    // A missing factory, or one that does not know the node, leaves no transport, and the check
    // below refuses it.
    m_transport = m_transports ? m_transports(m_node) : nullptr;
    HidDeviceInfo info;
    // Every buffer here is sized for the longest report the board defines; a device that
    // declares more is refused before anything is read into them.
    if (!m_transport || !m_transport->ReadProperties(info) || info.inputReportLength == 0 ||
        info.inputReportLength > kMaxHidReport || info.outputReportLength <= kOutputHeader ||
        info.outputReportLength > kMaxHidReport) {
        ProtocolError("Could not read HID properties");
        return false;
    }
    // m_info is the link thread's own copy. m_properties is the locked copy that Properties()
    // returns.
    m_info = info;
    {
        std::lock_guard lock(m_propertiesMutex);
        m_properties = info;
    }
    if (!m_transport->Open()) {
        Failure("Hid CreateFile Failed", errno);
        return false;
    }
    // Reports queued before this run answer nothing we asked: drop them.
    for (;;) {
        // The loop ends only when ReadReport returns 0, so it empties whatever is already queued.
        const ssize_t n = m_transport->ReadReport(std::span<uint8_t>(m_input.data(), m_info.inputReportLength));
        if (n == 0)
            break;
        if (n < 0) {
            Failure("HID ReadFile Failed", errno);
            return false;
        }
    }
    return true;
}

void CHidLink::OnReport()
{
    if (m_ioState == IO_STOPPED)
        return;
    // Each wake reads exactly one report. A zero-length read means nothing was there.
    const ssize_t n = m_transport->ReadReport(std::span<uint8_t>(m_input.data(), m_info.inputReportLength));
    if (n == 0)
        return;
    if (n < 0) {
        Failure("HID GetOverlappedResult failed", errno);
        return;
    }
    // Tracing happens before the length check, so reads of the wrong size also appear in the
    // trace.
    if (m_trace)
        m_trace(TraceDirection::Receive, std::span<const uint8_t>(m_input.data(), static_cast<std::size_t>(n)));
    if (static_cast<std::size_t>(n) != m_info.inputReportLength) {
        Failure("HID failed to read HID report", 0);
        return;
    }
    m_lastReceive = Clock::now();
    // Any full-length report counts as contact, before its content is looked at.
    m_status.SetState(LINK_COMMUNICATING);

    // The report id decides the layout. Id 1 is MAIN_STATUS with its record at byte 1. Ids 2 to 6
    // have the type at byte 1 and the record at byte 2. Id 7 has its type at byte 1 and a record
    // starting at that same byte. Any other id has its type at byte 1 and the whole report as its
    // record.
    const uint8_t id = m_input[0];
    uint8_t type;
    std::size_t recordAt;
    if (id == kReportMainStatus) {
        type = RSP_MAIN_STATUS;
        recordAt = 1;
    } else if (id >= 2 && id <= 6) {
        type = m_input[1];
        recordAt = 2;
    } else if (id == kReportUnsolicited) {
        type = m_input[1];
        recordAt = 1;
    } else {
        type = m_input[1];
        recordAt = 0;
    }
    const std::span<const uint8_t> record(m_input.data() + recordAt, m_info.inputReportLength - recordAt);

    // Pushed reports (ids 1 and 7) never end a wait for an answer. Any other report arriving while
    // a command is out must decode to that command's number, or the link stops with a protocol
    // error.
    const bool pushed = id == kReportMainStatus || id == kReportUnsolicited;
    if (m_ioState == IO_SENT && !pushed) {
        const uint8_t answer = m_device.DecodeResponse(type, record);
        if (answer == m_commandSent) {
            m_ioState = IO_IDLE;
            m_commandSent = 0;
        } else {
            ProtocolError("Response " + std::to_string(answer) + " is not correct for command sent " +
                          std::to_string(m_commandSent) + ".");
        }
    } else if (m_device.Identified()) {
        // What the board says on its own only makes sense once we know which board it is.
        m_device.DecodeResponse(type, record);
    }
}

void CHidLink::OnTick()
{
    // The timer is cleared first so its fd does not stay readable.
    m_timer.Clear();
    if (m_ioState == IO_STOPPED)
        return;
    // When idle, more than 500 ms without any input report stops the link, and otherwise the next
    // command, if there is one, is sent. While waiting, no answer within 100 ms of the send stops
    // it.
    if (m_ioState == IO_IDLE) {
        if (ElapsedMs(m_lastReceive) > kStatusSilenceMs)
            ProtocolError("Timed out waiting for HID status.");
        else
            Send();
    } else if (ElapsedMs(m_lastSend) > kResponseTimeoutMs) {
        ProtocolError("Timed out waiting for HID response for command " + std::to_string(m_commandSent) + ".");
    }
}

void CHidLink::Send()
{
    const OutgoingCommand next = m_device.GetNextCommand();
    if (next.command == CMD_NONE)
        return; // no keep-alive: the board's pushed status keeps the link alive
    // A payload is never cut to fit: a report too short for it is the device's fault.
    if (kOutputHeader + next.length > m_info.outputReportLength) {
        ProtocolError("Command " + std::to_string(next.command) + " does not fit the HID output report.");
        return;
    }
    // The unused tail is zeroed, because the whole declared output length is always written.
    std::fill(m_output.begin(), m_output.begin() + m_info.outputReportLength, 0);
    // The report id is chosen from the payload length by HidReportIdForLength.
    m_output[0] = HidReportIdForLength(next.length);
    m_output[1] = next.command;
    std::memcpy(m_output.data() + kOutputHeader, next.payload.data(), next.length);
    // m_commandSent is the number OnReport compares the answer against.
    m_commandSent = next.command;
    m_ioState = IO_SENT;
    m_lastSend = Clock::now();
    const std::span<const uint8_t> report(m_output.data(), m_info.outputReportLength);
    if (m_trace)
        m_trace(TraceDirection::Transmit, report);
    const ssize_t n = m_transport->WriteReport(report);
    // A short write also counts as a failure. With no errno to pass on, EIO is used.
    if (n < 0 || static_cast<std::size_t>(n) != report.size())
        Failure("HID WriteFile Failed", n < 0 ? errno : EIO);
}

void CHidLink::Failure(const char* text, int error)
{
    // Both Failure and ProtocolError stop I/O. Failure appends the errno text when error is
    // non-zero, while ProtocolError instead resets both clocks.
    m_ioState = IO_STOPPED;
    m_status.Fail(error ? CError::FromErrno(text, error).Message() : std::string(text), m_status.ErrorState());
}

void CHidLink::ProtocolError(std::string text)
{
    m_lastSend = m_lastReceive = Clock::now();
    m_ioState = IO_STOPPED;
    m_status.Fail(std::move(text), m_status.ErrorState());
}
