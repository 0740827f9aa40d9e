#pragma once
// Scaled values: gas readings, setpoints and ranges as s32 thousandths of the channel's unit,
// rendered and parsed by one rule with five display formats.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int kScaledFormatCount = 5;

struct ScaledFormat {
    const char* name; // "xxx0", "xxx", "xx.x", "x.xx", "0.xxx"
    int32_t lowest;
    int32_t highest;
};

// nullptr-named entry for an index outside 0..4.
const ScaledFormat* ScaledFormatAt(int format);

// "N/A" for no value or an unknown format; clamps to the format's limits.
std::string RenderScaled(int32_t value, int format);

// nullopt for text the rule refuses, and for a value that does not fit the s32 field.
std::optional<int32_t> ParseScaled(std::string_view text);

// Millivolt fields are shown in volts; a typed value is truncated to whole millivolts,
// computed in single precision as the board's tools always have.
float MillivoltsToVolts(int32_t millivolts);
int32_t VoltsToMillivolts(float volts);

// Filter lengths: the record stores 256 as 0.
int FilterLengthShown(uint8_t recordValue);
uint8_t FilterLengthStored(int shown);
