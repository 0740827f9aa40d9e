#pragma once
// CTestModeSession: one test mode held by whoever tests the board in it (a test dialog, an
// olvane-cli test, a cycle test), from entering the mode to leaving it again. Every hardware
// test that has a test number runs inside one, so they all enter, watch and leave alike:
//
//   Idle --Enter()--> Entering --the board follows--> Active --Leave()--> Leaving --> Closed
//                         \--it does not: EnterFailed, Closed
//   Active --Tick(): the board's test state is no longer the mode--> Ended (Exited)
//   Active --Tick(): the board is no longer identified (the link was lost)--> Ended (ConnectionLost)
//   Ended --Leave()--> Leaving: leaving is requested all the same
//
// Nothing waits on the caller's thread: the owner calls Tick() from the tick it already has (a
// dialog's QTimer, the CLI's loop) and acts on the event it returns; each Tick looks at the
// device image once. Entering and leaving are CTestModeRequests (earlier writes first, then
// CMD_SET_TEST_MODE, then the board's test state within a second). Texts of the events:
//   Warning        "Failed to execute Last Command" (Warning()); entering or leaving goes on
//   EnterFailed    "Failed to enter test mode" (Error())
//   Exited         "Firmware exited test mode. Will exit dialog." (Error())
//   ConnectionLost "Communication lost with device" (Error())
//   LeaveFailed    "Failed to leave test mode" (Error())
//
// A board must never stay in a test mode because its tester went away, so:
//   - a failed enter still sends the leave (mode 0, unwaited): a board that follows late does
//     not stay in the mode;
//   - leaving after a lost connection waits up to kReconnectLimit for the board to be back
//     (the poller reconnects it) before it asks, since a flag raised meanwhile dies with the
//     scheduler's reset of the reconnection;
//   - leaving (and a failed enter) ends once the board has answered the last request, or a
//     second on, so a tester that ends right after (olvane-cli) never drops it unsent;
//   - a session destroyed while the board may still be in its mode raises the leave, unwaited.
//
// From a dialog's 100 ms timer (CTestModeWatch in hwtest/gui does exactly this):
//   switch (session.Tick()) {
//   case TestSessionEvent::Exited:
//   case TestSessionEvent::ConnectionLost: timer->stop(); ShowError(session.Error()->Message()); reject(); break;
//   default: OwnTickWork(); break;
//   }
// From a loop (olvane-cli, tests):
//   CTestModeSession session(device, TEST_MODE_LEDS);
//   session.Enter();
//   if (TickUntilSettled(session, warn) == TestSessionEvent::EnterFailed) return Fail(*session.Error());
//   ... while (session.Tick() == TestSessionEvent::None) DoTheTest();
//   session.Leave();
//   if (TickUntilSettled(session, warn) == TestSessionEvent::LeaveFailed) return Fail(*session.Error());
//
// Threads: the owner's only, like the CTestModeRequests it runs.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "base/Error.h"
#include "protocol/TestModeRequest.h"

class CDevice;

inline constexpr char kFirmwareExitedTestModeText[] = "Firmware exited test mode. Will exit dialog.";
inline constexpr char kCommunicationLostText[] = "Communication lost with device";

enum class TestSessionState {
    Idle,     // nothing asked yet
    Entering, // the mode is asked for; the board has not followed yet
    Active,   // the board is in the mode: the test may act
    Ended,    // the board left the mode by itself or the connection was lost; not yet left
    Leaving,  // mode 0 is asked for
    Closed,   // left, or entering failed
};

enum class TestSessionEvent {
    None,
    Warning,
    Entered,
    EnterFailed,
    Exited,
    ConnectionLost,
    Left,
    LeaveFailed,
};

class CTestModeSession {
public:
    using Clock = CTestModeRequest::Clock;
    // How long leaving waits for a lost connection to come back before it gives up.
    static constexpr std::chrono::milliseconds kReconnectLimit{3000};

    CTestModeSession(CDevice& device, uint32_t mode);
    ~CTestModeSession();
    CTestModeSession(const CTestModeSession&) = delete;
    CTestModeSession& operator=(const CTestModeSession&) = delete;

    // Starts entering the mode (from Idle only); nothing is raised before the first Tick.
    void Enter(Clock::time_point now = Clock::now());
    // Starts leaving: from Entering, Active or Ended; Idle closes at once; later calls do nothing.
    void Leave(Clock::time_point now = Clock::now());
    // One step of entering or leaving, or the check of an active session; the event it brought.
    TestSessionEvent Tick(Clock::time_point now = Clock::now());

    TestSessionState State() const { return m_state; }
    // Entering or leaving is under way: keep ticking.
    bool Settling() const { return m_state == TestSessionState::Entering || m_state == TestSessionState::Leaving; }
    bool Active() const { return m_state == TestSessionState::Active; }
    uint32_t Mode() const { return m_mode; }
    CDevice& Device() const { return m_device; }
    // "Failed to execute Last Command" once earlier writes held up entering or leaving.
    const std::optional<CError>& Warning() const { return m_warning; }
    // What ended the session or made it fail: the text of the last event that had one.
    const std::optional<CError>& Error() const { return m_error; }

private:
    TestSessionEvent TickRequest(Clock::time_point now);
    TestSessionEvent TickClosing(Clock::time_point now);
    TestSessionEvent TickActive();
    TestSessionEvent TickLeaving(Clock::time_point now);
    // Mode 0 raised without waiting for the board.
    void RaiseLeave();

    CDevice& m_device;
    uint32_t m_mode;
    TestSessionState m_state = TestSessionState::Idle;
    std::optional<CTestModeRequest> m_request;
    Clock::time_point m_leaveSince{}; // when leaving began to wait for the connection
    // The outcome is known; the last CMD_SET_TEST_MODE is still on its way to the board.
    struct Closing {
        Clock::time_point since;
        TestSessionEvent end;
    };
    std::optional<Closing> m_closing;
    std::optional<CError> m_warning;
    std::optional<CError> m_error;
};

// Ticks `session` every kSettlePeriod until entering or leaving has ended (the session is not
// Settling), passing each warning to `warn`; returns the event that ended it, or None when the
// session was not settling. For loops that may block (olvane-cli, tests, a program quitting).
inline constexpr std::chrono::milliseconds kSettlePeriod{10};
TestSessionEvent TickUntilSettled(CTestModeSession& session, const std::function<void(const CError&)>& warn);
