#pragma once
// The clock of a cycle test: when it started, how long it runs, and the relay change periods
// within it, on the steady clock in 64-bit milliseconds (a soak test runs for days; a wall-clock
// step must not end it early or late). Every call takes "now", so tests drive it with a clock of
// their own.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/NotifyCodes.h"

// A test that has ended: how, and how far it got.
struct CycleTestEnd {
    CycleTestEndCode how;
    int64_t durationMs;
    int64_t elapsedMs;
};

// Whole seconds left: (duration - elapsed + 999) / 1000, never below 0 nor above the duration.
int64_t CycleTestRemainingSeconds(int64_t durationMs, int64_t elapsedMs);
// The end message: "Test aborted after 50% done. 0:30:00 left", "Test canceled after ...",
// "Test finised after 1:00:00" (the system's spelling).
std::string CycleTestEndText(const CycleTestEnd& end);

class CCycleTestTiming {
public:
    using Clock = std::chrono::steady_clock;

    // What one check saw.
    struct Check {
        bool periodElapsed = false;     // a relay change period ended; the next one starts now
        std::optional<CycleTestEnd> end; // the duration is reached: the test has finished
    };

    // Starts timing `durationMs` with change periods of `periodMs` (0: none) at `now`.
    void Start(int64_t durationMs, int64_t periodMs, Clock::time_point now);
    bool Running() const { return m_running; }
    // The check of every tick while running; after the end it is idle again.
    Check CheckAt(Clock::time_point now);
    // Ends a running test as `how`; nullopt when none runs.
    std::optional<CycleTestEnd> Stop(CycleTestEndCode how, Clock::time_point now);

    int64_t DurationMs() const { return m_durationMs; }
    int64_t ElapsedMs(Clock::time_point now) const;
    int64_t RemainingSeconds(Clock::time_point now) const;

private:
    bool m_running = false;
    Clock::time_point m_start{};
    int64_t m_durationMs = 0;
    int64_t m_periodMs = 0;
    Clock::time_point m_periodStart{};
};
