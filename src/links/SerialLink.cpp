/*
 * Runs the serial request/response loop on its own thread. The poller configures and controls the
 * link with SetTarget, Start, Stop, Reset and Restart, and reads the outcome through m_status. Run
 * opens and configures the port, then loops on a poll over the stop event, the reset event, the
 * port and a periodic timer. On an idle tick it encodes the device's next command (or a
 * keep-alive) and writes it. It then reads a fixed header and the payload into m_rx, checks the
 * checksum and passes the frame to the device, which must answer the command sent. m_ioState
 * tracks this sequence, and every failure sets IO_STOPPED until a reset or restart.
 */
#include "links/SerialLink.h"

#include <cerrno>
#include <cmath>
#include <poll.h>
#include <sys/stat.h>
#include <thread>

#include "base/Error.h"
#include "protocol/Device.h"

namespace {
void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
} // namespace

CSerialLink::CSerialLink(CDevice& device) : m_device(device) {}

CSerialLink::~CSerialLink() { m_thread.Stop(-1); }

int64_t CSerialLink::ElapsedMs(Clock::time_point since)
{
    // Rounded to the nearest millisecond: 1.6 ms gives 2.
    return std::llround(std::chrono::duration<double, std::milli>(Clock::now() - since).count());
}

// ---------------------------------------------------------------- poller side

void CSerialLink::SetTarget(const std::string& name, const std::string& node)
{
    m_name = name;
    m_node = node;
    // Only a node discovery mapped (or a path given as is) is ever opened; a path that exists
    // but is no character device cannot be a port.
    struct stat st {};
    // A node that does not exist is not refused here. Open then fails on it with its own errno.
    m_refused = node.empty() || (::stat(node.c_str(), &st) == 0 && !S_ISCHR(st.st_mode));
    if (m_refused)
        m_status.Fail(name + " is not a COM port", LINK_FAILED);
}

void CSerialLink::Start()
{
    // A refused target never starts, and keeps the failure SetTarget recorded.
    if (m_refused)
        return;
    // A thread left over from a stop that timed out still owns the port: the link stays failed
    // and the poller tries again at its next tick.
    if (m_thread.Running())
        return;
    // Set before the thread starts, so the poller sees OPENING at once.
    m_status.SetState(LINK_OPENING);
    m_thread.Start([this] { Run(); });
}

void CSerialLink::Stop()
{
    const bool hadThread = m_thread.HasThread();
    // A stop that times out leaves the link failed. A refused link keeps its refusal instead of
    // turning CLOSED.
    if (!m_thread.Stop(kStopWaitMs)) {
        m_status.Fail("Serial WAIT_TIMEOUT", LINK_FAILED);
    } else if (!m_refused) {
        m_status.SetState(LINK_CLOSED);
    }
    if (hadThread)
        Sleep(kStopSettleMs);
}

// Only signals the event. The link thread does the purge and restart in Run.
void CSerialLink::Reset() { m_reset.Set(); }

void CSerialLink::Restart()
{
    Stop();
    Start();
}

// ---------------------------------------------------------------- link thread

void CSerialLink::Run()
{
    // IO_STOPPED until BeginRun, so a tick that comes early sends nothing.
    m_running = true;
    m_ioState = IO_STOPPED;
    m_status.SetState(LINK_OPENING);
    if (!m_port.Open(m_node)) {
        // The port never opened, so there is nothing to close. The thread ends with the link
        // failed.
        SystemFailure("serial CreateFile failed", errno);
        return;
    }
    if (!m_port.Configure(SerialSettings{115200, SerialParity::None, 8, 1})) {
        if (errno == ENOTTY) {
            // Something that opens but has no terminal settings at all (/dev/null, a FIFO).
            m_port.Close();
            m_status.Fail(m_name + " is not a COM port", LINK_FAILED);
            return;
        }
        // Recorded; the run still begins with whatever settings the port keeps.
        m_status.SetFailureText(CError::FromErrno("serial SetCommState failed", errno).Message());
    }
    // DTR/RTS failures are recorded only; the run still begins.
    if (!m_port.SetDtr(true) || !m_port.SetRts(true))
        m_status.SetFailureText(CError::FromErrno("serial SetCommState failed", errno).Message());
    // Purged before the first command so stale bytes in the port cannot be taken for a response.
    Purge();
    BeginRun();

    while (m_running) {
        bool stop = false, reset = false, readDone = false, writeDone = false, tick = false;
        // False after an interrupted or failed poll. After a failure m_ioState is IO_STOPPED, and
        // the loop waits for a stop or a reset.
        if (!Wait(stop, reset, readDone, writeDone, tick))
            continue;
        // One event is handled per pass, in this order. A completion already recorded in
        // m_readComplete or m_writeComplete stays set for the next pass.
        if (stop) {
            m_thread.StopEvent().Clear();
            m_running = false;
        } else if (reset) {
            m_reset.Clear();
            Purge();
            BeginRun();
        } else if (readDone) {
            OnReadDone();
        } else if (writeDone) {
            OnWriteDone();
        } else if (tick) {
            OnTick();
        }
    }
    Purge();
    m_port.Close();
    m_status.SetState(LINK_CLOSED);
}

