/*
 * Follows one write to the board: the constructor notes the command's refusal count, raises the
 * write and sets a deadline of kLimit. Tick then watches the command's pending flag and the
 * connection. When the flag clears, a changed refusal count means a refusal, and an unchanged
 * count means an acknowledgement.
 */
#include "protocol/WriteRequest.h"

#include "protocol/Device.h"
#include "protocol/TestModeRequest.h"

CWriteRequest::CWriteRequest(CDevice& device, uint8_t command, std::span<const uint8_t> record, Clock::time_point now)
    : m_device(device), m_command(command), m_refusalsBefore(device.RefusalsOf(command).count), m_deadline(now + kLimit)
{
    // With no identified board, or a write that cannot be raised, the request ends at once; Tick
    // then returns NotAnswered unchanged.
    if (!device.Identified() || !device.Write(command, record))
        m_state = State::NotAnswered;
}

CWriteRequest::State CWriteRequest::Tick(Clock::time_point now)
{
    if (m_state != State::Waiting)
        return m_state;
    const bool answered = !m_device.IsPending(m_command);
    // A lost connection resets the scheduler, which drops the flag without an answer.
    if (!m_device.Identified())
        m_state = State::NotAnswered;
    else if (answered)
        m_state = m_device.RefusalsOf(m_command).count != m_refusalsBefore ? State::Refused : State::Acknowledged;
    else if (now >= m_deadline)
        m_state = State::NotAnswered;
    return m_state;
}

std::string CWriteRequest::Text() const
{
    switch (m_state) {
    // Uses the command's latest error code at the time Text is called.
    case State::Refused: return RefusalText(m_command, m_device.RefusalsOf(m_command).lastErrorCode);
    case State::NotAnswered: return kLastCommandFailedText;
    default: return {};
    }
}
