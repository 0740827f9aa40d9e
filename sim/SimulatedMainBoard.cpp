/*
 * Simulates the main board as a HID device served over SOCK_SEQPACKET sockets, which hosts reach
 * either through a listening socket at the configured path or through in-process socketpairs
 * handed out by CDoor. Each connection accepted on the board's thread replaces the previous client
 * and receives the declaration datagram, then gets answers to its output reports and a periodic
 * status push. OnPollEvents accepts connections and reads reports, OnReport turns each report into
 * an exchange with the model and queues the encoded answer, and OnTime sends status pushes and
 * carries out scheduled replugs. Unplug closes every way in and can schedule a replug. The door's
 * mutex and eventfd are the only state shared between transport threads and the board's thread.
 */
#include "sim/SimulatedMainBoard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "links/SeqPacketSocket.h"
#include "protocol/Frame.h"

namespace {

// Report id written into byte 0 of every pushed status report, ahead of the status record.
constexpr uint8_t kStatusReportId = 1;

} // namespace

// Lets a caller on any thread connect: one socketpair end goes back to the caller, the other is
// queued under the mutex and the eventfd is signalled so the board's poll loop wakes and collects
// it with TakePending.
class CSimulatedMainBoard::CDoor {
public:
    // Non-blocking so that TakePending can drain the counter by reading until it fails; if
    // creation fails the descriptor is -1, which Ready reports.
    CDoor() : m_event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~CDoor()
    {
        // Board ends that were queued but never taken are closed here so they do not leak.
        for (int fd : m_pending)
            ::close(fd);
        if (m_event >= 0)
            ::close(m_event);
    }
    int EventFd() const { return m_event; }

    // The transport's end of a new connection, or -1 with errno (ENODEV while unplugged).
    int Connect()
    {
        // The lock orders the open check against SetOpen(false), so no end can be queued after an
        // unplug has emptied the queue.
        std::lock_guard lock(m_mutex);
        if (!m_open) {
            errno = ENODEV;
            return -1;
        }
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return -1;
        // pair[1] is the board's end and pair[0] the caller's; adding 1 to the eventfd counter
        // makes EventFd readable for the board's poll.
        m_pending.push_back(pair[1]);
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_event, &one, sizeof one);
        return pair[0];
    }
    void SetOpen(bool open)
    {
        std::lock_guard lock(m_mutex);
        m_open = open;
        if (!open) {
            // Closing the queued board ends lets the callers' ends see their peer gone, so a
            // connection made just before the unplug also ends.
            for (int fd : m_pending)
                ::close(fd);
            m_pending.clear();
        }
    }
    std::vector<int> TakePending()
    {
        uint64_t v;
        // The counter is drained before the list is taken, so a Connect racing with this call can
        // at worst cause a spare wake-up with an empty list, never a queued end with no wake-up
        // left.
        while (::read(m_event, &v, sizeof v) > 0) {
        }
        std::lock_guard lock(m_mutex);
        return std::exchange(m_pending, {});
    }

private:
    std::mutex m_mutex;
    int m_event;
    bool m_open = true;
    std::vector<int> m_pending;
};

CSimulatedMainBoard::CSimulatedMainBoard(const SimulatedBoardOptions& options)
    : CSimulatedBoard(options), m_socketPath(options.socketPath), m_door(std::make_shared<CDoor>())
{
    std::lock_guard lock(m_mutex);
    // The device path is announced only when the listening socket exists; with an empty socket
    // path the board is reachable only through CreateHidTransport.
    if (Listen())
        SetDevicePath(m_socketPath);
}

CSimulatedMainBoard::~CSimulatedMainBoard() { Stop(); }

bool CSimulatedMainBoard::Ready(std::string& error) const
{
    std::lock_guard lock(m_mutex);
    // Startup problems are reported in order: the door's eventfd first, then the listening
    // socket's error; an empty socket path counts as ready.
    if (m_door->EventFd() < 0) {
        error = std::string("simulated main board: ") + std::strerror(errno);
        return false;
    }
    if (!m_listenError.empty()) {
        error = m_listenError;
        return false;
    }
    return true;
}

bool CSimulatedMainBoard::Listen()
{
    // The door is reopened even without a socket path, so in-process connections work again after
    // a replug.
    m_door->SetOpen(true);
    if (m_socketPath.empty())
        return false;
    const CResult<int> fd = ListenSeqPacket(m_socketPath);
    if (!fd) {
        // The error is kept for Ready and cleared on success, so a replug that works erases an
        // earlier failure.
        m_listenError = fd.Error().Message();
        return false;
    }
    m_listenError.clear();
    m_listen = *fd;
    return true;
}

