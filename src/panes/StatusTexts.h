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

// The value fields of each status pane, by the field each text goes into.
struct MainStatusTexts {
    std::string temperature;
    std::string vdd;
    std::string v24;
    std::string chargingVolts;
    std::string powerSource;
    std::string chargingState;
    std::string frequency;
    std::string vin;
};
MainStatusTexts MainStatusTextsOf(const MAIN_STATUS& status, bool chargerEnabled);

struct RelayStatusTexts {
    std::array<std::string, 8> relays; // relay 1 first
    std::string temperature;
    std::string vdd;
    std::string v24;
};
RelayStatusTexts RelayStatusTextsOf(const RELAY_STATUS& status);

struct SensorStatusTexts {
    std::string temperature;
    std::string vdd;
    std::string vbat;
};
SensorStatusTexts SensorStatusTextsOf(const SENSOR_STATUS& status);

// A running cycle test as the status panes show it.
struct CycleTestProgress {
    int range;    // whole seconds of the test
    int position; // seconds done
    std::string text;
};
// nullopt when the test is shorter than one second: there is no share of it to show.
std::optional<CycleTestProgress> CycleTestProgressOf(int64_t durationMs, int64_t remainingSeconds);
