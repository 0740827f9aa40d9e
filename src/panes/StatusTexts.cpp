#include "panes/StatusTexts.h"

#include <algorithm>
#include <cstdio>

#include "protocol/RecordText.h"

std::string_view PinLevelText(uint32_t word, int bit) { return (word >> bit) & 1u ? "High" : "Low"; }

std::array<std::string, kMainStatusValues> MainStatusValueTexts(const MAIN_STATUS& s, bool chargerEnabled)
{
    return {TemperatureText(s.m_temperature),
            VoltsText(s.m_vddMillivolts),
            VoltsText(s.m_v24Millivolts),
            VoltsText(s.m_chargingMillivolts),
            std::string(PowerSourceText(s.m_powerSource)),
            std::string(ChargingStateText(s.m_chargingState, chargerEnabled)),
            FrequencyText(s.m_frequency),
            VoltsText(s.m_vinMillivolts)};
}

std::array<std::string, kRelayStatusValues> RelayStatusValueTexts(const RELAY_STATUS& s)
{
    std::array<std::string, kRelayStatusValues> texts;
    for (int relay = 0; relay < 8; ++relay)
        texts[relay] = (s.m_relayStates >> relay) & 1u ? "Activated" : "Inactive";
    texts[8] = TemperatureText(s.m_temperature);
    texts[9] = VoltsText(s.m_vddMillivolts);
    texts[10] = VoltsText(s.m_v24Millivolts);
    return texts;
}

std::array<std::string, kSensorStatusValues> SensorStatusValueTexts(const SENSOR_STATUS& s)
{
    return {TemperatureText(s.m_temperature), VoltsText(s.m_vddMillivolts), VoltsText(s.m_vbatMillivolts)};
}

std::optional<CycleTestProgress> CycleTestProgressOf(int64_t durationMs, int64_t remainingSeconds)
{
    const int64_t total = durationMs / 1000;
    if (total < 1)
        return std::nullopt;
    // A remaining time outside the test (a clock step, a late tick) must not push the bar off
    // its range or the percentage past 100.
    const int64_t left = std::clamp<int64_t>(remainingSeconds, 0, total);
    const int64_t done = total - left;
    char text[96];
    std::snprintf(text, sizeof text, "%d%% done. %d:%02d:%02d left", static_cast<int>(done * 100 / total),
                  static_cast<int>(left / 3600), static_cast<int>(left % 3600 / 60), static_cast<int>(left % 60));
    return CycleTestProgress{static_cast<int>(std::min<int64_t>(total, INT32_MAX)),
                             static_cast<int>(std::min<int64_t>(done, INT32_MAX)), text};
}
