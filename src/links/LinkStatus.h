#pragma once
// The health of a connection as the hardware poller sees it: a link state and the text of the
// last failure. The connection's own thread writes both; the poller reads them every tick.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Shared by every connection: serial link, HID link and the firmware workers.
enum LinkState : int32_t {
    LINK_CLOSED = 0,
    LINK_OPENING = 1,
    LINK_OPEN = 2,
    LINK_COMMUNICATING = 3,
    LINK_FAILED = 4,
    LINK_ERROR_BEFORE_CONTACT = 5,
    LINK_ERROR_AFTER_CONTACT = 6,
};

class CLinkStatus {
public:
    int32_t State() const { return m_state.load(std::memory_order_acquire); }
    void SetState(int32_t state) { m_state.store(state, std::memory_order_release); }

    std::string FailureText() const
    {
        std::lock_guard lock(m_mutex);
        return m_failureText;
    }
    // The text is stored before the state changes, so a poller that sees the failure state
    // always reads the text that belongs to it.
    void Fail(std::string text, int32_t state)
    {
        SetFailureText(std::move(text));
        SetState(state);
    }
    void SetFailureText(std::string text)
    {
        std::lock_guard lock(m_mutex);
        m_failureText = std::move(text);
    }
    // A protocol error counts as "before contact" while the link is still opening or has not
    // had a good answer yet.
    int32_t ErrorState() const
    {
        const int32_t s = State();
        return s == LINK_OPENING || s == LINK_OPEN ? LINK_ERROR_BEFORE_CONTACT : LINK_ERROR_AFTER_CONTACT;
    }

private:
    std::atomic<int32_t> m_state{LINK_CLOSED};
    mutable std::mutex m_mutex;
    std::string m_failureText;
};
