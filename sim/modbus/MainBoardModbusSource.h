#pragma once
// The simulated main board's Modbus slave output: the registers built from the board model's
// live channels, run state and relays, as the firmware publishes them on its RS-485 and
// Ethernet slave ports.
#include <atomic>

#include "sim/modbus/ModbusRegisterSource.h"

class CSimulatedBoard;
struct CHANNEL_SETTINGS;
struct CHANNEL_STATUS;

// One channel as the slave publishes it: the state, the alarms, the reading scaled to the
// channel's display format (0 and 1 whole units, 2 to 4 one to three decimals).
MODBUS_SOURCE_CHANNEL ModbusChannelFromBoard(const CHANNEL_SETTINGS& settings, const CHANNEL_STATUS& status);

class CMainBoardModbusSource final : public IModbusRegisterSource {
public:
    explicit CMainBoardModbusSource(const CSimulatedBoard& board) : m_board(board) {}

    MODBUS_SOURCE_SYSTEM System() const override;
    MODBUS_SOURCE_CHANNEL Channel(int channel) const override;
    void ResetAlarms() override;
    int AlarmResets() const { return m_alarmResets.load(); }

private:
    const CSimulatedBoard& m_board;
    std::atomic<int> m_alarmResets{0};
};
