#pragma once
// The application's calibration channel selection: which channels of the connected board take
// part in calibration. The main frame holds one for the whole run (never stored in a file); the
// channel selection dialogs edit it, the adjustment dialogs and the calibrate operating mode
// read it. A sensor card's four flags and a main board's 32 are kept apart, so a selection made
// on one kind of board is still there when that kind returns.
#include <array>
#include <cstdint>
#include <span>

#include "protocol/Records.h"

class CCalibrationChannels {
public:
    // Every main-board channel is selected when the program starts, no sensor-card channel.
    CCalibrationChannels() { m_main.fill(true); }

    std::span<bool> Sensor() { return m_sensor; }
    std::span<const bool> Sensor() const { return m_sensor; }
    std::span<bool> Main() { return m_main; }
    std::span<const bool> Main() const { return m_main; }
    // The selection of a board kind: 4 flags for a sensor card, 32 for a main board, none else.
    std::span<const bool> For(uint32_t deviceType) const
    {
        switch (deviceType) {
        case DEVICE_TYPE_SENSOR: return m_sensor;
        case DEVICE_TYPE_MAIN: return m_main;
        default: return {};
        }
    }

private:
    std::array<bool, kSensorCardChannels> m_sensor{};
    std::array<bool, kMaxChannels> m_main{};
};
