/*
 * Keeps a test's start time, duration and current change period on the steady clock, and formats
 * how a test ended. CheckAt is called each tick. It reports a change period that has run out and
 * restarts that period at now; once elapsed reaches the duration, it produces a finished end and
 * goes idle. Stop produces a canceled or aborted end in the same way. Clock differences are
 * rounded to whole milliseconds.
 */
#include "hwtest/CycleTestTiming.h"

#include <algorithm>
#include <cstdio>

#include "panes/StatusTexts.h"

namespace {

int64_t MsBetween(CCycleTestTiming::Clock::time_point from, CCycleTestTiming::Clock::time_point to)
{
    // This rounds to the nearest millisecond rather than truncating, so 1499.6 ms counts as 1500.
    return std::chrono::round<std::chrono::milliseconds>(to - from).count();
}

} // namespace

int64_t CycleTestRemainingSeconds(int64_t durationMs, int64_t elapsedMs)
{
    // A negative elapsed counts as 0, and the time left never drops below 0. Ceiling division then
    // counts a partial second as a whole one: a 3600000 ms test with 1 ms elapsed leaves 3599999
    // ms, which gives 3600 seconds.
    const int64_t left = std::max<int64_t>(durationMs - std::max<int64_t>(elapsedMs, 0), 0);
    return (left + 999) / 1000;
}

std::string CycleTestEndText(const CycleTestEnd& end)
{
    const int64_t remaining = CycleTestRemainingSeconds(end.durationMs, end.elapsedMs);
    if (end.how != CYCLE_TEST_FINISHED) {
        // The share done and the time left read as the status panes show them while it runs.
        const std::optional<CycleTestProgress> progress = CycleTestProgressOf(end.durationMs, remaining);
        return std::string(end.how == CYCLE_TEST_CANCELED ? "Test canceled after " : "Test aborted after ") +
               (progress ? progress->text : "0% done. 0:00:00 left");
    }
    const int64_t total = end.durationMs / 1000;
    // The time done is the whole-second duration minus the rounded-up time left. For example, a
    // 3600000 ms test ending at 3600000 ms has 0 left, so done is 3600 and prints as 1:00:00.
    const int64_t done = total - std::min(remaining, total);
    char text[64];
    std::snprintf(text, sizeof text, "Test finised after %lld:%02d:%02d", static_cast<long long>(done / 3600),
                  static_cast<int>(done % 3600 / 60), static_cast<int>(done % 60));
    return text;
}

void CCycleTestTiming::Start(int64_t durationMs, int64_t periodMs, Clock::time_point now)
{
    m_durationMs = durationMs;
    m_periodMs = periodMs;
    m_start = m_periodStart = now;
    m_running = true;
}

CCycleTestTiming::Check CCycleTestTiming::CheckAt(Clock::time_point now)
{
    Check check;
    if (!m_running)
        return check;
    const int64_t elapsed = ElapsedMs(now);
    // At or past the duration the test finishes, even if a period was also due; that period is not
    // reported.
    if (elapsed < m_durationMs) {
        if (m_periodMs > 0 && MsBetween(m_periodStart, now) >= m_periodMs) {
            // Periods are measured from the last period end rather than from the start, so a late
            // tick shifts every later period by its lateness.
            m_periodStart = now;
            check.periodElapsed = true;
        }
        return check;
    }
    check.end = CycleTestEnd{CYCLE_TEST_FINISHED, m_durationMs, elapsed};
    m_running = false;
    m_periodMs = 0;
    return check;
}

std::optional<CycleTestEnd> CCycleTestTiming::Stop(CycleTestEndCode how, Clock::time_point now)
{
    if (!m_running)
        return std::nullopt;
    const CycleTestEnd end{how, m_durationMs, ElapsedMs(now)};
    m_running = false;
    m_periodMs = 0;
    return end;
}

int64_t CCycleTestTiming::ElapsedMs(Clock::time_point now) const { return MsBetween(m_start, now); }

int64_t CCycleTestTiming::RemainingSeconds(Clock::time_point now) const
{
    return CycleTestRemainingSeconds(m_durationMs, ElapsedMs(now));
}
