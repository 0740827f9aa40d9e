/*
 * Decides for each failure text whether to log it now, hold it back, or log it with the count of
 * repeats since the last line written.
 */
#include "links/FailureLogFilter.h"

std::optional<std::string> CFailureLogFilter::Filter(const std::string& text, Clock::time_point now)
{
    // A default time point means nothing has been written yet, so the first failure after Clear
    // always passes.
    if (text != m_text || m_written == Clock::time_point{}) {
        m_text = text;
        m_written = now;
        m_repeats = 0;
        return text;
    }
    ++m_repeats;
    if (now - m_written < kRepeatInterval)
        return std::nullopt;
    // The count includes this call. For example, after a first write, three repeats within 60 s
    // are held back, and a fourth at 60 s or later logs "(repeated 4 times)".
    std::string line = text + " (repeated " + std::to_string(m_repeats) + (m_repeats == 1 ? " time)" : " times)");
    m_written = now;
    m_repeats = 0;
    return line;
}

void CFailureLogFilter::Clear()
{
    m_text.clear();
    m_written = Clock::time_point{};
    m_repeats = 0;
}
