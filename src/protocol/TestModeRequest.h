#pragma once
// CTestModeRequest: asks the board to enter a test mode (1..10) or leave it (0) and finds out
// whether it did, without ever waiting on the caller's thread; CDevice::SetTestMode starts one.
// Its owner steps it with Tick() from whatever tick it already has (a dialog's QTimer, the
// CLI's loop); each step looks at the device image once and returns at once, so a window stays
// live while the board answers.
//
// The steps, in this order:
//   1. WaitingForWrites: the writes raised before this request go out first (no write or
//      action flag pending), for at most kWritesLimit. If they have not gone out by then, the
//      request stops for one tick in WritesTimedOut with Warning() "Failed to execute Last
//      Command" (the caller shows it, then ticks on); the mode goes out all the same.
//   2. The mode goes into the outgoing test-mode word and CMD_SET_TEST_MODE is raised.
//   3. WaitingForBoard: the board's test state (CDevice::GetTestState) must equal the mode
//      within kBoardLimit of raising it: Succeeded, else Failed with Error() "Failed to enter
//      test mode" / "Failed to leave test mode".
//
// From a dialog (a ribbon handler entering the mode, a test dialog leaving it), on its timer:
//   m_request = device.SetTestMode(TEST_MODE_LEDS); // a std::optional<CTestModeRequest>
//   ...
//   switch (m_request->Tick()) {
//   case TestModeState::WritesTimedOut: // the mode goes out once the user has read this
//       m_timer->stop(); ShowError(m_request->Warning()->Message()); m_timer->start(); break;
//   case TestModeState::Succeeded: m_timer->stop(); OpenTheTestDialog(); break;
//   case TestModeState::Failed: m_timer->stop(); ShowError(m_request->Error()->Message()); break;
//   default: break;
//   }
// From a loop (olvane-cli, tests):
//   CTestModeRequest request = device.SetTestMode(mode);
//   TestModeState state;
//   while (!IsFinished(state = request.Tick())) {
//       if (state == TestModeState::WritesTimedOut) Print(request.Warning()->Message());
//       std::this_thread::sleep_for(10ms);
//   }
//
// Threads: the owner's only; it reads the device image and raises a flag like any dialog.
#include <chrono>
#include <cstdint>
#include <optional>

#include "base/Error.h"

class CDevice;

inline constexpr char kLastCommandFailedText[] = "Failed to execute Last Command";
inline constexpr char kEnterTestModeFailedText[] = "Failed to enter test mode";
inline constexpr char kLeaveTestModeFailedText[] = "Failed to leave test mode";

enum class TestModeState {
    WaitingForWrites,
    WritesTimedOut, // Warning() is set; the mode goes out at the next tick
    WaitingForBoard,
    Succeeded,
    Failed, // Error() is set
};

// Succeeded or Failed: ticking on changes nothing.
constexpr bool IsFinished(TestModeState state)
{
    return state == TestModeState::Succeeded || state == TestModeState::Failed;
}

class CTestModeRequest {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kWritesLimit{1000};
    static constexpr std::chrono::milliseconds kBoardLimit{1000};

    // Starts waiting for earlier writes at `now`; nothing is raised before the first Tick.
    CTestModeRequest(CDevice& device, uint32_t mode, Clock::time_point now = Clock::now());

    // One step; returns the state after it.
    TestModeState Tick(Clock::time_point now = Clock::now());

    TestModeState State() const { return m_state; }
    uint32_t Mode() const { return m_mode; }
    // "Failed to execute Last Command" once earlier writes outlasted kWritesLimit.
    const std::optional<CError>& Warning() const { return m_warning; }
    // Why the request failed; set in Failed only.
    const std::optional<CError>& Error() const { return m_error; }

private:
    void RaiseMode(Clock::time_point now);

    CDevice* m_device;
    uint32_t m_mode;
    TestModeState m_state = TestModeState::WaitingForWrites;
    Clock::time_point m_since; // start of the step's bound
    std::optional<CError> m_warning;
    std::optional<CError> m_error;
};
