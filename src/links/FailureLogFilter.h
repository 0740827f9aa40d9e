#pragma once
// Keeps a connection that keeps failing from growing the log without bound: the same failure
// text is written once, then at most once a minute with the number of repeats in between, and
// in full again as soon as it changes or contact is made.
#include <chrono>
#include <optional>
#include <string>

class CFailureLogFilter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kRepeatInterval{60};

    // The line to log for this failure, or nothing when it is a repeat to hold back.
    std::optional<std::string> Filter(const std::string& text, Clock::time_point now);
    // Contact was made or the port changed: the next failure is written in full.
    void Clear();

private:
    std::string m_text;
    Clock::time_point m_written;
    long m_repeats = 0;
};
