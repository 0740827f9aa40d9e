/*
 * Keeps one calibration state machine per channel, driven by CALIBRATION_COMMAND payloads given to
 * Handle and by the time given to Advance. Handle records each command, then moves marked channels
 * into waiting or adjusting steps or sets a driven PWM. Starting an adjustment sets phaseStart and
 * a first deadline half the adjust time away. Advance walks each channel through its due deadlines
 * and reports the adjustments that finished, and NextDue tells the caller when to call Advance
 * next. Show copies a channel's step, results and output into a CHANNEL_STATUS and blends its
 * reading towards the air or gas target.
 */
#include "sim/SimCalibration.h"

#include <algorithm>

#include "protocol/RecordBytes.h"

namespace {

// The operations of CALIBRATION_COMMAND as the firmware knows them.
enum : uint32_t { OP_LEAVE = 1, OP_AIR_SELECT = 2, OP_AIR_START = 3, OP_GAS_SELECT = 4, OP_GAS_START = 5,
                  OP_GAS_END = 6, OP_DRIVE_OUTPUT = 8 };
// Show writes these values into m_calibrationState as they stand. Advance relies on each first
// adjusting step being followed by the second, and the second by the finished step.
enum : uint8_t { STEP_IDLE = 1, STEP_AIR_WAIT = 2, STEP_AIR_ADJUST = 3, STEP_AIR_ADJUST2 = 4, STEP_AIR_DONE = 5,
                 STEP_GAS_WAIT = 6, STEP_GAS_ADJUST = 7, STEP_GAS_ADJUST2 = 8, STEP_GAS_DONE = 9 };

// Every sensor's ADC sits a little off the ideal line, so a new zero or span differs from the
// factory's.
int32_t Drift(int channel) { return 5 + (channel * 7) % 23; }

} // namespace

CSimCalibration::CSimCalibration(int channels) : m_channels(static_cast<std::size_t>(std::max(channels, 0))) {}

bool CSimCalibration::Handle(std::span<const uint8_t> payload, TimePoint now, const std::function<bool(int)>& takesPart,
                             const std::function<bool(int)>& drivable)
{
    // The command is recorded before its operation is looked at, so an unknown operation still
    // shows in Received() while Handle returns false.
    const auto command = RecordFrom<CALIBRATION_COMMAND>(payload);
    m_received.push_back(command);
    const auto count = static_cast<int>(m_channels.size());
    auto each = [&](const std::function<void(int, ChannelProcedure&)>& act) {
        for (int i = 0; i < count; ++i)
            act(i, m_channels[static_cast<std::size_t>(i)]);
    };
    auto marked = [&](int i) { return command.m_channels[i] != 0; };
    const std::chrono::milliseconds half = m_adjustTime / 2;
    switch (command.m_operation) {
    case OP_LEAVE:
        each([&](int i, ChannelProcedure& c) {
            if (marked(i)) {
                c.step = STEP_IDLE;
                c.nextStep.reset();
            }
        });
        return true;
    case OP_AIR_SELECT:
    case OP_GAS_SELECT:
        each([&](int i, ChannelProcedure& c) {
            if (marked(i) && takesPart(i)) {
                c.step = command.m_operation == OP_AIR_SELECT ? STEP_AIR_WAIT : STEP_GAS_WAIT;
                c.nextStep.reset();
            }
        });
        return true;
    case OP_AIR_START:
    case OP_GAS_START:
        each([&](int i, ChannelProcedure& c) {
            // A start does not need the matching select first: a marked channel in any step jumps
            // into adjusting, and a repeated start restarts the timing from now.
            if (!marked(i) || !takesPart(i))
                return;
            c.step = command.m_operation == OP_AIR_START ? STEP_AIR_ADJUST : STEP_GAS_ADJUST;
            // Only a gas start replaces autocal. An air start keeps the last gas start's value,
            // which Advance still reports in Ended.
            if (command.m_operation == OP_GAS_START)
                c.autocal = command.m_values[i];
            c.phaseStart = now;
            c.nextStep = now + half;
        });
        return true;
    case OP_GAS_END:
        // Ending the gas procedure ignores the marks. Every channel in steps 6 to 9 returns to
        // idle, including finished ones, while air steps are left alone.
        each([&](int, ChannelProcedure& c) {
            if (c.step >= STEP_GAS_WAIT && c.step <= STEP_GAS_DONE) {
                c.step = STEP_IDLE;
                c.nextStep.reset();
            }
        });
        return true;
    case OP_DRIVE_OUTPUT:
        // Channels not marked return to their normal output.
        each([&](int i, ChannelProcedure& c) {
            // Every channel's output is cleared first, so one command replaces the whole previous
            // set. A value of -5 is driven as 0 and 70000 as 65535.
            c.drivenPwm.reset();
            if (marked(i) && drivable(i))
                c.drivenPwm = static_cast<uint16_t>(std::clamp<int32_t>(command.m_values[i], 0, 65535));
        });
        return true;
    default: return false;
    }
}

