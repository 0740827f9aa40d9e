// The test-mode session every hardware test runs in: entered and left on each board kind, the
// board dropping out of the mode, a lost connection, a board that never follows, and the ways
// out that must still leave (a failed enter, a session dropped unasked). Against the simulated
// boards through the poller, and on a bare CDevice with a clock of its own where the bounds
// are the point.
#include <gtest/gtest.h>

#include <cstring>

#include "hwtest/TestModeSession.h"
#include "protocol/Device.h"
#include "sim/FaultPlan.h"
#include "test/hwtest/HwTestRig.h"
#include "test/protocol/DeviceTestSupport.h"

namespace {

using namespace std::chrono_literals;
using Clock = CTestModeSession::Clock;

// The modes the board was asked for with CMD_SET_TEST_MODE, in order.
std::vector<uint32_t> ModesSent(const CSimulatedBoard& board)
{
    // The copy takes at most 4 bytes, so a payload shorter than a mode never reads past its end,
    // and the bytes it lacks stay zero from the line above.
    std::vector<uint32_t> modes;
    for (const auto& p : ReceivedPayloads(board, CMD_SET_TEST_MODE)) {
        uint32_t mode = 0;
        std::memcpy(&mode, p.data(), std::min<std::size_t>(p.size(), 4));
        modes.push_back(mode);
    }
    return modes;
}

// Byte 6 of the model's status record is the test state, which the tests compare with the mode
// asked for and with 0 after leaving; 0xFF remains only if Inspect never calls the lambda.
uint8_t BoardTestState(const CSimulatedBoard& board)
{
    uint8_t state = 0xFF;
    board.Inspect([&](const CBoardModel& m) { state = m.StatusRecord(CBoardModel::Clock::now())[6]; });
    return state;
}

// Ticks every 10 ms until the session reports something or `limit` has passed.
TestSessionEvent NextEvent(CTestModeSession& session, std::chrono::milliseconds limit = 2000ms)
{
    // The deadline uses the session's own clock type, and a None result means the limit ran out,
    // which the first test relies on to show that the mode is held.
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        const TestSessionEvent e = session.Tick();
        if (e != TestSessionEvent::None)
            return e;
        std::this_thread::sleep_for(10ms);
    }
    return TestSessionEvent::None;
}

TEST(TestModeSession, EntersWatchesAndLeavesOnEveryBoard)
{
    // Each board kind is paired with a mode it accepts; a relay card refuses TEST_MODE_HARDWARE,
    // as a later test shows.
    const std::pair<BoardKind, uint32_t> rows[] = {{BoardKind::Main, TEST_MODE_HARDWARE},
                                                   {BoardKind::Relay, TEST_MODE_RELAYS},
                                                   {BoardKind::Sensor, TEST_MODE_MCU_PINS}};
    // Each row builds a fresh rig, so the board's received commands and ModesSent start empty for
    // every kind.
    for (auto [kind, mode] : rows) {
        SCOPED_TRACE(std::string(BoardKindName(kind)));
        CBoardRig rig(kind);
        ASSERT_TRUE(rig.WaitReady());
        CTestModeSession session(rig.Device(), mode);
        EXPECT_EQ(session.State(), TestSessionState::Idle);
        session.Enter();
        EXPECT_EQ(TickUntilSettled(session, nullptr), TestSessionEvent::Entered);
        EXPECT_TRUE(session.Active());
        EXPECT_EQ(BoardTestState(rig.Board()), mode);
        // Held: a few hundred ms of ticks find nothing to report.
        EXPECT_EQ(NextEvent(session, 300ms), TestSessionEvent::None);
        session.Leave();
        EXPECT_EQ(TickUntilSettled(session, nullptr), TestSessionEvent::Left);
        EXPECT_EQ(session.State(), TestSessionState::Closed);
        EXPECT_EQ(BoardTestState(rig.Board()), 0);
        // Exactly one enter and one leave with mode 0 must reach the board, with no repeats of
        // either.
        EXPECT_EQ(ModesSent(rig.Board()), (std::vector<uint32_t>{mode, 0}));
    }
}