bool CSerialLink::Wait(bool& stop, bool& reset, bool& readDone, bool& writeDone, bool& tick)
{
    const bool reading = m_readPending && !m_readComplete;
    const short portEvents = static_cast<short>((reading ? POLLIN : 0) | (m_writePending ? POLLOUT : 0));
    // The port is watched only while something is pending: a hung-up port reports POLLHUP
    // whatever is asked, and must not wake an idle link.
    pollfd fds[4] = {
        {m_thread.StopEvent().Fd(), POLLIN, 0},
        {m_reset.Fd(), POLLIN, 0},
        {portEvents ? m_port.Fd() : -1, portEvents, 0},
        {m_timer.Fd(), POLLIN, 0},
    };
    // Zero timeout while a completion is already recorded, so poll does not block on work that is
    // done.
    const int timeout = (m_readComplete || m_writeComplete) ? 0 : -1;
    if (::poll(fds, 4, timeout) < 0) {
        if (errno != EINTR)
            SystemFailure("WAIT_FAILED", errno);
        return false;
    }
    stop = fds[0].revents & POLLIN;
    reset = fds[1].revents & POLLIN;
    // POLLHUP or POLLERR also count as done, so OnReadDone reads and finds the failure itself.
    readDone = m_readComplete || (reading && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)));
    writeDone = m_writeComplete || (m_writePending && (fds[2].revents & (POLLOUT | POLLHUP | POLLERR)));
    tick = fds[3].revents & POLLIN;
    return true;
}

void CSerialLink::Purge()
{
    // The timer is cancelled before the purge and cleared after it, so a tick that fired meanwhile
    // is dropped.
    m_timer.Cancel();
    Sleep(10);
    m_port.Purge();
    Sleep(10);
    DropPendingIo();
    m_timer.Clear();
}

void CSerialLink::BeginRun()
{
    m_status.SetState(LINK_OPEN);
    m_ioState = IO_IDLE;
    m_commandSent = 0;
    m_lastResponse = m_lastSend = Clock::now();
    if (!m_timer.Arm(1, kTickMs))
        SystemFailure("SetWaitableTimer Failed", errno);
}

void CSerialLink::OnTick()
{
    m_timer.Clear();
    if (m_ioState == IO_STOPPED)
        return;
    // While waiting for an answer, a send older than kResponseTimeoutMs ends the run as a protocol
    // error. Younger ones just wait.
    const int64_t elapsed = ElapsedMs(m_lastSend);
    if (m_ioState != IO_IDLE) {
        if (elapsed > kResponseTimeoutMs) {
            // Dropping the pending read and write is the whole of a cancel here; it cannot fail.
            ProtocolError("Timed out waiting for serial response for command " + std::to_string(m_commandSent) + ".");
        }
        return;
    }
    Send();
}

void CSerialLink::Send()
{
    OutgoingCommand next = m_device.GetNextCommand();
    // A keep-alive goes out only when the device has nothing to send and no response has arrived
    // for more than kKeepAliveMs.
    if (next.command == CMD_NONE) {
        if (ElapsedMs(m_lastResponse) <= kKeepAliveMs)
            return;
        next = OutgoingCommand{CDevice::KeepAliveCommand(m_device.DeviceType())};
    }
    const std::vector<uint8_t> frame = EncodeFrame(next.command, next.Payload());
    std::copy(frame.begin(), frame.end(), m_tx.begin());
    m_txLength = frame.size();
    m_txDone = 0;
    // CompleteFrame compares the device's answer with this value.
    m_commandSent = next.command;
    m_ioState = IO_SENT;
    m_lastSend = Clock::now();
    Trace(TraceDirection::Transmit, m_tx.data(), m_txLength);
    m_writePending = true;
    // Writes what the port takes now. The rest goes out when POLLOUT wakes the loop.
    ContinueWrite();
}

void CSerialLink::ContinueWrite()
{
    const ssize_t n = m_port.WriteSome(std::span<const uint8_t>(m_tx.data() + m_txDone, m_txLength - m_txDone));
    if (n < 0) {
        SystemFailure("serial WriteFile failed", errno);
        return;
    }
    // Partial writes accumulate. A 10-byte frame taken as 6 then 4 completes on the second call.
    m_txDone += static_cast<std::size_t>(n);
    if (m_txDone == m_txLength) {
        m_writePending = false;
        m_writeComplete = true;
    }
}

void CSerialLink::OnWriteDone()
{
    // Woken by POLLOUT with part of the frame left: write more, and read only once all of it has
    // gone.
    if (!m_writeComplete) {
        ContinueWrite();
        if (!m_writeComplete)
            return;
    }
    m_writeComplete = false;
    // A write failure has already stopped the run.
    if (m_ioState == IO_STOPPED)
        return;
    m_ioState = IO_HEADER;
    // The header goes to the start of m_rx.
    StartRead(0, kFrameHeaderSize, true);
}

