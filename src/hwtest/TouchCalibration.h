#pragma once
// The touch-screen calibration of the main board's LCD (test mode 7): the board turns a touch's
// ADC readings into LCD pixels with coordinate = reading x slope + offset per axis, from the
// four f32 at offsets 48..63 of MAIN_HARDWARE_SETTINGS. The wizard has the board draw a target
// near two opposite corners (code 17 boxes), takes the ADC readings of a press on each, and fits
// the line through the two target centres, (15, 15) and (785, 465): 770 pixels apart in X and
// 450 in Y.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/Error.h"

#include "hwtest/MainTestCommand.h"
#include "protocol/Records.h"

class CDevice;

inline constexpr LcdBox kFirstTargetBox{10, 10, 10, 10};
inline constexpr LcdBox kSecondTargetBox{780, 460, 10, 10};

// The wizard's two point pages: which corner's target each shows and whose point it takes.
enum class TouchTarget { First, Second };

inline constexpr char kPressFirstBoxText[] = "Press box in upper left hand corner of the LCD";
inline constexpr char kPressSecondBoxText[] = "Press box in lower right hand corner of the LCD";
// Two points that share an ADC X or an ADC Y reading give no line; the second is pressed again.
inline constexpr char kPointsAlignedText[] =
    "The two points have the same ADC X or ADC Y reading. Press box in lower right hand corner of the LCD";
// Finish without the board's hardware settings would write zeros over all of them.
inline constexpr char kHardwareSettingsUnreadText[] =
    "The touch screen calibration was not written: the board's hardware settings could not be read.";

// A stored point: the ADC readings of the last tick that found the screen pressed. A reading of 0
// counts as not set.
struct TouchPoint {
    int32_t adcX = 0;
    int32_t adcY = 0;
    bool IsSet() const { return adcX != 0 && adcY != 0; }
};

// The touch fields of MAIN_DIAGNOSTICS.
struct TouchReading {
    bool pressed = false;
    int32_t adcX = 0;
    int32_t adcY = 0;
    int32_t x = 0; // the coordinates the board computes with its current calibration
    int32_t y = 0;
};
TouchReading TouchReadingOf(const MAIN_DIAGNOSTICS& diagnostics);

// The calibration through the two points, each step in single precision (the differences are
// taken as integers, then converted); nullopt when the points share an ADC X or an ADC Y.
std::optional<TOUCH_SCREEN_CALIBRATION> FitTouchCalibration(TouchPoint first, TouchPoint second);

// `record` with `calibration` at offsets 48..63 and every other byte as it was.
MAIN_HARDWARE_SETTINGS WithTouchCalibration(MAIN_HARDWARE_SETTINGS record, const TOUCH_SCREEN_CALIBRATION& calibration);

// The board's MAIN_HARDWARE_SETTINGS has arrived since the board was identified on this
// connection: the image holds the board's record, not zeros or another board's.
bool HardwareSettingsReadOnThisConnection(const CDevice& device);

// The wizard's Finish: `calibration` goes into bytes 48..63 of the board's hardware settings
// and every other byte stays the board's own. When the record has not arrived on this
// connection it is read first, for up to kSettingsReadLimit; without it nothing is written
// (kHardwareSettingsUnreadText), since the record of the image would be zeros. Ticked by the
// wizard's timer or a loop until it is no longer Busy.
class CTouchCalibrationSave {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kSettingsReadLimit{2000};
    static constexpr std::chrono::milliseconds kWriteLimit{2000};
    enum class State { Reading, Writing, Written, Failed };

    CTouchCalibrationSave(CDevice& device, const TOUCH_SCREEN_CALIBRATION& calibration, Clock::time_point now = Clock::now());
    State Tick(Clock::time_point now = Clock::now());
    bool Busy() const { return m_state == State::Reading || m_state == State::Writing; }
    const std::optional<CError>& Error() const { return m_error; }

private:
    void Write(Clock::time_point now);

    CDevice& m_device;
    TOUCH_SCREEN_CALIBRATION m_calibration;
    State m_state = State::Reading;
    Clock::time_point m_since;
    std::optional<CError> m_error;
};

// The wizard's steps without a window: each point page shows its target, takes the readings of
// a press on its ticks, and may be left only with a point that gives a line; the finish page
// shows the board's calibration beside the fit. The LCD goes back to its normal screen when the
// wizard ends (Cancel, Finish).
class CTouchCalibration {
public:
    // The point pages' tick.
    static constexpr std::chrono::milliseconds kTickPeriod{250};

    explicit CTouchCalibration(CDevice& device) : m_device(device) {}

    // A point page has become active: the board draws its target (code 17, screen 3).
    void ShowTarget(TouchTarget target);
    // The board's normal screen (code 17, box 10, 10, 20, 20, screen 1).
    void ShowNormalScreen();

    // A tick of a point page: takes the touch fields of the image's MAIN_DIAGNOSTICS, raises the
    // next read, and while the screen is pressed the reading becomes the page's point.
    void Tick(TouchTarget target);
    const TouchReading& LastReading() const { return m_last; }
    TouchPoint Point(TouchTarget target) const { return m_points[Index(target)]; }

    // Leaving a point page (forward: Next; else Back): nullopt when it may be left, else the
    // text to show while the page stays. Next from the second page also needs a line through
    // the two points.
    std::optional<CError> CheckLeave(TouchTarget target, bool forward) const;

    // The calibration the board's hardware settings hold (offsets 48..63 of the image's copy).
    TOUCH_SCREEN_CALIBRATION OldCalibration() const;
    // The line through the two points; nullopt while it has none.
    std::optional<TOUCH_SCREEN_CALIBRATION> NewCalibration() const { return FitTouchCalibration(m_points[0], m_points[1]); }

private:
    static std::size_t Index(TouchTarget target) { return target == TouchTarget::First ? 0 : 1; }

    CDevice& m_device;
    TouchReading m_last;
    TouchPoint m_points[2];
};
