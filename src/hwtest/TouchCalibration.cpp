/*
 * Turns the board's diagnostics into touch readings, fits a slope and offset per axis through two
 * pressed points, and writes the fit into the board's hardware settings. CTouchCalibration is
 * ticked by a point page and keeps each press as that page's point, and NewCalibration fits
 * through both points. CTouchCalibrationSave moves from Reading to Writing and ends in Written or
 * Failed. It waits for the hardware settings to arrive on this connection, so the write sends back
 * the board's other bytes.
 */
#include "hwtest/TouchCalibration.h"

#include "protocol/Device.h"

namespace {

constexpr uint16_t kTouchPressed = 1u << 0; // m_hardwareTestFlags
// The target centres' distances and the first centre, in pixels.
constexpr float kSpanX = 770.0f;
constexpr float kSpanY = 450.0f;
constexpr float kFirstCentre = 15.0f;

} // namespace

TouchReading TouchReadingOf(const MAIN_DIAGNOSTICS& d)
{
    return {(d.m_hardwareTestFlags & kTouchPressed) != 0, d.m_touchAdcX, d.m_touchAdcY, d.m_touchX, d.m_touchY};
}

std::optional<TOUCH_SCREEN_CALIBRATION> FitTouchCalibration(TouchPoint first, TouchPoint second)
{
    const int32_t dx = second.adcX - first.adcX;
    const int32_t dy = second.adcY - first.adcY;
    // A zero difference would divide by zero; CheckLeave shows kPointsAlignedText instead.
    if (dx == 0 || dy == 0)
        return std::nullopt;
    TOUCH_SCREEN_CALIBRATION c{};
    c.m_slopeX = kSpanX / static_cast<float>(dx);
    c.m_offsetX = kFirstCentre - static_cast<float>(first.adcX) * c.m_slopeX;
    c.m_slopeY = kSpanY / static_cast<float>(dy);
    c.m_offsetY = kFirstCentre - static_cast<float>(first.adcY) * c.m_slopeY;
    return c;
}

MAIN_HARDWARE_SETTINGS WithTouchCalibration(MAIN_HARDWARE_SETTINGS record, const TOUCH_SCREEN_CALIBRATION& calibration)
{
    record.m_touchScreenCalibration = calibration;
    return record;
}

bool HardwareSettingsReadOnThisConnection(const CDevice& device)
{
    // The identity raises the read before the board counts as identified, and only the record
    // itself clears it (a refusal leaves a read pending); a lost link clears both.
    return device.Identified() && device.DeviceType() == DEVICE_TYPE_MAIN &&
           !device.IsPending(CMD_READ_MAIN_HARDWARE_SETTINGS);
}

// m_since starts here, so the read's limit counts from construction. When the record has already
// been read, the write goes out at once and the state is Writing or Failed before the first Tick;
// otherwise a read is raised and the state stays Reading.
CTouchCalibrationSave::CTouchCalibrationSave(CDevice& device, const TOUCH_SCREEN_CALIBRATION& calibration,
                                             Clock::time_point now)
    : m_device(device), m_calibration(calibration), m_since(now)
{
    if (HardwareSettingsReadOnThisConnection(device))
        Write(now);
    else
        device.RequestRead(CMD_READ_MAIN_HARDWARE_SETTINGS);
}

void CTouchCalibrationSave::Write(Clock::time_point now)
{
    // The record is the image's copy, so every byte but the calibration goes back as the board
    // last reported it.
    const MAIN_HARDWARE_SETTINGS record = WithTouchCalibration(m_device.Read(&DeviceImage::mainHardwareSettings), m_calibration);
    if (!m_device.Write(CMD_WRITE_MAIN_HARDWARE_SETTINGS, record)) {
        m_error = CError("The touch screen calibration was not written: the board refused the hardware settings.");
        m_state = State::Failed;
        return;
    }
    m_state = State::Writing;
    // Restarting the clock gives the write its own kWriteLimit, apart from the time spent reading.
    m_since = now;
}

CTouchCalibrationSave::State CTouchCalibrationSave::Tick(Clock::time_point now)
{
    switch (m_state) {
    case State::Reading:
        if (HardwareSettingsReadOnThisConnection(m_device)) {
            Write(now);
        } else if (now - m_since >= kSettingsReadLimit) {
            m_error = CError(kHardwareSettingsUnreadText);
            m_state = State::Failed;
        }
        break;
    case State::Writing:
        if (!m_device.IsPending(CMD_WRITE_MAIN_HARDWARE_SETTINGS)) {
            m_state = State::Written;
        } else if (now - m_since >= kWriteLimit) {
            m_error = CError("The touch screen calibration was not written: the board did not answer.");
            m_state = State::Failed;
        }
        break;
    case State::Written:
    case State::Failed: break;
    }
    return m_state;
}

void CTouchCalibration::ShowTarget(TouchTarget target)
{
    m_device.Write(CMD_MAIN_TEST,
                   LcdScreenRequest(target == TouchTarget::First ? kFirstTargetBox : kSecondTargetBox, LcdScreen::CalibrationTarget));
}

void CTouchCalibration::ShowNormalScreen() { m_device.Write(CMD_MAIN_TEST, LcdScreenRequest(kNormalScreenBox, LcdScreen::Normal)); }

void CTouchCalibration::Tick(TouchTarget target)
{
    // The image holds the reply to a read raised earlier; the read raised next serves a later
    // tick.
    m_last = TouchReadingOf(m_device.Read(&DeviceImage::mainDiagnostics));
    m_device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
    // Only a pressed tick overwrites the point, so the last press before the page is left is the
    // one kept.
    if (m_last.pressed)
        m_points[Index(target)] = {m_last.adcX, m_last.adcY};
}

std::optional<CError> CTouchCalibration::CheckLeave(TouchTarget target, bool forward) const
{
    // Next and Back both need the page's own point; only Next from the second page also needs a
    // fit.
    if (!Point(target).IsSet())
        return CError(target == TouchTarget::First ? kPressFirstBoxText : kPressSecondBoxText);
    if (target == TouchTarget::Second && forward && !NewCalibration())
        return CError(kPointsAlignedText);
    return std::nullopt;
}

TOUCH_SCREEN_CALIBRATION CTouchCalibration::OldCalibration() const
{
    return m_device.Read(&DeviceImage::mainHardwareSettings).m_touchScreenCalibration;
}
