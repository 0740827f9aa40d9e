/*
 * Translates between the peripheral-test dialogs and the wire records. MAIN_DIAGNOSTICS and
 * SENSOR_READINGS are decoded into the state structs the dialogs show, and each control change
 * becomes a MAIN_TEST_COMMAND or a SENSOR_TEST_COMMAND. Main-board features are single flag bits,
 * except the buzzer and the OVP reset, which are two-bit fields read by AlarmOutputOf. A sensor
 * request puts a code, an output index and a 16-bit value into the first four bytes of a zeroed
 * record.
 */
#include "hwtest/HardwareTest.h"

#include <cstring>

namespace {

// m_hardwareTestFlags of MAIN_DIAGNOSTICS
constexpr uint16_t kFlagBacklight = 1u << 1;
constexpr uint16_t kFlagSpeaker = 1u << 2;
constexpr int kOvpResetShift = 3;
constexpr uint16_t kFlagStrobe = 1u << 5;
constexpr int kBuzzerShift = 6;

// Two bits: 1 on, 2 pulsing, anything else off.
int AlarmOutputOf(uint16_t flags, int shift)
{
    // Here >> binds tighter than &, so this is (flags >> shift) & 3. With shift 6 and flags 0x80,
    // v is 2, which is pulsing; a field value of 3 reads as off.
    const int v = flags >> shift & 3;
    return v == ALARM_OUTPUT_ON || v == ALARM_OUTPUT_PULSING ? v : ALARM_OUTPUT_OFF;
}

MainTestCode ByAlarmOutput(int state, MainTestCode off, MainTestCode on, MainTestCode pulsing)
{
    // Any state other than on or pulsing sends the off code.
    return state == ALARM_OUTPUT_ON ? on : state == ALARM_OUTPUT_PULSING ? pulsing : off;
}

SENSOR_TEST_COMMAND SensorRequest(SensorTestCode code, int output, uint16_t value)
{
    SENSOR_TEST_COMMAND r{};
    r.m_bytes[0] = code;
    r.m_bytes[1] = static_cast<uint8_t>(output);
    // The value goes into bytes 2 and 3 in host byte order; the rest of the record stays zero from
    // the value-initialisation above.
    std::memcpy(r.m_bytes + 2, &value, sizeof value);
    return r;
}

} // namespace

const char* AlarmOutputText(int state)
{
    switch (state) {
    case ALARM_OUTPUT_ON: return "On";
    case ALARM_OUTPUT_PULSING: return "Pulsing";
    default: return "Off";
    }
}

MainHardwareState MainHardwareStateOf(const MAIN_DIAGNOSTICS& d)
{
    MainHardwareState s;
    s.backlightLevel = d.m_backlightLevel;
    s.speakerVolume = d.m_speakerVolume;
    s.speakerFrequency = d.m_speakerFrequency;
    s.chargerFrequency = d.m_chargerFrequency;
    s.backlight = (d.m_hardwareTestFlags & kFlagBacklight) != 0;
    s.speaker = (d.m_hardwareTestFlags & kFlagSpeaker) != 0;
    // The charger has no flag bit; it counts as on whenever the reported frequency is not 0.
    s.charger = d.m_chargerFrequency != 0;
    s.strobe = (d.m_hardwareTestFlags & kFlagStrobe) != 0;
    s.buzzer = AlarmOutputOf(d.m_hardwareTestFlags, kBuzzerShift);
    s.ovpReset = AlarmOutputOf(d.m_hardwareTestFlags, kOvpResetShift);
    return s;
}

MAIN_TEST_COMMAND BacklightSwitchRequest(bool on) { return MainTestRequest(on ? MAIN_TEST_BACKLIGHT_ON : MAIN_TEST_BACKLIGHT_OFF); }

MAIN_TEST_COMMAND SpeakerSwitchRequest(bool on) { return MainTestRequest(on ? MAIN_TEST_SPEAKER_ON : MAIN_TEST_SPEAKER_OFF); }

// Checked sends kChargerOnFrequency and unchecked sends 0, which matches how charger is read back
// from the frequency.
MAIN_TEST_COMMAND ChargerSwitchRequest(bool on) { return ChargerRequest(on ? kChargerOnFrequency : 0); }

MAIN_TEST_COMMAND StrobeRequest(bool on) { return MainTestRequest(on ? MAIN_TEST_STROBE_ON : MAIN_TEST_STROBE_OFF); }

MAIN_TEST_COMMAND BuzzerRequest(int state)
{
    return MainTestRequest(ByAlarmOutput(state, MAIN_TEST_BUZZER_OFF, MAIN_TEST_BUZZER_ON, MAIN_TEST_BUZZER_PULSING));
}

MAIN_TEST_COMMAND OvpResetRequest(int state)
{
    return MainTestRequest(
        ByAlarmOutput(state, MAIN_TEST_OVP_RESET_OFF, MAIN_TEST_OVP_RESET_ON, MAIN_TEST_OVP_RESET_PULSING));
}

SensorHardwareState SensorHardwareStateOf(const SENSOR_READINGS& r)
{
    SensorHardwareState s;
    for (int i = 0; i < kSensorTestOutputs; ++i) {
        s.values[i] = r.m_dacValues[i];
        s.switches[i] = r.m_switches[i] != 0;
    }
    // Only the lowest bit of m_ovpReset is read.
    s.ovpReset = (r.m_ovpReset & 1) != 0;
    return s;
}

std::string SensorOutputName(int output)
{
    static const char* const kGroups[] = {"LEL O2 Offset", "LEL Current Control", "4-20 Output Control"};
    // Outputs come four to a group: output 5 is 5 / 4 = group 1 and 5 % 4 + 1 = number 2, giving
    // "LEL Current Control 2".
    return std::string(kGroups[output / 4]) + " " + std::to_string(output % 4 + 1);
}

SENSOR_TEST_COMMAND SensorOutputSwitchRequest(int output, bool on)
{
    return SensorRequest(on ? SENSOR_TEST_OUTPUT_ON : SENSOR_TEST_OUTPUT_OFF, output, 0);
}

SENSOR_TEST_COMMAND SensorOutputValueRequest(int output, uint16_t value)
{
    return SensorRequest(SENSOR_TEST_OUTPUT_VALUE, output, value);
}

SENSOR_TEST_COMMAND SensorOvpResetRequest(bool on)
{
    // The output index and the value are both sent as 0.
    return SensorRequest(on ? SENSOR_TEST_OVP_RESET_ON : SENSOR_TEST_OVP_RESET_OFF, 0, 0);
}
