/*
 * Wraps a nonblocking eventfd as a manual-reset event. Set adds to its counter, Clear reads the
 * counter back to zero, and IsSet and Wait poll it for readability.
 */
#include "base/EventFd.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

CEventFd::CEventFd() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CEventFd::~CEventFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CEventFd::Set()
{
    // Writing 1 again onto a set event only raises the counter; it stays readable either way.
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_fd, &one, sizeof one);
}

void CEventFd::Clear()
{
    uint64_t count;
    // One read returns the whole count and zeroes it. On a clear event the read fails and nothing
    // changes.
    [[maybe_unused]] ssize_t n = ::read(m_fd, &count, sizeof count);
}

bool CEventFd::IsSet() const { return Wait(0); }

bool CEventFd::Wait(int timeoutMs) const
{
    pollfd p{m_fd, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r >= 0)
            return r > 0;
        // Retries only when a signal cut poll short; any other error reads as not set.
        if (errno != EINTR)
            return false;
    }
}
