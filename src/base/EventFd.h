#pragma once
// A manual-reset event on an eventfd, so it can sit in a poll() with a timer and a device.
class CEventFd {
public:
    CEventFd();
    ~CEventFd();
    CEventFd(const CEventFd&) = delete;
    CEventFd& operator=(const CEventFd&) = delete;

    bool Valid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    void Set();
    void Clear();
    bool IsSet() const;
    // Waits until the event is set; timeoutMs < 0 waits for ever. True when it is set.
    bool Wait(int timeoutMs) const;

private:
    int m_fd = -1;
};
