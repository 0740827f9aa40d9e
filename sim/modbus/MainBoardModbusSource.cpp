/*
 * Turns the simulated board model into the values the Modbus source publishes. Each query runs
 * inside the board's Inspect callback and reads the live channel settings and status.
 * ModbusChannelFromBoard scales a reading from thousandths of the unit to the register count of
 * the channel's display format. Alarm resets are only counted, for tests to observe.
 */
#include "sim/modbus/MainBoardModbusSource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "modbus/ModbusRecords.h"
#include "sim/SimulatedBoard.h"

namespace {

// The fixed-width text of a record: up to its first NUL.
std::string FieldText(const char* field, std::size_t size)
{
    // strnlen stops at the field's width, so a field filled to the brim without a NUL still yields
    // all of its characters.
    return std::string(field, strnlen(field, size));
}

} // namespace

MODBUS_SOURCE_CHANNEL ModbusChannelFromBoard(const CHANNEL_SETTINGS& settings, const CHANNEL_STATUS& status)
{
    MODBUS_SOURCE_CHANNEL c;
    c.m_state = status.m_channelState;
    for (int a = 0; a < 3; ++a)
        c.m_alarms[a] = (status.m_alarms >> a) & 1;
    c.m_gasName = FieldText(settings.s_sensorGasName, sizeof settings.s_sensorGasName);
    c.m_units = FieldText(settings.s_sensorUnitName, sizeof settings.s_sensorUnitName);
    // A format above 4 would index past kDivisor, so it falls back to 1, whole units.
    c.m_format = settings.s_sensorFormat <= 4 ? settings.s_sensorFormat : 1;
    const int32_t reading = status.m_reading;
    // With no value the channel keeps its state, alarms, names and format, but publishes magnitude
    // 0, not negative and not over range.
    if (reading == kScaledNoValue)
        return c;
    const int32_t range = settings.s_sensorRange;
    c.m_overRange = range > 0 && reading > range;
    // Thousandths of the unit to the register's count of the format's last digit.
    static constexpr int64_t kDivisor[] = {1000, 1000, 100, 10, 1};
    const int64_t divisor = kDivisor[c.m_format];
    // Rounds half away from zero on the absolute value: 12345 thousandths in format 2 gives (12345
    // + 50) / 100 = 123, read as 12.3. A magnitude beyond 65535 is held at 0xFFFF.
    const int64_t magnitude = (std::llabs(reading) + divisor / 2) / divisor;
    c.m_magnitude = static_cast<uint16_t>(magnitude > 0xFFFF ? 0xFFFF : magnitude);
    // A negative reading that rounds to 0, such as -40 in format 2, is published without its sign.
    c.m_negative = reading < 0 && c.m_magnitude != 0;
    return c;
}

MODBUS_SOURCE_SYSTEM CMainBoardModbusSource::System() const
{
    MODBUS_SOURCE_SYSTEM system;
    m_board.Inspect([&](const CBoardModel& model) {
        // One instant serves the status record and every channel.
        const auto now = CBoardModel::Clock::now();
        system.m_mode = model.RunState();
        MAIN_STATUS status{};
        const std::vector<uint8_t> bytes = model.StatusRecord(now);
        // Copies at most the struct's size; a shorter record leaves the rest as zeroed above.
        std::memcpy(&status, bytes.data(), std::min(bytes.size(), sizeof status));
        system.m_acPower = status.m_powerSource == 0;
        for (int relay = 0; relay < 4; ++relay)
            system.m_relays[relay] = (status.m_mainRelayStates >> relay) & 1;
        // Buzzer and strobe are on when any published channel has them on.
        for (int channel = 0; channel < model.ChannelCount() && channel < kModbusChannels; ++channel) {
            const CHANNEL_STATUS st = model.LiveChannelStatus(channel, now);
            system.m_buzzer = system.m_buzzer || st.m_buzzer;
            system.m_strobe = system.m_strobe || st.m_strobe;
        }
    });
    return system;
}

MODBUS_SOURCE_CHANNEL CMainBoardModbusSource::Channel(int channel) const
{
    MODBUS_SOURCE_CHANNEL c;
    m_board.Inspect([&](const CBoardModel& model) {
        // A channel outside the board's count stays at the default, state 0 "Not Used".
        if (channel >= 0 && channel < model.ChannelCount())
            c = ModbusChannelFromBoard(model.LiveChannelSettings(channel),
                                       model.LiveChannelStatus(channel, CBoardModel::Clock::now()));
    });
    return c;
}

// The board's alarms clear by themselves once the readings are back; the reset is counted so
// a test sees it arrive.
void CMainBoardModbusSource::ResetAlarms() { ++m_alarmResets; }
