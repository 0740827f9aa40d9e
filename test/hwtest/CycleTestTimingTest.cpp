// The cycle test's clock, driven by a clock of the test's own: no real hours pass.
#include <gtest/gtest.h>

#include "base/NotifySink.h"
#include "base/ServiceLog.h"
#include "hwtest/CycleTest.h"
#include "protocol/Device.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A fixed, nonzero point on the steady clock. Every time passed to the test is an offset from it,
// so no result depends on when the test runs.
const Clock::time_point kT0 = Clock::time_point{} + 1000h;

// Sets only the three duration fields. It is used only with non-relay kinds, which leave rate and
// order out of the plan.
CYCLE_TEST_SETTINGS Duration(int32_t days, int32_t hours, int32_t minutes)
{
    CYCLE_TEST_SETTINGS s;
    s.m_days = days;
    s.m_hours = hours;
    s.m_minutes = minutes;
    return s;
}

// A cycle test with nothing connected, its end notifications and its log lines.
struct TestRig {
    // The log's display sink is the same queue as the test's notifications. Log lines and end
    // notices therefore arrive mixed, and Drain sorts them.
    CServiceLog log;
    CNotificationQueue ui;
    CDevice device;
    // Declared after `device`, `ui` and `log`, so all three are built before the cycle test that
    // is given them.
    CCycleTest test{device, &ui, log};

    TestRig() { log.SetDisplaySink(&ui); }
    // The next end notification not yet looked at; nullopt when none was posted.
    std::optional<Notification> EndNotice()
    {
        // Notices come out in the order they were posted. Each one is removed once it is returned,
        // so a second call gives the next notice.
        Drain();
        if (notices.empty())
            return std::nullopt;
        Notification n = notices.front();
        notices.erase(notices.begin());
        return n;
    }
    // The first display line logged with `text`; empty when there is none.
    std::string LineWith(const std::string& text)
    {
        Drain();
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos)
                return line;
        return {};
    }
    bool Logged(const std::string& text) { return !LineWith(text).empty(); }

private:
    // Takes every queued notification without waiting. Log messages become display lines and
    // everything else is kept as an end notice.
    void Drain()
    {
        while (auto n = ui.Take(0ms)) {
            if (n->message == WM_LOG_MESSAGE)
                lines.push_back(n->text);
            else
                notices.push_back(*n);
        }
    }
    // Both lists keep everything drained so far, so LineWith can find a line logged before an
    // earlier call.
    std::vector<std::string> lines;
    std::vector<Notification> notices;
};

TEST(CycleTestTiming, NewDocumentRunsOneHourAndFinishes)
{
    TestRig rig;
    // A new document's settings must pass the start checks and plan one hour with no period.
    const CYCLE_TEST_SETTINGS fresh = MakeOlvaneDoc(CycleTestKind::Main)->Settings();
    ASSERT_FALSE(CheckCycleTestStart(CycleTestKind::Main, fresh));
    const CycleTestPlan plan = PlanCycleTest(CycleTestKind::Main, fresh);
    EXPECT_EQ(plan.durationMs, 3'600'000);
    EXPECT_EQ(plan.periodMs, 0);
    ASSERT_FALSE(rig.test.Start(plan, kT0));
    EXPECT_TRUE(rig.Logged("Test Started"));

    rig.test.Tick(kT0 + 3'599'999ms);
    EXPECT_TRUE(rig.test.Running());
    // With 1 ms left, remainingSeconds is 1, so a part of a second counts as a whole one.
    EXPECT_EQ(rig.test.Progress(kT0 + 3'599'999ms)->remainingSeconds, 1);
    EXPECT_FALSE(rig.EndNotice());

    // The tick exactly at the duration ends the test. After that, Progress has nothing to report.
    rig.test.Tick(kT0 + 3'600'000ms);
    EXPECT_FALSE(rig.test.Running());
    EXPECT_FALSE(rig.test.Progress(kT0 + 3'600'000ms));
    const auto end = rig.EndNotice();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->wParam, DEVICE_NOTIFY_CYCLE_TEST_ENDED);
    EXPECT_EQ(end->lParam, CYCLE_TEST_FINISHED);
    EXPECT_EQ(end->text, "Test finised after 1:00:00");
    // The stop line is expected to carry the " Major " marker. The whole line is printed if it
    // does not.
    EXPECT_NE(rig.LineWith("Test Stopped").find(" Major "), std::string::npos) << rig.LineWith("Test Stopped");

    // Idle again: later ticks post nothing more, and Stop finds nothing to stop.
    rig.test.Tick(kT0 + 3'700'000ms);
    EXPECT_FALSE(rig.EndNotice());
    // Stop on an idle test returns nothing and posts nothing.
    EXPECT_FALSE(rig.test.Stop(CYCLE_TEST_CANCELED, kT0 + 3'800'000ms));
    EXPECT_TRUE(rig.test.Released());
}

