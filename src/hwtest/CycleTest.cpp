/*
 * Runs at most one cycle test at a time, guarded by m_mutex. Start arms the timing and, for a
 * relay test with a change period, creates a relay drive. Tick checks the timing, forwards period
 * ends to that drive, and keeps ticking a drive that is being released. When the timing ends,
 * through Stop or by reaching the duration, Ended records the end, moves the drive to m_leaving
 * and calls its Release, then logs and posts the notification. ForgetReleasedDrive drops m_leaving
 * once it reports Released and wakes WaitUntilReleased.
 */
#include "hwtest/CycleTest.h"

#include "base/NotifySink.h"
#include "base/ServiceLog.h"
#include "hwtest/RelayCycleDrive.h"

CCycleTest::CCycleTest(CDevice& device, INotifySink* sink, CServiceLog& log)
    : m_device(device), m_sink(sink), m_log(log)
{
}

CCycleTest::~CCycleTest() = default;

std::optional<CError> CCycleTest::Start(const CycleTestPlan& plan, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    // This is checked before the timing is touched, so a refused start leaves the running test's
    // timing and drive as they were.
    if (m_timing.Running())
        return CError(kCycleTestRunningText);
    m_timing.Start(plan.durationMs, plan.periodMs, now);
    // Other kinds, and a relay plan with period 0, get no drive, so m_drive stays null for them.
    if (plan.kind == CycleTestKind::Relay && plan.periodMs > 0) {
        // A card still on its way out of the last test's mode is the new test's to hold.
        m_leaving.reset();
        m_drive = std::make_unique<CRelayCycleDrive>(m_device, m_log, plan.relayOrder);
    }
    LogMessage(m_log, __FILE__, __LINE__, LOG_MAJOR, "Test Started");
    return std::nullopt;
}

std::optional<CycleTestEnd> CCycleTest::Stop(CycleTestEndCode how, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    // On an idle timing this gives nullopt, so Ended, the log entry and the notification happen
    // once per test even if Stop is called again.
    const std::optional<CycleTestEnd> end = m_timing.Stop(how, now);
    if (end)
        Ended(*end, now);
    return end;
}

void CCycleTest::Tick(Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    const CCycleTestTiming::Check check = m_timing.CheckAt(now);
    // Ended runs before the drive is ticked, so a drive that has just ended is already in
    // m_leaving and gets its first release tick in this same call.
    if (check.end)
        Ended(*check.end, now);
    if (m_drive)
        m_drive->Tick(now, check.periodElapsed);
    if (m_leaving) {
        // A leaving drive is never told that a period elapsed; it is ticked only to finish its
        // release.
        m_leaving->Tick(now, false);
        ForgetReleasedDrive();
    }
}

void CCycleTest::Ended(const CycleTestEnd& end, Clock::time_point now)
{
    m_lastEnd = end;
    if (m_drive) {
        m_leaving = std::move(m_drive);
        m_leaving->Release(now);
    }
    LogMessage(m_log, __FILE__, __LINE__, LOG_MAJOR, "Test Stopped");
    if (m_sink)
        m_sink->Post(Notification{WM_DEVICE_NOTIFY, DEVICE_NOTIFY_CYCLE_TEST_ENDED, end.how, CycleTestEndText(end)});
    // If Release already reached Released, the drive is dropped here and waiters are woken at
    // once.
    ForgetReleasedDrive();
}

void CCycleTest::ForgetReleasedDrive()
{
    // With nothing leaving, this falls through and still notifies, so a test without a relay drive
    // wakes waiters as soon as it ends.
    if (m_leaving && m_leaving->GetState() != CRelayCycleDrive::State::Released)
        return;
    m_leaving.reset();
    m_released.notify_all();
}

bool CCycleTest::Running() const
{
    std::lock_guard lock(m_mutex);
    return m_timing.Running();
}

std::optional<CycleTestProgressNow> CCycleTest::Progress(Clock::time_point now) const
{
    std::lock_guard lock(m_mutex);
    if (!m_timing.Running())
        return std::nullopt;
    return CycleTestProgressNow{m_timing.DurationMs(), m_timing.RemainingSeconds(now)};
}

std::optional<CycleTestEnd> CCycleTest::LastEnd() const
{
    std::lock_guard lock(m_mutex);
    return m_lastEnd;
}

bool CCycleTest::Released() const
{
    std::lock_guard lock(m_mutex);
    return IsReleased();
}

bool CCycleTest::WaitUntilReleased(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked under the lock before any wait, so a caller that is already
    // released gets true at once; notify_all comes from ForgetReleasedDrive under the same lock.
    return m_released.wait_for(lock, limit, [this] { return IsReleased(); });
}

bool CCycleTest::IsReleased() const { return !m_timing.Running() && !m_drive && !m_leaving; }
