/*
 * Wraps a non-blocking, close-on-exec timerfd on the monotonic clock. Arm sets the first expiry
 * and the period. Cancel disarms the timer and then drains it. Clear reads the pending expiry
 * count so that the descriptor stops polling as readable until the next expiry.
 */
#include "base/TickTimer.h"

#include <cerrno>
#include <sys/timerfd.h>
#include <unistd.h>

CTickTimer::CTickTimer() : m_fd(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

CTickTimer::~CTickTimer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {
// Splits milliseconds into seconds and nanoseconds; for example, 1500 gives {1, 500000000}.
timespec Ms(int ms) { return timespec{ms / 1000, static_cast<long>(ms % 1000) * 1000000L}; }
} // namespace

bool CTickTimer::Arm(int firstMs, int periodMs)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    // itimerspec holds the interval first and the initial expiry second, so periodMs goes first; a
    // period of 0 fires only once.
    const itimerspec schedule{Ms(periodMs), Ms(firstMs)};
    return ::timerfd_settime(m_fd, 0, &schedule, nullptr) == 0;
}

void CTickTimer::Cancel()
{
    if (m_fd < 0)
        return;
    itimerspec off{};
    ::timerfd_settime(m_fd, 0, &off, nullptr);
    // Drains any expiry that fired before the disarm, so a poller does not wake once more after
    // the cancel.
    Clear();
}

void CTickTimer::Clear()
{
    uint64_t expiries;
    // The 8-byte read returns the number of expiries; with none pending, the non-blocking read
    // fails and the result is ignored.
    [[maybe_unused]] ssize_t n = ::read(m_fd, &expiries, sizeof expiries);
}
