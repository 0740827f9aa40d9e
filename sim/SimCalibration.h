#pragma once
// CSimCalibration: the board's side of the calibration procedures, one per board model. The PC
// sends CALIBRATION_COMMAND operations; each channel walks through the fresh-air steps (2
// waiting for air, 3 and 4 adjusting, 5 finished) or the gas steps (6, 7 and 8, 9) over a
// settable time and ends with a scripted result code; operation 8 drives a channel's 4-20 mA
// output with a PWM value. Every command received is kept, so a test sees exactly what the PC
// asked for and in which order.
//
// The output stage is linear: PWM 2979 gives 4 mA and 14895 gives 20 mA (the firmware's
// defaults), so output points a technician sets against a meter come out near them.
//
// Not thread-safe: the board model calls it under its board's lock.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "protocol/Records.h"

class CSimCalibration {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    static constexpr std::chrono::milliseconds kDefaultAdjustTime{3000};
    static constexpr uint16_t kPwmAt4mA = 2979;
    static constexpr uint16_t kPwmAt20mA = 14895;

    explicit CSimCalibration(int channels);

    // One CMD_CALIBRATE payload (its size already checked), kept whatever it asks. `takesPart`
    // says whether the board adjusts a channel at all, `drivable` whether it has a 4-20 mA output
    // stage. False for an operation the board does not know.
    bool Handle(std::span<const uint8_t> payload, TimePoint now, const std::function<bool(int)>& takesPart,
                   const std::function<bool(int)>& drivable);

    // An adjustment that ended with its result: the board stores the new zero or span on a pass.
    struct Ended {
        int channel;
        bool gas;
        uint8_t result;
        int32_t autocal; // gas: the value the PC sent with operation 5
    };
    // Moves every channel on to the steps due by `now`; the adjustments that ended meanwhile.
    std::vector<Ended> Advance(TimePoint now);
    std::optional<TimePoint> NextDue() const;
    // A start of the board: every channel back to idle, no output driven.
    void Reset();

    // Puts the channel's procedure into its live entry: the step, the result codes (bytes 37 and
    // 38 on the main board, 31 and 32 on a sensor card), the reading and ADC the procedure
    // shows (moving from the live values towards the air's or the gas's while it adjusts), and
    // the driven output. `zeroReading` and `range` come from the channel's records.
    void Show(int channel, bool mainBoard, int32_t zeroReading, int32_t range, CHANNEL_STATUS& status, TimePoint now) const;

    // The ADC count a channel's sensor gives at a reading (zero air: the zero reading; the
    // calibration gas: the auto-calibration value): what a pass stores as its zero or span.
    static uint16_t AdcAt(int channel, int32_t reading, int32_t range);
    // The loop current of the output stage for a PWM value, and the PWM value stored points
    // give for a current (microamps).
    static uint16_t MicroampsOfPwm(uint16_t pwm);
    static uint16_t PwmOfMicroamps(uint16_t microamps, uint16_t pwmAt4mA, uint16_t pwmAt20mA);

    // ---- scripting ----
    void SetAdjustTime(std::chrono::milliseconds time) { m_adjustTime = time; }
    // The result code the channel's fresh-air and gas adjustments end with (0: passed).
    void SetResult(int channel, uint8_t result);
    const std::vector<CALIBRATION_COMMAND>& Received() const { return m_received; }

private:
    struct ChannelProcedure {
        uint8_t step = 1;
        uint8_t freshAirResult = 0;
        uint8_t gasResult = 0;
        uint8_t scriptedResult = 0;
        int32_t autocal = 0;
        TimePoint phaseStart{};
        std::optional<TimePoint> nextStep;
        std::optional<uint16_t> drivenPwm;
    };

    std::vector<ChannelProcedure> m_channels;
    std::vector<CALIBRATION_COMMAND> m_received;
    std::chrono::milliseconds m_adjustTime = kDefaultAdjustTime;
};
