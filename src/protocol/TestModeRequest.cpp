#include "protocol/TestModeRequest.h"

#include "protocol/Device.h"

CTestModeRequest::CTestModeRequest(CDevice& device, uint32_t mode, Clock::time_point now)
    : m_device(&device), m_mode(mode), m_since(now)
{
}

TestModeState CTestModeRequest::Tick(Clock::time_point now)
{
    switch (m_state) {
    case TestModeState::WaitingForWrites:
        // The answer itself ends the wait; the bound only keeps a silent board from holding it.
        if (!m_device->AnyWritePending()) {
            RaiseMode(now);
        } else if (now - m_since >= kWritesLimit) {
            // The mode waits for the next tick, so the caller can show the message first.
            m_warning = CError(kLastCommandFailedText);
            m_state = TestModeState::WritesTimedOut;
        }
        break;
    case TestModeState::WritesTimedOut:
        RaiseMode(now);
        break;
    case TestModeState::WaitingForBoard:
        if (m_device->GetTestState() == m_mode) {
            m_state = TestModeState::Succeeded;
        } else if (now - m_since >= kBoardLimit) {
            m_error = CError(m_mode != TEST_MODE_NONE ? kEnterTestModeFailedText : kLeaveTestModeFailedText);
            m_state = TestModeState::Failed;
        }
        break;
    case TestModeState::Succeeded:
    case TestModeState::Failed:
        break;
    }
    return m_state;
}

void CTestModeRequest::RaiseMode(Clock::time_point now)
{
    m_device->Write(CMD_SET_TEST_MODE, m_mode);
    m_since = now;
    // The board's answer is looked for from the next tick on: the status in the image now
    // predates the request.
    m_state = TestModeState::WaitingForBoard;
}
