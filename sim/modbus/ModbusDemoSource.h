#pragma once
// A fixed controller for the simulated slave until the main-board model serves the registers:
// a few channels in each state, some in alarm, the rest unused.
#include <array>
#include <mutex>

#include "modbus/ModbusRecords.h"

#include "sim/modbus/ModbusRegisterSource.h"

class CModbusDemoSource final : public IModbusRegisterSource {
public:
    CModbusDemoSource();

    MODBUS_SOURCE_SYSTEM System() const override;
    MODBUS_SOURCE_CHANNEL Channel(int channel) const override;
    void ResetAlarms() override;

    // Tests and fault scripts change the demo while the slave runs.
    void SetSystem(const MODBUS_SOURCE_SYSTEM& system);
    void SetChannel(int channel, const MODBUS_SOURCE_CHANNEL& value);
    int AlarmResets() const;

private:
    mutable std::mutex m_mutex;
    MODBUS_SOURCE_SYSTEM m_system;
    std::array<MODBUS_SOURCE_CHANNEL, kModbusChannels> m_channels;
    int m_alarmResets = 0;
};
