#pragma once
// The peripheral tests (test mode 5).
//
// "Test Main PCB Hardware" drives the main board's LCD backlight, speaker, battery charger,
// strobe, buzzer and OVP reset with MAIN_TEST_COMMAND requests (codes 1 to 16) and shows what
// MAIN_DIAGNOSTICS reports back. "OVP Reset must be on or pulsing for strobe or buzzer to work."
//
// "Test Sensor PCB Hardware" sets the twelve analog test outputs of a sensor card and their
// enables, and its OVP reset, with SENSOR_TEST_COMMAND (CMD_SENSOR_TEST, 16 bytes: u8 code,
// u8 output index, u16 value), and shows SENSOR_READINGS.
#include <array>
#include <cstdint>
#include <string>

#include "hwtest/MainTestCommand.h"
#include "protocol/Records.h"

class CDevice;

inline constexpr char kOvpResetNoteText[] = "OVP Reset must be on or pulsing for strobe or buzzer to work.";

// A value a control takes, with the standard range check.
struct ValueRange {
    int min;
    int max;
};
inline constexpr ValueRange kBacklightLevelRange{0, 100};
inline constexpr ValueRange kSpeakerVolumeRange{0, 100};
inline constexpr ValueRange kSpeakerFrequencyRange{20, 10000};
inline constexpr ValueRange kChargerFrequencyRange{0, 10000};
inline constexpr ValueRange kSoundDurationRange{1, 60000};
// "Charger" checked runs the charger at this frequency.
inline constexpr uint16_t kChargerOnFrequency = 10000;

// The radio groups "Buzzer" and "OVP Reset".
enum AlarmOutput : int { ALARM_OUTPUT_OFF = 0, ALARM_OUTPUT_ON = 1, ALARM_OUTPUT_PULSING = 2 };
const char* AlarmOutputText(int state); // "Off", "On", "Pulsing"

// What the main board's dialog shows, read from MAIN_DIAGNOSTICS.
struct MainHardwareState {
    int backlightLevel = 0;
    int speakerVolume = 0;
    int speakerFrequency = 0;
    int chargerFrequency = 0;
    bool backlight = false;
    bool speaker = false;
    bool charger = false; // a charger frequency other than 0
    bool strobe = false;
    int buzzer = ALARM_OUTPUT_OFF;
    int ovpReset = ALARM_OUTPUT_OFF;
    bool operator==(const MainHardwareState&) const = default;
};
MainHardwareState MainHardwareStateOf(const MAIN_DIAGNOSTICS& diagnostics);

// The requests of the check boxes and radio buttons.
MAIN_TEST_COMMAND BacklightSwitchRequest(bool on);     // 2 on, 3 off
MAIN_TEST_COMMAND SpeakerSwitchRequest(bool on);       // 5 on, 6 off
MAIN_TEST_COMMAND ChargerSwitchRequest(bool on);       // 8 with 10000 Hz, or 0
MAIN_TEST_COMMAND StrobeRequest(bool on);              // 12 on, 13 off
MAIN_TEST_COMMAND BuzzerRequest(int alarmOutput);      // 16 off, 14 on, 15 pulsing
MAIN_TEST_COMMAND OvpResetRequest(int alarmOutput);    // 11 off, 9 on, 10 pulsing

// ---- sensor card ----

inline constexpr int kSensorTestOutputs = 12;
inline constexpr ValueRange kSensorOutputRange{0, 16384};
// The name of a test output, in m_switches order: "LEL O2 Offset 1" .. "4-20 Output Control 4".
std::string SensorOutputName(int output);

enum SensorTestCode : uint8_t {
    SENSOR_TEST_OUTPUT_ON = 1,
    SENSOR_TEST_OUTPUT_OFF = 2,
    SENSOR_TEST_OUTPUT_VALUE = 3,
    SENSOR_TEST_OVP_RESET_ON = 4,
    SENSOR_TEST_OVP_RESET_OFF = 5,
};

// What the sensor card's dialog shows, read from SENSOR_READINGS.
struct SensorHardwareState {
    std::array<int, kSensorTestOutputs> values{};
    std::array<bool, kSensorTestOutputs> switches{};
    bool ovpReset = false;
    bool operator==(const SensorHardwareState&) const = default;
};
SensorHardwareState SensorHardwareStateOf(const SENSOR_READINGS& readings);

SENSOR_TEST_COMMAND SensorOutputSwitchRequest(int output, bool on);
SENSOR_TEST_COMMAND SensorOutputValueRequest(int output, uint16_t value);
SENSOR_TEST_COMMAND SensorOvpResetRequest(bool on);
