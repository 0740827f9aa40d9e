#pragma once
// CCycleTest: the one cycle test that may run, whatever the number of open documents. It times
// the test (CCycleTestTiming), drives the relay card for a relay test (CRelayCycleDrive), and at
// the end logs "Test Stopped" and posts WM_DEVICE_NOTIFY 10 with how it ended and the end
// message. Losing the board does not stop a test; only its duration, Stop (canceled) or the
// program closing (aborted) do.
//
// Threads: Tick runs on whoever drives the test (the poller's 20 ms tick in the program, the
// loop of olvane-cli); Start, Stop and the queries come from the user interface. One small
// lock keeps them apart; nothing here waits for anyone but WaitUntilReleased.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "base/Error.h"
#include "hwtest/CycleTestStart.h"
#include "hwtest/CycleTestTiming.h"

class CDevice;
class CRelayCycleDrive;
class CServiceLog;
class INotifySink;

inline constexpr char kCycleTestRunningText[] = "A cycle test is already running.";

// A running test as the status panes show it.
struct CycleTestProgressNow {
    int64_t durationMs;
    int64_t remainingSeconds;
};

class CCycleTest {
public:
    using Clock = std::chrono::steady_clock;

    // `sink` receives the end notification; null when the caller reads the end itself.
    CCycleTest(CDevice& device, INotifySink* sink, CServiceLog& log);
    ~CCycleTest();
    CCycleTest(const CCycleTest&) = delete;
    CCycleTest& operator=(const CCycleTest&) = delete;

    // Starts a plan that passed CheckCycleTestStart; "A cycle test is already running." while
    // one runs (the Start command is disabled then, so the user never sees it).
    std::optional<CError> Start(const CycleTestPlan& plan, Clock::time_point now = Clock::now());
    // Ends the running test as canceled (the Stop command) or aborted (the program closes);
    // nullopt when none runs. A relay card is taken out of its test mode by the ticks that follow.
    std::optional<CycleTestEnd> Stop(CycleTestEndCode how, Clock::time_point now = Clock::now());
    // The timing check and the relay drive, every tick.
    void Tick(Clock::time_point now = Clock::now());

    bool Running() const;
    // nullopt while no test runs.
    std::optional<CycleTestProgressNow> Progress(Clock::time_point now = Clock::now()) const;
    // The end of the last test that ended, finished included.
    std::optional<CycleTestEnd> LastEnd() const;
    // No test runs and no relay card is held in its test mode any more.
    bool Released() const;
    // Waits (for the ticks on another thread) until Released(), at most `limit`; false on time-out.
    bool WaitUntilReleased(std::chrono::milliseconds limit) const;

private:
    void Ended(const CycleTestEnd& end, Clock::time_point now);
    void ForgetReleasedDrive();
    bool IsReleased() const; // with the lock held

    CDevice& m_device;
    INotifySink* m_sink;
    CServiceLog& m_log;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_released;
    CCycleTestTiming m_timing;
    std::unique_ptr<CRelayCycleDrive> m_drive;   // the running relay test's
    std::unique_ptr<CRelayCycleDrive> m_leaving; // an ended relay test's, until the card is out of its mode
    std::optional<CycleTestEnd> m_lastEnd;
};
