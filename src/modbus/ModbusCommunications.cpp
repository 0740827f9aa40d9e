/*
 * Shared link logic for the Modbus RTU and TCP subclasses: reopening, abandoning, and a poll()
 * wait on the link's fd plus an optional stop eventfd, limited by an absolute deadline. The
 * subclasses supply Fd, Open, Close and the I/O calls.
 */
#include "modbus/ModbusCommunications.h"

#include <cerrno>
#include <poll.h>

int CModbusCommunications::Reopen()
{
    Close();
    return Open();
}

void CModbusCommunications::Abandon()
{
    Close();
    m_status = MODBUS_LINK_READ_FAILED;
}

ModbusWait CModbusCommunications::WaitReadable(Clock::time_point deadline)
{
    return WaitFor(POLLIN, deadline);
}

ModbusWait CModbusCommunications::WaitFor(short events, Clock::time_point deadline)
{
    if (Fd() < 0)
        return ModbusWait::Failed;
    pollfd fds[2] = {{Fd(), events, 0}, {m_stopFd, POLLIN, 0}};
    const nfds_t count = m_stopFd >= 0 ? 2 : 1;
    for (;;) {
        // The time left is worked out again on each pass and rounded up, so EINTR retries never
        // stretch the wait. For example, 2.3 ms left polls for 3 ms, and a deadline already passed
        // polls with 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int r = ::poll(fds, count, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return ModbusWait::Failed;
        // The stop fd is checked first, so a stop wins even when input is already waiting.
        if (count > 1 && fds[1].revents)
            return ModbusWait::Stopped;
        if (fds[0].revents & events)
            return ModbusWait::Ready;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            // An unplugged adapter or a dropped connection: the link must be opened again.
            m_status = MODBUS_LINK_READ_FAILED;
            return ModbusWait::Failed;
        }
        // A poll that timed out early because of rounding goes round the loop again rather than
        // reporting TimedOut.
        if (r == 0 && Clock::now() >= deadline)
            return ModbusWait::TimedOut;
    }
}