TEST(TestModeSession, ABoardThatDropsOutEndsTheSessionWithinATickAndIsStillAskedToLeave)
{
    CBoardRig rig(BoardKind::Relay);
    ASSERT_TRUE(rig.WaitReady());
    CTestModeSession session(rig.Device(), TEST_MODE_MCU_PINS);
    session.Enter();
    ASSERT_EQ(TickUntilSettled(session, nullptr), TestSessionEvent::Entered);
    // The board model leaves the mode on its own, as firmware would, without any command from the
    // session.
    rig.Board().Edit([](CBoardModel& m) { m.DropTestMode(CBoardModel::Clock::now()); });
    const auto dropped = Clock::now();
    EXPECT_EQ(NextEvent(session), TestSessionEvent::Exited);
    // The card's status comes with the link's keep-alive; the next 100 ms tick sees it.
    EXPECT_LT(Clock::now() - dropped, 600ms);
    ASSERT_TRUE(session.Error());
    EXPECT_EQ(session.Error()->Message(), "Firmware exited test mode. Will exit dialog.");
    EXPECT_EQ(session.State(), TestSessionState::Ended);
    // Exited is reported once; the Ended state does not raise it again on later ticks.
    EXPECT_EQ(session.Tick(), TestSessionEvent::None) << "reported once";
    // Leave is still required after Exited, and the board is sent mode 0 even though it has
    // already left the mode.
    session.Leave();
    EXPECT_EQ(TickUntilSettled(session, nullptr), TestSessionEvent::Left);
    EXPECT_EQ(ModesSent(rig.Board()), (std::vector<uint32_t>{TEST_MODE_MCU_PINS, 0}));
}

TEST(TestModeSession, ABoardThatNeverFollowsFailsTheEnterAndIsToldToLeaveAllTheSame)
{
    CBoardRig rig(BoardKind::Sensor);
    ASSERT_TRUE(rig.WaitReady());
    // With no state delay the model never changes the test state it reports, so the session's
    // enter can never be confirmed.
    rig.Board().Edit([](CBoardModel& m) { m.SetTestStateDelay(std::nullopt); });
    CTestModeSession session(rig.Device(), TEST_MODE_LEDS);
    session.Enter();
    EXPECT_EQ(TickUntilSettled(session, nullptr), TestSessionEvent::EnterFailed);
    EXPECT_EQ(session.Error()->Message(), "Failed to enter test mode");
    EXPECT_EQ(session.State(), TestSessionState::Closed);
    // The leave goes out after EnterFailed has been returned, so the test waits until both
    // commands have reached the board rather than checking at once.
    ASSERT_TRUE(CBoardRig::WaitUntil([&] { return ModesSent(rig.Board()).size() == 2; }));
    EXPECT_EQ(ModesSent(rig.Board()), (std::vector<uint32_t>{TEST_MODE_LEDS, 0}));
}

TEST(TestModeSession, AModeTheBoardRefusesFailsTheEnter)
{
    CBoardRig rig(BoardKind::Relay);
    ASSERT_TRUE(rig.WaitReady());
    CTestModeSession session(rig.Device(), TEST_MODE_HARDWARE); // a relay card has no PCB test
    session.Enter();
    EXPECT_EQ(TickUntilSettled(session, nullptr), TestSessionEvent::EnterFailed);
    // The refused mode leaves the board's reported test state at 0.
    EXPECT_EQ(BoardTestState(rig.Board()), 0);
}

