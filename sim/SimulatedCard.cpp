/*
 * Serves a relay or sensor card on a pseudo-terminal pair, polling its master and publishing its
 * slave's path. Bytes read from the master build up in m_rx. TakeFrames cuts whole frames off the
 * front, traces them, passes each to Exchange and queues the encoded answer, late by any fault's
 * delay. EncodeAnswer applies the faults that corrupt an answer. Unplug closes the pair and may
 * schedule a replug, and OnTime replugs and drops a frame whose rest comes too slowly.
 */
#include "sim/SimulatedCard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "protocol/Frame.h"

CSimulatedCard::CSimulatedCard(const SimulatedBoardOptions& options) : CSimulatedBoard(options)
{
    std::lock_guard lock(m_mutex);
    // A failure here is only recorded, and Start learns of it through Ready.
    PlugIn();
}

// Stops the thread while this object's overrides and fds still exist.
CSimulatedCard::~CSimulatedCard() { Stop(); }

bool CSimulatedCard::PlugIn()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128];
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        m_openError = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        if (master >= 0)
            ::close(master);
        return false;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        m_openError = std::string("cannot open ") + name + ": " + std::strerror(errno);
        ::close(master);
        return false;
    }
    // Raw from the start: a fresh pty echoes, which would hand the card its own answers.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    m_master = master;
    m_slave = slave;
    m_rx.clear();
    // A successful plug-in clears a pending replug and starts with an empty receive buffer.
    m_replugAt.reset();
    SetDevicePath(name);
    return true;
}

bool CSimulatedCard::Ready(std::string& error) const
{
    std::lock_guard lock(m_mutex);
    if (m_master >= 0)
        return true;
    error = m_openError;
    return false;
}

void CSimulatedCard::CloseTransport()
{
    for (int* fd : {&m_master, &m_slave}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_rx.clear();
}

void CSimulatedCard::Unplug(std::optional<std::chrono::milliseconds> replugAfter, TimePoint now)
{
    CloseTransport();
    SetDevicePath({});
    if (replugAfter)
        m_replugAt = now + *replugAfter;
}

void CSimulatedCard::AddPollFds(std::vector<pollfd>& fds)
{
    if (m_master >= 0)
        fds.push_back({m_master, POLLIN, 0});
}

void CSimulatedCard::OnPollEvents(std::span<const pollfd> fds, TimePoint now)
{
    // After an unplug the fd list may still name the closed master, so events for any other fd are
    // ignored.
    if (fds.empty() || fds[0].fd != m_master || !(fds[0].revents & POLLIN))
        return;
    uint8_t buf[1024];
    ssize_t n;
    while ((n = ::read(m_master, buf, sizeof buf)) > 0) {
        // The gap deadline starts at the first byte of a new frame and is renewed after each whole
        // frame.
        if (m_rx.empty())
            m_rxDeadline = now + kFrameGapTimeout;
        m_rx.insert(m_rx.end(), buf, buf + n);
        // Reading stops once a fault has closed the master.
        if (!TakeFrames(now))
            return;
    }
}

bool CSimulatedCard::TakeFrames(TimePoint now)
{
    while (m_rx.size() >= kFrameHeaderSize) {
        FrameHeader header;
        const bool lengthOk = DecodeFrameHeader(m_rx, header);
        std::size_t frameSize = kFrameHeaderSize + header.length;
        std::optional<uint8_t> refuse;
        if (!lengthOk) {
            // No command is this long: drop everything received and refuse it.
            frameSize = m_rx.size();
            refuse = BOARD_ERROR_INVALID_LENGTH;
        } else if (m_rx.size() < frameSize) {
            // OnTime drops this partial frame if its rest misses the deadline.
            return true; // the rest is still on its way
        }
        const std::vector<uint8_t> frame(m_rx.begin(), m_rx.begin() + static_cast<std::ptrdiff_t>(frameSize));
        m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<std::ptrdiff_t>(frameSize));
        m_rxDeadline = now + kFrameGapTimeout;
        m_trace.Record(false, frame);
        const std::span<const uint8_t> payload = std::span(frame).subspan(kFrameHeaderSize);
        // A frame already refused for its length is not checked further.
        if (!refuse && !FrameChecksumMatches(header, payload))
            refuse = BOARD_ERROR_INVALID_CHECKSUM;
        const Exchanged ex = Exchange(header.type, payload, refuse, now);
        if (ex.answer)
            QueueOutput(now + std::chrono::milliseconds(ex.faults.lateMs), EncodeAnswer(*ex.answer, ex.faults));
        ApplyEventFaults(ex.faults, now);
        if (m_master < 0)
            return false;
    }
    return true;
}

std::vector<uint8_t> CSimulatedCard::EncodeAnswer(const BoardAnswer& answer, const ExchangeFaults& faults) const
{
    std::vector<uint8_t> record = answer.record;
    // A negative length halves the record, so 20 bytes become 10. A positive one only truncates,
    // so 30 on a 20-byte record keeps 20.
    if (faults.shortLength)
        record.resize(*faults.shortLength < 0 ? record.size() / 2
                                              : std::min<std::size_t>(static_cast<std::size_t>(*faults.shortLength),
                                                                      record.size()));
    // The added bytes are zeros.
    if (faults.length257)
        record.resize(kMaxPayload + 1);
    std::vector<uint8_t> frame = EncodeFrame(faults.wrongType.value_or(answer.type), record);
    // Every bit of the frame's second byte is flipped.
    if (faults.badChecksum)
        frame[1] = static_cast<uint8_t>(~frame[1]);
    return frame;
}

std::optional<CSimulatedBoard::TimePoint> CSimulatedCard::OnTime(TimePoint now)
{
    // When plugging in fails, it is retried every second until a pty can be had.
    if (m_replugAt && now >= *m_replugAt && !PlugIn())
        m_replugAt = now + std::chrono::seconds(1); // no pty to be had just now: try again
    std::optional<TimePoint> next = m_replugAt;
    if (!m_rx.empty()) {
        if (now >= m_rxDeadline) {
            // The partial bytes are traced as received before they are discarded.
            m_trace.Record(false, m_rx); // an incomplete frame, dropped
            m_rx.clear();
        } else {
            next = next ? std::min(*next, m_rxDeadline) : m_rxDeadline;
        }
    }
    return next;
}

bool CSimulatedCard::SendOutput(std::span<const uint8_t> bytes)
{
    if (m_master < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        // The master is non-blocking, so a full pty buffer also ends here.
        if (n <= 0)
            return false; // nobody reads the slave: the answer is lost, as on a real line
        done += static_cast<std::size_t>(n);
    }
    return true;
}