std::vector<CSimCalibration::Ended> CSimCalibration::Advance(TimePoint now)
{
    std::vector<Ended> ended;
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        ChannelProcedure& c = m_channels[i];
        // This is a loop because a late call must catch up. Called 4000 ms after a 3000 ms start,
        // Advance makes both the midpoint and the final transition.
        while (c.nextStep && *c.nextStep <= now) {
            switch (c.step) {
            case STEP_AIR_ADJUST:
            case STEP_GAS_ADJUST:
                ++c.step;
                // The second deadline counts from phaseStart, not from the midpoint.
                c.nextStep = c.phaseStart + m_adjustTime;
                break;
            case STEP_AIR_ADJUST2:
            case STEP_GAS_ADJUST2: {
                const bool gas = c.step == STEP_GAS_ADJUST2;
                // The stored result is whatever SetResult last scripted. It lands only on
                // finishing, so Show keeps the previous result while the channel adjusts.
                ++c.step;
                c.nextStep.reset();
                (gas ? c.gasResult : c.freshAirResult) = c.scriptedResult;
                ended.push_back({static_cast<int>(i), gas, c.scriptedResult, c.autocal});
                break;
            }
            default: c.nextStep.reset(); break;
            }
        }
    }
    return ended;
}

std::optional<CSimCalibration::TimePoint> CSimCalibration::NextDue() const
{
    std::optional<TimePoint> next;
    for (const ChannelProcedure& c : m_channels)
        if (c.nextStep && (!next || *c.nextStep < *next))
            next = c.nextStep;
    return next;
}

void CSimCalibration::Reset()
{
    // Results, the scripted result, autocal and the command log survive a reset.
    for (ChannelProcedure& c : m_channels) {
        c.step = STEP_IDLE;
        c.nextStep.reset();
        c.drivenPwm.reset();
    }
}

void CSimCalibration::Show(int channel, bool mainBoard, int32_t zeroReading, int32_t range, CHANNEL_STATUS& status,
                           TimePoint now) const
{
    if (channel < 0 || channel >= static_cast<int>(m_channels.size()))
        return;
    const ChannelProcedure& c = m_channels[static_cast<std::size_t>(channel)];
    status.m_calibrationState = c.step;
    if (mainBoard) {
        status.m_freshAirResult = c.freshAirResult;
        status.m_gasAdjustResult = c.gasResult;
    } else {
        status.m_buzzer = c.freshAirResult;
        status.m_strobe = c.gasResult;
    }
    if (c.drivenPwm) {
        status.m_pwm = *c.drivenPwm;
        status.m_outputMicroamps = MicroampsOfPwm(*c.drivenPwm);
    }
    // Without a live reading, the step, results and output are still shown, but nothing is
    // blended; the waiting steps 2 and 6 also leave the reading alone.
    if (status.m_reading == kScaledNoValue)
        return;
    const bool air = c.step >= STEP_AIR_ADJUST && c.step <= STEP_AIR_DONE;
    const bool gas = c.step >= STEP_GAS_ADJUST && c.step <= STEP_GAS_DONE;
    if (!air && !gas)
        return;
    // The reading and the ADC move from the live values to those of the air or gas while the
    // board adjusts, and stay there once it has finished.
    const int32_t targetReading = air ? zeroReading : c.autocal;
    const uint16_t targetAdc = AdcAt(channel, targetReading, range);
    // This is at least 1 ms, so a zero adjust time cannot divide by zero.
    const double total = static_cast<double>(std::max<int64_t>(m_adjustTime.count(), 1));
    const double done = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now - c.phaseStart).count());
    // With a 3000 ms adjust time, 1500 ms after phaseStart f is 0.5: a live reading of 200 heading
    // for a zero reading of 0 shows 100.
    const double f = c.step == STEP_AIR_DONE || c.step == STEP_GAS_DONE ? 1.0 : std::clamp(done / total, 0.0, 1.0);
    status.m_calibrationReading =
        static_cast<int32_t>(status.m_calibrationReading + (targetReading - static_cast<double>(status.m_calibrationReading)) * f);
    status.m_calibrationAdc =
        static_cast<uint16_t>(status.m_calibrationAdc + (targetAdc - static_cast<double>(status.m_calibrationAdc)) * f);
}

uint16_t CSimCalibration::AdcAt(int channel, int32_t reading, int32_t range)
{
    const int64_t r = range > 0 ? range : 1;
    // For channel 0, Drift adds 5, so a reading of 50 with range 100 gives 6500 + 8000 + 5 =
    // 14505. Channel 3 adds 5 + 21 % 23 = 26.
    return static_cast<uint16_t>(std::clamp<int64_t>(6500 + int64_t{reading} * 16000 / r + Drift(channel), 0, 65535));
}

uint16_t CSimCalibration::MicroampsOfPwm(uint16_t pwm)
{
    // 2979 gives 4000 and 14895 gives 20000; values beyond extrapolate, clamped to 0..24000.
    const int64_t microamps = 4000 + (int64_t{pwm} - kPwmAt4mA) * 16000 / (kPwmAt20mA - kPwmAt4mA);
    return static_cast<uint16_t>(std::clamp<int64_t>(microamps, 0, 24000));
}

uint16_t CSimCalibration::PwmOfMicroamps(uint16_t microamps, uint16_t pwmAt4mA, uint16_t pwmAt20mA)
{
    // With the default points, 12000 µA gives 2979 + 8000 * 11916 / 16000 = 8937.
    const int64_t pwm = pwmAt4mA + (int64_t{microamps} - 4000) * (int64_t{pwmAt20mA} - pwmAt4mA) / 16000;
    return static_cast<uint16_t>(std::clamp<int64_t>(pwm, 0, 65535));
}

void CSimCalibration::SetResult(int channel, uint8_t result)
{
    if (channel >= 0 && channel < static_cast<int>(m_channels.size()))
        m_channels[static_cast<std::size_t>(channel)].scriptedResult = result;
}
