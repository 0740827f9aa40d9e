#pragma once
// The LEL current control of a sensor card ("Test Sensor PCB LEL Current Control", no test
// mode): the PID gains, limits and sample interval of the card's LEL current loop, set with
// LEL_CURRENT_COMMAND (CMD_SET_LEL_CURRENT, 28 bytes: u16 code, u16 interval, s32 gains P, I, D,
// s32 limits P, I, D), stored in SENSOR_HARDWARE_SETTINGS, and the loop's last ten samples per
// sensor in LEL_CURRENT_STATUS (176 bytes: four blocks of 22 u16; words 2..11 the PWM values,
// 12..21 the currents in hundredths; sample 0 the newest).
#include <cstdint>
#include <string>

#include "hwtest/HardwareTest.h"
#include "protocol/Records.h"

enum LelCurrentCode : uint16_t {
    LEL_CURRENT_USE = 1,      // use these values now
    LEL_CURRENT_SAVE = 2,     // use and save them
    LEL_CURRENT_DEFAULTS = 3, // restore the defaults (every other field 0)
};

inline constexpr int kLelSensors = 4;
inline constexpr int kLelSamples = 10;
inline constexpr ValueRange kLelIntervalRange{1, 65535};
inline constexpr ValueRange kLelGainRange{INT32_MIN, INT32_MAX};
inline constexpr ValueRange kLelLimitRange{0, INT32_MAX};

struct LelPidSettings {
    int32_t interval = 0; // ms
    int32_t proportionalGain = 0;
    int32_t integralGain = 0;
    int32_t derivativeGain = 0;
    int32_t proportionalLimit = 0;
    int32_t integralLimit = 0;
    int32_t derivativeLimit = 0;
    bool operator==(const LelPidSettings&) const = default;
};
LelPidSettings LelPidSettingsOf(const SENSOR_HARDWARE_SETTINGS& settings);

// LEL_CURRENT_DEFAULTS carries no values, whatever `settings` holds.
LEL_CURRENT_COMMAND LelCurrentRequest(LelCurrentCode code, const LelPidSettings& settings);
// The same record read back: the code and the settings it carries (the simulator's side).
LelCurrentCode LelCurrentRequestCode(const LEL_CURRENT_COMMAND& request);
LelPidSettings LelCurrentRequestSettings(const LEL_CURRENT_COMMAND& request);

// One row of a sensor's list: "Time" ("%d" of -sample x interval), "PWM" ("%d"), "Current"
// ("%0.2f" of the hundredths / 100).
struct LelSampleRow {
    std::string time;
    std::string pwm;
    std::string current;
};
LelSampleRow LelSampleTexts(const LEL_CURRENT_STATUS& status, int sensor, int sample, int32_t interval);

// Where sample `sample` (0 newest) of `sensor` (0..3) sits: its PWM word and its current word.
inline constexpr int kLelBlockWords = 22;
inline constexpr int LelPwmWord(int sensor, int sample) { return sensor * kLelBlockWords + 2 + sample; }
inline constexpr int LelCurrentWord(int sensor, int sample) { return sensor * kLelBlockWords + 12 + sample; }