void CSerialLink::StartRead(std::size_t offset, std::size_t count, bool header)
{
    // The payload is read right behind the header, so the whole frame is contiguous for the trace
    // and the checksum.
    m_readOffset = offset;
    m_readWanted = count;
    m_readGot = 0;
    m_readPending = true;
    m_readComplete = false;
    // The bytes may be there already; a read that cannot even begin is its own failure.
    if (ReadAvailable() < 0) {
        if (header)
            SystemFailure("Failed to read from serial port", 0);
        else
            SystemFailure("serial ReadFile failed", errno);
    }
}

ssize_t CSerialLink::ReadAvailable()
{
    // Asks only for the bytes still missing, so a read never runs into the next part.
    const ssize_t n = m_port.Read(std::span<uint8_t>(m_rx.data() + m_readOffset + m_readGot, m_readWanted - m_readGot));
    if (n > 0) {
        m_readGot += static_cast<std::size_t>(n);
        if (m_readGot == m_readWanted)
            m_readComplete = true;
    }
    return n;
}

void CSerialLink::OnReadDone()
{
    if (m_ioState == IO_STOPPED)
        return;
    if (!m_readComplete) {
        ssize_t n = ReadAvailable();
        // Woken with nothing to read: the other end has gone (hang-up, end of file).
        if (n == 0) {
            errno = EIO;
            n = -1;
        }
        if (n < 0) {
            const int error = errno;
            // A stream that breaks in the middle of a part is a short response; one that fails
            // before any of it arrived is a failure of the port.
            if (m_readGot > 0) {
                Trace(TraceDirection::Receive, m_rx.data(), m_readOffset + m_readGot);
                ProtocolError(m_ioState == IO_HEADER ? "did not read 4 bytes of response header"
                                                     : "did not read body of response packet");
            } else {
                SystemFailure("serial GetOverlappedResult failed", error);
            }
            return;
        }
        if (!m_readComplete)
            return;
    }
    m_readPending = m_readComplete = false;

    if (m_ioState == IO_HEADER) {
        // If the header does not decode, its bytes are traced before the run ends as a protocol
        // error.
        if (!DecodeFrameHeader(std::span<const uint8_t>(m_rx.data(), kFrameHeaderSize), m_header)) {
            Trace(TraceDirection::Receive, m_rx.data(), kFrameHeaderSize);
            ProtocolError("too many parameters in serial response");
            return;
        }
        m_ioState = IO_PAYLOAD;
        // A zero-length payload goes straight to CompleteFrame with no second read.
        if (m_header.length != 0) {
            StartRead(kFrameHeaderSize, m_header.length, false);
            return;
        }
    }
    CompleteFrame();
}

void CSerialLink::CompleteFrame()
{
    const std::span<const uint8_t> payload(m_rx.data() + kFrameHeaderSize, m_header.length);
    Trace(TraceDirection::Receive, m_rx.data(), kFrameHeaderSize + m_header.length);
    if (!FrameChecksumMatches(m_header, payload)) {
        ProtocolError("response checksum from device was wrong");
        return;
    }
    // Any frame with a good checksum counts as a response for the keep-alive timer, even when its
    // answer turns out wrong.
    m_lastResponse = Clock::now();
    const uint8_t answer = m_device.DecodeResponse(m_header.type, payload);
    // The expected answer puts the link back to IO_IDLE, so the next tick sends again.
    if (answer == m_commandSent) {
        m_ioState = IO_IDLE;
        m_commandSent = 0;
        m_status.SetState(LINK_COMMUNICATING);
    } else {
        ProtocolError("Response " + std::to_string(answer) + " is not correct for command sent " +
                      std::to_string(m_commandSent) + ".");
    }
}

void CSerialLink::Trace(TraceDirection direction, const uint8_t* bytes, std::size_t count)
{
    if (m_trace)
        m_trace(direction, std::span<const uint8_t>(bytes, count));
}

void CSerialLink::DropPendingIo()
{
    // Clears both the pending and the completed flags, so Wait neither watches the port nor
    // reports a stale completion.
    m_readPending = m_readComplete = false;
    m_writePending = m_writeComplete = false;
}

void CSerialLink::SystemFailure(const char* text, int error)
{
    DropPendingIo();
    m_ioState = IO_STOPPED;
    // Resetting m_lastSend keeps OnTick's timeout measuring from this failure.
    m_lastSend = Clock::now();
    m_status.Fail(error ? CError::FromErrno(text, error).Message() : std::string(text), LINK_FAILED);
}

void CSerialLink::ProtocolError(std::string text)
{
    DropPendingIo();
    m_ioState = IO_STOPPED;
    m_lastSend = Clock::now();
    // The state chosen depends on the current link state: OPENING or OPEN gives
    // LINK_ERROR_BEFORE_CONTACT, and any other state gives LINK_ERROR_AFTER_CONTACT.
    m_status.Fail(std::move(text), m_status.ErrorState());
}
