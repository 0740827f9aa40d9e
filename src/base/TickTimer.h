#pragma once
// A periodic timer on a timerfd: the 20 ms tick of the links and the poller.
#include <cstdint>

class CTickTimer {
public:
    CTickTimer();
    ~CTickTimer();
    CTickTimer(const CTickTimer&) = delete;
    CTickTimer& operator=(const CTickTimer&) = delete;

    int Fd() const { return m_fd; }
    // First expiry after firstMs, then every periodMs. False with errno set on failure.
    bool Arm(int firstMs, int periodMs);
    void Cancel();
    // Consumes the expiries that have piled up (the timer is auto-reset).
    void Clear();

private:
    int m_fd = -1;
};
