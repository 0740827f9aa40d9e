#pragma once
// What an output test shows for an output it has just set: the value it wrote, until the board
// reports that value itself or kOutputReadBack has passed; then again whatever the board
// reports. So the list the user changed shows the change at once, and a change the board
// refused snaps back within half a second.
#include <chrono>
#include <optional>

template <class T> class CShownOutput {
public:
    using Clock = std::chrono::steady_clock;

    explicit CShownOutput(std::chrono::milliseconds bound) : m_bound(bound) {}

    void Written(T value, Clock::time_point now = Clock::now())
    {
        m_written = value;
        m_since = now;
    }
    // The value to show while the board reports `reported`.
    T Shown(T reported, Clock::time_point now = Clock::now())
    {
        if (m_written && (*m_written == reported || now - m_since >= m_bound))
            m_written.reset();
        return m_written.value_or(reported);
    }

private:
    std::chrono::milliseconds m_bound;
    std::optional<T> m_written;
    Clock::time_point m_since{};
};