TEST(TestModeSession, ALostConnectionEndsTheSessionAndTheBoardLeavesOnceItIsBack)
{
    CBoardRig rig(BoardKind::Main);
    ASSERT_TRUE(rig.WaitReady());
    CTestModeSession session(rig.Device(), TEST_MODE_LEDS);
    session.Enter();
    ASSERT_EQ(TickUntilSettled(session, nullptr), TestSessionEvent::Entered);
    std::string error;
    // The fault acts on the link rather than on the test state, so the session must report
    // ConnectionLost and not Exited.
    rig.Board().AddFault(*ParseFaultSpec("unplug:700@after=0", BoardKind::Main, error));
    EXPECT_EQ(NextEvent(session), TestSessionEvent::ConnectionLost);
    EXPECT_EQ(session.Error()->Message(), "Communication lost with device");
    // The board kept its test mode through the pulled cable.
    EXPECT_EQ(BoardTestState(rig.Board()), TEST_MODE_LEDS);
    // This Leave happens while the link is still down; TickUntilSettled returns Left only after
    // the link is back and mode 0 has been accepted.
    session.Leave();
    EXPECT_EQ(TickUntilSettled(session, nullptr), TestSessionEvent::Left);
    EXPECT_EQ(BoardTestState(rig.Board()), 0);
    EXPECT_EQ(ModesSent(rig.Board()), (std::vector<uint32_t>{TEST_MODE_LEDS, 0}));
}

TEST(TestModeSession, ASessionDroppedWhileInTheModeStillTakesTheBoardOut)
{
    CBoardRig rig(BoardKind::Main);
    ASSERT_TRUE(rig.WaitReady());
    {
        // The session is destroyed at the closing brace while it is still in the mode, with no
        // Leave called.
        CTestModeSession session(rig.Device(), TEST_MODE_RELAYS);
        session.Enter();
        ASSERT_EQ(TickUntilSettled(session, nullptr), TestSessionEvent::Entered);
    }
    // The leave reaches the board only after the session is gone, so the test polls instead of
    // checking once.
    EXPECT_TRUE(CBoardRig::WaitUntil([&] { return BoardTestState(rig.Board()) == 0; }));
    EXPECT_EQ(ModesSent(rig.Board()), (std::vector<uint32_t>{TEST_MODE_RELAYS, 0}));
}

// ---- the bounds, on a clock of the test's own ----

Clock::time_point At(int ms) { return Clock::time_point{} + std::chrono::milliseconds(ms); }

// Feeds a main-board status straight into the device as if the board had answered; the run state
// follows the test state, so 0 reads as running and any other value as testing.
void ReportMainTestState(CDevice& device, uint8_t testState)
{
    MAIN_STATUS status{};
    status.m_header.m_runState = testState ? RUN_STATE_TESTING : RUN_STATE_RUNNING;
    status.m_header.m_testState = testState;
    status.m_statusFlags = STATUS_FLAG_SERVICE_ACCESS;
    device.DecodeResponse(RSP_MAIN_STATUS, Bytes(status));
}

// Gives a bare main device, identified and at first out of test mode, a session whose mode has
// been sent at 0 ms and whose status already reports TEST_MODE_LCD, so the next Tick returns
// Entered; Drain is called before Enter and again after the mode goes out, so later pending checks
// see only commands raised afterwards.
struct ClockRig {
    CDevice device;
    CTestModeSession session{device, TEST_MODE_LCD};
    ClockRig()
    {
        device.DecodeResponse(RSP_IDENTITY, Bytes(Identity(DEVICE_TYPE_MAIN)));
        ReportMainTestState(device, 0);
        Drain(device);
        session.Enter(At(0));
        session.Tick(At(0)); // the mode goes out
        Drain(device);
        ReportMainTestState(device, TEST_MODE_LCD);
    }
};

