#include "hwtest/TestModeSession.h"

#include <thread>

#include "protocol/Device.h"

CTestModeSession::CTestModeSession(CDevice& device, uint32_t mode) : m_device(device), m_mode(mode) {}

CTestModeSession::~CTestModeSession()
{
    switch (m_state) {
    case TestSessionState::Entering:
    case TestSessionState::Active:
    case TestSessionState::Ended:
    case TestSessionState::Leaving: RaiseLeave(); break;
    case TestSessionState::Idle:
    case TestSessionState::Closed: break;
    }
}

void CTestModeSession::Enter(Clock::time_point now)
{
    if (m_state != TestSessionState::Idle)
        return;
    m_request.emplace(m_device.SetTestMode(m_mode, now));
    m_state = TestSessionState::Entering;
}

void CTestModeSession::Leave(Clock::time_point now)
{
    switch (m_state) {
    case TestSessionState::Idle: m_state = TestSessionState::Closed; break;
    case TestSessionState::Entering:
    case TestSessionState::Active:
    case TestSessionState::Ended:
        // The request is made at the first tick that finds the board connected.
        m_request.reset();
        m_closing.reset();
        m_leaveSince = now;
        m_state = TestSessionState::Leaving;
        break;
    case TestSessionState::Leaving:
    case TestSessionState::Closed: break;
    }
}

TestSessionEvent CTestModeSession::Tick(Clock::time_point now)
{
    switch (m_state) {
    case TestSessionState::Entering: return TickRequest(now);
    case TestSessionState::Active: return TickActive();
    case TestSessionState::Leaving: return TickLeaving(now);
    case TestSessionState::Idle:
    case TestSessionState::Ended:
    case TestSessionState::Closed: break;
    }
    return TestSessionEvent::None;
}

TestSessionEvent CTestModeSession::TickActive()
{
    // A lost link resets the scheduler (no longer identified) but leaves the last status in the
    // image, whose test state would still read as the mode: the connection is looked at first.
    if (!m_device.Identified()) {
        m_error = CError(kCommunicationLostText);
        m_state = TestSessionState::Ended;
        return TestSessionEvent::ConnectionLost;
    }
    if (m_device.GetTestState() != m_mode) {
        m_error = CError(kFirmwareExitedTestModeText);
        m_state = TestSessionState::Ended;
        return TestSessionEvent::Exited;
    }
    return TestSessionEvent::None;
}

TestSessionEvent CTestModeSession::TickLeaving(Clock::time_point now)
{
    if (!m_request) {
        if (!m_device.Identified()) {
            if (now - m_leaveSince < kReconnectLimit)
                return TestSessionEvent::None;
            m_error = CError(kLeaveTestModeFailedText);
            m_state = TestSessionState::Closed;
            return TestSessionEvent::LeaveFailed;
        }
        m_request.emplace(m_device.SetTestMode(TEST_MODE_NONE, now));
    }
    return TickRequest(now);
}

TestSessionEvent CTestModeSession::TickRequest(Clock::time_point now)
{
    const bool entering = m_state == TestSessionState::Entering;
    if (m_closing)
        return TickClosing(now);
    switch (m_request->Tick(now)) {
    case TestModeState::WritesTimedOut: m_warning = m_request->Warning(); return TestSessionEvent::Warning;
    case TestModeState::Succeeded:
        m_request.reset();
        if (entering) {
            m_state = TestSessionState::Active;
            return TestSessionEvent::Entered;
        }
        // A board already out of the mode "follows" at once, while the leave is still on its way.
        m_closing = Closing{now, TestSessionEvent::Left};
        return TickClosing(now);
    case TestModeState::Failed:
        m_error = m_request->Error();
        m_request.reset();
        // A board that follows after the bound must not stay in the mode nobody uses.
        if (entering)
            RaiseLeave();
        m_closing = Closing{now, entering ? TestSessionEvent::EnterFailed : TestSessionEvent::LeaveFailed};
        return TickClosing(now);
    case TestModeState::WaitingForWrites:
    case TestModeState::WaitingForBoard: break;
    }
    return TestSessionEvent::None;
}

TestSessionEvent CTestModeSession::TickClosing(Clock::time_point now)
{
    // The last CMD_SET_TEST_MODE must reach the board before the tester goes (olvane-cli ends
    // right after): the end is reported once it is answered, or a second on.
    if (m_device.IsPending(CMD_SET_TEST_MODE) && now - m_closing->since < CTestModeRequest::kBoardLimit)
        return TestSessionEvent::None;
    const TestSessionEvent end = m_closing->end;
    m_closing.reset();
    m_state = TestSessionState::Closed;
    return end;
}

void CTestModeSession::RaiseLeave() { m_device.Write(CMD_SET_TEST_MODE, uint32_t{TEST_MODE_NONE}); }

TestSessionEvent TickUntilSettled(CTestModeSession& session, const std::function<void(const CError&)>& warn)
{
    TestSessionEvent last = TestSessionEvent::None;
    while (session.Settling()) {
        last = session.Tick();
        if (last == TestSessionEvent::Warning && warn)
            warn(*session.Warning());
        if (session.Settling())
            std::this_thread::sleep_for(kSettlePeriod);
    }
    return last;
}
