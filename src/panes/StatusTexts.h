#pragma once
// What the status and inputs/outputs panes show, as plain texts from the board's records: the
// widgets only place them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/Records.h"

// "High" for a set bit, "Low" for a clear one.
std::string_view PinLevelText(uint32_t word, int bit);

// Temperature, Vdd, V24, charging voltage, power source, charging state, frequency, Vin.
inline constexpr int kMainStatusValues = 8;
std::array<std::string, kMainStatusValues> MainStatusValueTexts(const MAIN_STATUS& status, bool chargerEnabled);

// Relay states 1..8, then temperature, Vdd, V24.
inline constexpr int kRelayStatusValues = 11;
std::array<std::string, kRelayStatusValues> RelayStatusValueTexts(const RELAY_STATUS& status);

// Temperature, Vdd, VBAT.
inline constexpr int kSensorStatusValues = 3;
std::array<std::string, kSensorStatusValues> SensorStatusValueTexts(const SENSOR_STATUS& status);

// A running cycle test as the status panes show it.
struct CycleTestProgress {
    int range;    // whole seconds of the test
    int position; // seconds done
    std::string text;
};
// nullopt when the test is shorter than one second: there is no share of it to show.
std::optional<CycleTestProgress> CycleTestProgressOf(int64_t durationMs, int64_t remainingSeconds);