TEST(TestModeSession, LeavingAfterALostConnectionWaitsForItsReturnForABoundedTime)
{
    struct Row {
        const char* what;
        // Because ms starts at 100, -1 gives 99, which the loop never reaches, so the identity is
        // never sent again.
        int backAtMs; // when the board is identified again; -1 never
        TestSessionEvent end;
    };
    const Row rows[] = {
        {"back after 2 s", 2000, TestSessionEvent::Left},
        {"back just in time", 2990, TestSessionEvent::Left},
        {"never back", -1, TestSessionEvent::LeaveFailed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ClockRig rig;
        ASSERT_EQ(rig.session.Tick(At(10)), TestSessionEvent::Entered);
        // After the reset the device has lost its identity, and the session reports ConnectionLost
        // on its next tick.
        rig.device.Reset(); // the poller's reset of a failed link
        ASSERT_EQ(rig.session.Tick(At(100)), TestSessionEvent::ConnectionLost);
        rig.session.Leave(At(100));
        TestSessionEvent end = TestSessionEvent::None;
        // The loop steps in 10 ms ticks and stops at the first non-None event or at 5000 ms.
        for (int ms = 100; ms <= 5000 && end == TestSessionEvent::None; ms += 10) {
            if (ms == 100 + row.backAtMs) {
                EXPECT_FALSE(rig.device.IsPending(CMD_SET_TEST_MODE)) << "nothing raised while the link was away";
                rig.device.DecodeResponse(RSP_IDENTITY, Bytes(Identity(DEVICE_TYPE_MAIN)));
            }
            end = rig.session.Tick(At(ms));
            // Each time the leave is pending, the test checks that its payload is mode 0 in four
            // zero bytes, then answers with a status out of test mode so that the session can
            // finish.
            if (rig.device.IsPending(CMD_SET_TEST_MODE)) {
                EXPECT_EQ(rig.device.OutgoingRecord(CMD_SET_TEST_MODE), (std::vector<uint8_t>{0, 0, 0, 0}));
                Drain(rig.device);
                ReportMainTestState(rig.device, 0);
            }
            if (row.backAtMs < 0 && end == TestSessionEvent::LeaveFailed) {
                // The wait is bounded at 3000 ms after Leave: a return at 2990 ms still ends in
                // Left, and with no return LeaveFailed comes exactly at 3100 ms.
                EXPECT_EQ(ms, 100 + 3000);
            }
        }
        EXPECT_EQ(end, row.end);
        if (end == TestSessionEvent::LeaveFailed) {
            EXPECT_EQ(rig.session.Error()->Message(), "Failed to leave test mode");
        }
    }
}

TEST(TestModeSession, EarlierWritesThatHoldUpLeavingAreReportedAsAWarning)
{
    ClockRig rig;
    ASSERT_EQ(rig.session.Tick(At(10)), TestSessionEvent::Entered);
    // The alarm action stays pending with no answer, so it holds up the leave that comes after it.
    rig.device.SendAlarmAction(ALARM_ACTION_RESET_ALARMS); // never answered
    rig.session.Leave(At(20));
    std::vector<TestSessionEvent> events;
    for (int ms = 20; ms <= 1100; ms += 10)
        if (const TestSessionEvent e = rig.session.Tick(At(ms)); e != TestSessionEvent::None)
            events.push_back(e);
    // Across the 1080 ms of ticks the only event is the Warning; Left cannot occur because no
    // status answers the leave.
    ASSERT_EQ(events, std::vector<TestSessionEvent>{TestSessionEvent::Warning});
    EXPECT_EQ(rig.session.Warning()->Message(), "Failed to execute Last Command");
    EXPECT_TRUE(rig.device.IsPending(CMD_SET_TEST_MODE)) << "the leave goes out after the warning";
}

TEST(TestModeSession, LeaveBeforeEnterClosesWithoutAskingTheBoard)
{
    CDevice device;
    device.DecodeResponse(RSP_IDENTITY, Bytes(Identity(DEVICE_TYPE_RELAY)));
    Drain(device);
    {
        CTestModeSession session(device, TEST_MODE_LEDS);
        // Leaving before any Enter closes the session at once without asking the board anything.
        session.Leave();
        EXPECT_EQ(session.State(), TestSessionState::Closed);
        EXPECT_EQ(session.Tick(), TestSessionEvent::None);
    }
    // Destroying the closed session does not raise a leave either.
    EXPECT_FALSE(device.IsPending(CMD_SET_TEST_MODE));
}

} // namespace
