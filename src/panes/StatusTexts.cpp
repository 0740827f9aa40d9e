/*
 * Maps each board kind's status record to display strings through the shared RecordText
 * formatters. It also turns a cycle test's duration and remaining time into a progress range,
 * position and caption. The functions keep no state.
 */
#include "panes/StatusTexts.h"

#include <algorithm>
#include <cstdio>

#include "protocol/RecordText.h"

// Bit 0 is the least significant bit of the word.
std::string_view PinLevelText(uint32_t word, int bit) { return (word >> bit) & 1u ? "High" : "Low"; }

MainStatusTexts MainStatusTextsOf(const MAIN_STATUS& s, bool chargerEnabled)
{
    MainStatusTexts t;
    t.temperature = TemperatureText(s.m_temperature);
    t.vdd = VoltsText(s.m_vddMillivolts);
    t.v24 = VoltsText(s.m_v24Millivolts);
    t.chargingVolts = VoltsText(s.m_chargingMillivolts);
    t.powerSource = PowerSourceText(s.m_powerSource);
    // chargerEnabled is passed through so ChargingStateText can word the state for a charger that
    // is turned off.
    t.chargingState = ChargingStateText(s.m_chargingState, chargerEnabled);
    t.frequency = FrequencyText(s.m_frequency);
    t.vin = VoltsText(s.m_vinMillivolts);
    return t;
}

RelayStatusTexts RelayStatusTextsOf(const RELAY_STATUS& s)
{
    RelayStatusTexts t;
    // Relay i+1 is bit i of the word, so 0x05 marks relays 1 and 3 "Activated" and the other six
    // "Inactive".
    for (std::size_t relay = 0; relay < t.relays.size(); ++relay)
        t.relays[relay] = (s.m_relayStates >> relay) & 1u ? "Activated" : "Inactive";
    t.temperature = TemperatureText(s.m_temperature);
    t.vdd = VoltsText(s.m_vddMillivolts);
    t.v24 = VoltsText(s.m_v24Millivolts);
    return t;
}

SensorStatusTexts SensorStatusTextsOf(const SENSOR_STATUS& s)
{
    SensorStatusTexts t;
    t.temperature = TemperatureText(s.m_temperature);
    t.vdd = VoltsText(s.m_vddMillivolts);
    t.vbat = VoltsText(s.m_vbatMillivolts);
    return t;
}

std::optional<CycleTestProgress> CycleTestProgressOf(int64_t durationMs, int64_t remainingSeconds)
{
    // The duration is cut down to whole seconds. A test of 999 ms gives 0, which returns nullopt.
    const int64_t total = durationMs / 1000;
    if (total < 1)
        return std::nullopt;
    // A remaining time outside the test (a clock step, a late tick) must not push the bar off
    // its range or the percentage past 100.
    const int64_t left = std::clamp<int64_t>(remainingSeconds, 0, total);
    // For total 3600 and remaining 900, done is 2700 and the text reads "75% done. 0:15:00 left".
    // Remaining 5400 is clamped to 3600, giving "0% done. 1:00:00 left".
    const int64_t done = total - left;
    char text[96];
    std::snprintf(text, sizeof text, "%d%% done. %d:%02d:%02d left", static_cast<int>(done * 100 / total),
                  static_cast<int>(left / 3600), static_cast<int>(left % 3600 / 60), static_cast<int>(left % 60));
    // Range and position are capped at INT32_MAX to fit the int fields. The percentage was already
    // computed from the uncapped 64-bit values.
    return CycleTestProgress{static_cast<int>(std::min<int64_t>(total, INT32_MAX)),
                             static_cast<int>(std::min<int64_t>(done, INT32_MAX)), text};
}