TEST(CycleTestTiming, DurationsAreExactIn64Bits)
{
    const struct {
        int32_t days, hours, minutes;
        int64_t ms;
    } cases[] = {
        {2, 0, 30, 174'600'000},
        {0, 1, 0, 3'600'000},
        {0, 0, 1, 60'000},
        {25, 0, 0, 2'160'000'000},   // past what 32 bits hold
        {30, 0, 0, 2'592'000'000},
        {0, 0, 40'000, 2'400'000'000}, // minutes alone past 32 bits
        {2'147'483'647, 23, 59, (2'147'483'647LL * 1440 + 23 * 60 + 59) * 60'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.days) + " d " + std::to_string(c.hours) + " h " + std::to_string(c.minutes));
        // Both the direct duration and the plan must agree. Example: 2 d 0 h 30 min is (2 × 1440 +
        // 30) × 60,000 = 174,600,000 ms.
        EXPECT_EQ(CycleTestDurationMs(Duration(c.days, c.hours, c.minutes)), c.ms);
        EXPECT_EQ(PlanCycleTest(CycleTestKind::Sensor, Duration(c.days, c.hours, c.minutes)).durationMs, c.ms);
    }
}

TEST(CycleTestTiming, ThirtyDaysEndOnTheMillisecond)
{
    TestRig rig;
    ASSERT_FALSE(rig.test.Start(PlanCycleTest(CycleTestKind::Wireless, Duration(30, 0, 0)), kT0));
    const auto thirtyDays = std::chrono::milliseconds(2'592'000'000);
    // Halfway through 2,592,000,000 ms leaves 1,296,000 s, which is 15 days.
    EXPECT_EQ(rig.test.Progress(kT0 + thirtyDays / 2)->remainingSeconds, 1'296'000);
    rig.test.Tick(kT0 + thirtyDays - 1ms);
    EXPECT_TRUE(rig.test.Running());
    rig.test.Tick(kT0 + thirtyDays);
    EXPECT_FALSE(rig.test.Running());
    // Thirty days print as 720 hours; the hours field does not roll over into days.
    EXPECT_EQ(rig.EndNotice()->text, "Test finised after 720:00:00");
}

TEST(CycleTestTiming, StopCancelsAndClosingAborts)
{
    const struct {
        CycleTestEndCode how;
        std::chrono::milliseconds at;
        const char* text;
    } cases[] = {
        {CYCLE_TEST_ABORTED, 30min, "Test aborted after 50% done. 0:30:00 left"},
        {CYCLE_TEST_CANCELED, 30min, "Test canceled after 50% done. 0:30:00 left"},
        {CYCLE_TEST_CANCELED, 0ms, "Test canceled after 0% done. 1:00:00 left"},
        // A part of a second left counts as a whole one.
        {CYCLE_TEST_CANCELED, 45min - 500ms, "Test canceled after 74% done. 0:15:01 left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TestRig rig;
        ASSERT_FALSE(rig.test.Start(PlanCycleTest(CycleTestKind::Main, Duration(0, 1, 0)), kT0));
        // Stop returns the end record at once; no tick is needed for it.
        const auto end = rig.test.Stop(c.how, kT0 + c.at);
        ASSERT_TRUE(end);
        EXPECT_EQ(end->how, c.how);
        EXPECT_FALSE(rig.test.Running());
        const auto notice = rig.EndNotice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->lParam, c.how);
        EXPECT_EQ(notice->text, c.text);
        EXPECT_EQ(rig.test.LastEnd()->how, c.how);
        EXPECT_TRUE(rig.Logged("Test Stopped"));
    }
}

// Each end is {how, duration ms, elapsed ms}. The cases fit a percentage taken from whole elapsed
// seconds and a time left rounded up to whole seconds. For example, 59,999 ms of 60,000 counts as
// 59 of 60 s, which is 98%, with 1 s left. Another: 475,000 of 600,000 gives 475 / 600 s, 79%, and
// 125 s, shown as 0:02:05.
TEST(CycleTestTiming, EndTexts)
{
    const struct {
        CycleTestEnd end;
        const char* text;
    } cases[] = {
        {{CYCLE_TEST_FINISHED, 174'600'000, 174'600'000}, "Test finised after 48:30:00"},
        // A late tick still finishes after the whole duration, never more.
        {{CYCLE_TEST_FINISHED, 3'600'000, 3'602'500}, "Test finised after 1:00:00"},
        {{CYCLE_TEST_ABORTED, 600'000, 475'000}, "Test aborted after 79% done. 0:02:05 left"},
        {{CYCLE_TEST_CANCELED, 2'592'000'000, 1'000}, "Test canceled after 0% done. 719:59:59 left"},
        {{CYCLE_TEST_ABORTED, 60'000, 59'999}, "Test aborted after 98% done. 0:00:01 left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CycleTestEndText(c.end), c.text);
}

TEST(CycleTestTiming, OnlyOneTestRunsAndAStartWhileItRunsChangesNothing)
{
    TestRig rig;
    ASSERT_FALSE(rig.test.Start(PlanCycleTest(CycleTestKind::Main, Duration(0, 1, 0)), kT0));
    const auto refused = rig.test.Start(PlanCycleTest(CycleTestKind::Sensor, Duration(0, 0, 5)), kT0 + 10min);
    ASSERT_TRUE(refused);
    // The refusal carries the "already running" text, and the running plan's one-hour duration is
    // unchanged.
    EXPECT_EQ(refused->Text(), kCycleTestRunningText);
    EXPECT_EQ(rig.test.Progress(kT0 + 10min)->durationMs, 3'600'000);
    rig.test.Tick(kT0 + 15min);
    EXPECT_TRUE(rig.test.Running()) << "the refused 5-minute test did not replace the running one";
}

TEST(CycleTestTiming, RelayPeriodsRestartWhenTheyEnd)
{
    CCycleTestTiming timing;
    // Starts a 60,000 ms run with a 10,000 ms period.
    timing.Start(60'000, 10'000, kT0);
    EXPECT_FALSE(timing.CheckAt(kT0 + 9'999ms).periodElapsed);
    // A tick at 10,020 ms sees the first period over.
    EXPECT_TRUE(timing.CheckAt(kT0 + 10'020ms).periodElapsed);
    // The next period counts from the tick that saw the last one end.
    EXPECT_FALSE(timing.CheckAt(kT0 + 20'000ms).periodElapsed);
    EXPECT_TRUE(timing.CheckAt(kT0 + 20'020ms).periodElapsed);
    // At the full duration the check reports the end. It reports no period even though one would
    // be due by then.
    const auto last = timing.CheckAt(kT0 + 60'000ms);
    EXPECT_FALSE(last.periodElapsed);
    ASSERT_TRUE(last.end);
    EXPECT_EQ(last.end->how, CYCLE_TEST_FINISHED);

    CCycleTestTiming plain;
    // A period of 0 never reports a period elapsed, however late the check.
    plain.Start(60'000, 0, kT0);
    for (auto at : {1s, 10s, 59s})
        EXPECT_FALSE(plain.CheckAt(kT0 + at).periodElapsed);
}

} // namespace
