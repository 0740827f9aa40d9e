#pragma once
// What the simulated boards hold when they leave the factory: identities, configuration and
// hardware settings, and the gas channels with their settings, calibration and live readings.
// Every value is fixed so a test sees the same board every run.
#include <array>
#include <cstdint>
#include <vector>

#include "protocol/Records.h"
#include "sim/BoardKind.h"

// One gas channel as the board knows it.
struct ChannelContent {
    CHANNEL_SETTINGS settings{};
    CHANNEL_CALIBRATION calibration{};
    int32_t baseReading = kScaledNoValue; // scaled; the reading moves around it
    int32_t wobble = 0;                   // readings stay within base +/- wobble
    uint8_t liveState = 0;                // CHANNEL_STATUS::m_channelState while the board runs
    uint16_t baseAdc = 0;
};

enum : uint8_t { CARD_SLOT_EMPTY = 0, CARD_SLOT_SENSOR = 1, CARD_SLOT_RELAY = 2 };
inline constexpr int kCardSlots = 8;

DEVICE_IDENTITY FactoryIdentity(BoardKind kind);
MAIN_CONFIGURATION FactoryMainConfiguration();
MAIN_HARDWARE_SETTINGS FactoryMainHardwareSettings();
RELAY_CONFIGURATION FactoryRelayConfiguration();
RELAY_HARDWARE_SETTINGS FactoryRelayHardwareSettings();
SENSOR_CONFIGURATION FactorySensorConfiguration();
SENSOR_HARDWARE_SETTINGS FactorySensorHardwareSettings();
// 4-20 mA points of `channels` channels: the ADC count at 4 mA in the low half, at 20 mA in the high.
CALIBRATION_420 Factory420Calibration(int channels, bool output);
// The main board's eight slots: sensor cards, relay cards and empty slots.
std::array<uint8_t, kCardSlots> MainCardSlots();
// 32 channels on the main board (channel i in slot i / 4), 4 on a sensor card, none on a relay card.
std::vector<ChannelContent> FactoryChannels(BoardKind kind);
// What CMD_READ_CALIBRATION_DEFAULTS returns for a channel of this head and range.
CHANNEL_CALIBRATION FactoryCalibrationDefaults(const CHANNEL_SETTINGS& settings);
