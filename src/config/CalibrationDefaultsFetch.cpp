#include "config/CalibrationDefaultsFetch.h"

#include "protocol/Device.h"

void CCalibrationDefaultsFetch::Start(const CALIBRATION_DEFAULTS_REQUEST& request, Clock::time_point now)
{
    // A read of earlier defaults still under way answers first; ours is the one after it.
    const bool earlierRead = m_device.IsPending(CMD_READ_CALIBRATION_DEFAULTS);
    m_answerCount = m_device.ReadsAnswered(CMD_READ_CALIBRATION_DEFAULTS) + (earlierRead ? 2 : 1);
    m_device.Write(CMD_REQUEST_CALIBRATION_DEFAULTS, request);
    m_deadline = now + kLimit;
    m_state = State::Waiting;
}

CCalibrationDefaultsFetch::State CCalibrationDefaultsFetch::Tick(Clock::time_point now)
{
    if (m_state != State::Waiting)
        return m_state;
    // Unsigned difference: the count may wrap.
    const uint32_t answered = m_device.ReadsAnswered(CMD_READ_CALIBRATION_DEFAULTS);
    if (!m_device.IsPending(CMD_REQUEST_CALIBRATION_DEFAULTS) && static_cast<int32_t>(answered - m_answerCount) >= 0)
        m_state = State::Done;
    else if (now >= m_deadline)
        m_state = State::NoAnswer;
    return m_state;
}

CHANNEL_CALIBRATION CCalibrationDefaultsFetch::Defaults() const { return m_device.Read(&DeviceImage::calibrationDefaults); }