std::unique_ptr<IHidTransport> CSimulatedMainBoard::CreateHidTransport()
{
    // The lambda holds the door by shared_ptr, which keeps the door alive for as long as the
    // transport exists.
    return std::make_unique<CHidSocketTransport>([door = m_door] { return door->Connect(); });
}

HidDeviceInfo CSimulatedMainBoard::Declaration() const
{
    HidDeviceInfo info;
    info.product = "Olvane Controller";
    info.manufacturer = "QEL";
    const DEVICE_IDENTITY id = FactoryIdentity(BoardKind::Main);
    // Copies up to the first NUL or the whole field, so an unterminated serial number stays
    // bounded.
    info.serialNumber.assign(id.m_serialNumber, strnlen(id.m_serialNumber, sizeof id.m_serialNumber));
    info.vendorId = kVendorId;
    info.productId = kProductId;
    // The version is the upper half of the firmware version word: 0x00030002 gives 0x0003.
    info.version = static_cast<uint16_t>(id.m_firmwareVersion >> 16);
    // A declared-length fault replaces both the input and the output report length.
    const std::optional<uint16_t> declared = m_faults.DeclaredReportLength();
    info.inputReportLength = declared.value_or(kInputReportLength);
    info.outputReportLength = declared.value_or(kOutputReportLength);
    return info;
}

void CSimulatedMainBoard::Accept(int fd, TimePoint now)
{
    // One host at a time: the previous client is closed before the new one is taken.
    DropClient();
    m_client = fd;
    const std::vector<uint8_t> declaration = EncodeHidDeclaration(Declaration());
    m_trace.Record(true, declaration);
    SendOutput(declaration);
    // The first status push comes one period after the declaration, not at once.
    m_nextPush = now + m_statusPeriod;
}

void CSimulatedMainBoard::DropClient()
{
    if (m_client >= 0)
        ::close(m_client);
    m_client = -1;
    ClearOutput();
}

void CSimulatedMainBoard::CloseTransport()
{
    // New connections are refused before the host sees its connection end, so a host that
    // reconnects at once finds the device gone.
    m_door->SetOpen(false);
    // Unlinking the socket file makes the device path disappear from the file system along with
    // the listener.
    if (m_listen >= 0) {
        ::close(m_listen);
        ::unlink(m_socketPath.c_str());
    }
    m_listen = -1;
    DropClient();
}

void CSimulatedMainBoard::Unplug(std::optional<std::chrono::milliseconds> replugAfter, TimePoint now)
{
    CloseTransport();
    SetDevicePath({});
    if (replugAfter)
        m_replugAt = now + *replugAfter;
}

void CSimulatedMainBoard::SilencePushes(std::chrono::milliseconds time, TimePoint now)
{
    // The later end of overlapping silences wins: silencing 5 s at t=0 and then 1 s at t=2 still
    // ends at t=5.
    m_pushSilentUntil = std::max(m_pushSilentUntil, now + time);
}

// OnPollEvents reads these three entries by position, so their order is fixed: door, listener,
// client.
void CSimulatedMainBoard::AddPollFds(std::vector<pollfd>& fds)
{
    fds.push_back({m_door->EventFd(), POLLIN, 0});
    fds.push_back({m_listen, POLLIN, 0}); // -1 is skipped by poll
    fds.push_back({m_client, POLLIN, 0});
}

void CSimulatedMainBoard::OnPollEvents(std::span<const pollfd> fds, TimePoint now)
{
    if (fds.size() < 3)
        return;
    if (fds[0].revents)
        for (int fd : m_door->TakePending())
            Accept(fd, now);
    // Comparing the polled descriptor with the current one skips events of a socket closed or
    // replaced since AddPollFds ran.
    if (fds[1].revents && m_listen >= 0 && fds[1].fd == m_listen) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            Accept(fd, now);
    }
    // A client just accepted through the door or the listener changes m_client, so stale events
    // from the previous client's entry are ignored here.
    if (!fds[2].revents || m_client < 0 || fds[2].fd != m_client)
        return;
    uint8_t report[kMaxHidReport * 4];
    for (;;) {
        // MSG_TRUNC makes recv return the datagram's full length even when it is longer than the
        // buffer, so got below clamps it to what was actually copied.
        const ssize_t n = ::recv(m_client, report, sizeof report, MSG_DONTWAIT | MSG_TRUNC);
        // With MSG_DONTWAIT a negative result means no more datagrams are queued for now; the next
        // poll resumes reading.
        if (n < 0)
            return;
        if (n == 0) { // the host closed its end
            DropClient();
            return;
        }
        const std::size_t got = std::min(static_cast<std::size_t>(n), sizeof report);
        m_trace.Record(false, {report, got});
        // Stops reading once OnReport reports that the client is gone.
        if (!OnReport({report, got}, now))
            return;
    }
}

