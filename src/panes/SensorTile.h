#pragma once
// One tile of the sensors pane as plain data: the texts of its ten fields and the colours the
// board's quality ratings give four of them.
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/Records.h"

struct SensorTileTexts {
    std::string label; // head, gas, range and unit of a channel in use
    std::string state;
    std::string adc;
    std::string reading;
    std::string stableAdc;
    std::string noise;
    std::string lelAdc;
    std::string lelNoise;
    std::string pwm;
    std::string output;
};

// `mainBoard`: a sensor card reports neither alarms nor buzzer nor strobe per channel.
SensorTileTexts SensorTileTextsOf(const CHANNEL_SETTINGS& settings, const CHANNEL_CALIBRATION& calibration,
                                  const CHANNEL_STATUS& status, bool mainBoard);

// "%d" below 255; the board saturates the noise count at 255.
std::string NoiseText(uint8_t noise);

enum QualityField { QUALITY_STABLE_ADC, QUALITY_NOISE, QUALITY_LEL_ADC, QUALITY_LEL_NOISE };
inline constexpr int kQualityFields = 4;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The colour of an ADC level (0..7) and of a noise level (0..3).
Rgb AdcLevelColour(int level);
Rgb NoiseLevelColour(int level);

// The colour `quality` (CHANNEL_STATUS::m_quality) gives `field`; nullopt when the field keeps
// the pane's own colours: an unused channel, and the LEL fields of any head but RWGB.
std::optional<Rgb> QualityColour(QualityField field, const CHANNEL_SETTINGS& settings, uint16_t quality);