bool CSimulatedMainBoard::OnReport(std::span<const uint8_t> report, TimePoint now)
{
    // Byte 0 must be the report id that matches the command's payload size and the report must
    // hold 2 + size bytes; trailing bytes beyond the payload are ignored.
    if (report.size() < 2)
        return true; // no command in it: a real device would not even see it
    const uint8_t command = report[1];
    const std::optional<uint16_t> size = m_model.PayloadSize(command);
    std::optional<uint8_t> refuse;
    std::span<const uint8_t> payload;
    if (!size)
        refuse = BOARD_ERROR_INVALID_COMMAND;
    else if (report[0] != HidReportIdForLength(*size) || report.size() < 2u + *size)
        refuse = BOARD_ERROR_INVALID_LENGTH;
    else
        payload = report.subspan(2, *size);
    // The exchange runs even for a refused report, so the model answers with the refusal code and
    // faults still take effect.
    const Exchanged ex = Exchange(command, payload, refuse, now);
    // The answer is delayed by the fault's lateMs; zero queues it for the current time.
    if (ex.answer)
        QueueOutput(now + std::chrono::milliseconds(ex.faults.lateMs), EncodeAnswer(*ex.answer, ex.faults));
    ApplyEventFaults(ex.faults, now);
    // Event faults may unplug the board, and the read loop stops when no client remains.
    return m_client >= 0;
}

std::vector<uint8_t> CSimulatedMainBoard::EncodeAnswer(const BoardAnswer& answer, const ExchangeFaults& faults) const
{
    const std::size_t length = Declaration().inputReportLength;
    // The report is padded to the declared input length (at least 2 bytes), and a record longer
    // than the report is cut to fit.
    std::vector<uint8_t> report(std::max<std::size_t>(length, 2), 0);
    report[0] = HidReportIdForLength(answer.record.size());
    report[1] = faults.wrongType.value_or(answer.type);
    std::copy_n(answer.record.begin(), std::min(answer.record.size(), report.size() - 2), report.begin() + 2);
    if (faults.shortLength)
        report.resize(*faults.shortLength < 0 ? report.size() / 2
                                              : std::min<std::size_t>(static_cast<std::size_t>(*faults.shortLength),
                                                                      report.size()));
    return report;
}

std::optional<CSimulatedBoard::TimePoint> CSimulatedMainBoard::OnTime(TimePoint now)
{
    // The replug is handled before the push, and the next wake-up is the earlier of the replug
    // time and the next push; with no client only the replug time is returned, possibly none.
    if (m_replugAt && now >= *m_replugAt) {
        m_replugAt.reset();
        m_door->SetOpen(true);
        if (Listen())
            SetDevicePath(m_socketPath);
    }
    std::optional<TimePoint> next = m_replugAt;
    if (m_client < 0)
        return next;
    if (now >= m_nextPush) {
        // While pushes are silenced or the model is unresponsive, the push is skipped but the
        // schedule still advances.
        if (now >= m_pushSilentUntil && m_model.Responsive(now)) {
            std::vector<uint8_t> report(Declaration().inputReportLength, 0);
            const std::vector<uint8_t> status = m_model.StatusRecord(now);
            report[0] = kStatusReportId;
            std::copy_n(status.begin(), std::min(status.size(), report.size() - 1), report.begin() + 1);
            m_trace.Record(true, report);
            SendOutput(report);
        }
        m_nextPush += m_statusPeriod;
        // After a stall longer than a period the schedule restarts from now instead of bursting:
        // period 100 ms, due at 1000, now 1350 gives 1100, which is not after now, so 1450.
        if (m_nextPush <= now)
            m_nextPush = now + m_statusPeriod;
    }
    return next ? std::min(*next, m_nextPush) : m_nextPush;
}

bool CSimulatedMainBoard::SendOutput(std::span<const uint8_t> bytes)
{
    // Returns true only when the whole datagram was sent; MSG_NOSIGNAL keeps a closed peer from
    // raising SIGPIPE.
    if (m_client < 0)
        return false;
    // A host that does not read loses reports, as with a USB device nobody polls.
    return ::send(m_client, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}
