/*
 * Guards a fixed controller with a mutex. The constructor fills the first eight channels with one
 * case each and leaves the rest "Not Used". Tests may replace the system or a channel while the
 * slave thread reads copies of them.
 */
#include "sim/modbus/ModbusDemoSource.h"

CModbusDemoSource::CModbusDemoSource()
{
    m_system.m_relays[0] = true;
    m_system.m_buzzer = true;

    // The magnitude counts the format's last digit: 125 in format 2 reads 12.5, and 2090 in format
    // 3 reads 20.90.
    auto sensor = [](const char* gas, const char* units, uint16_t magnitude, uint8_t format) {
        MODBUS_SOURCE_CHANNEL c;
        c.m_state = 2; // "OK"
        c.m_gasName = gas;
        c.m_units = units;
        c.m_magnitude = magnitude;
        c.m_format = format;
        return c;
    };
    m_channels[0] = sensor("Methane", "%LEL", 125, 2);
    m_channels[1] = sensor("Carbon Monoxide", "ppm", 35, 0);
    m_channels[1].m_alarms[0] = true;
    m_channels[2] = sensor("Oxygen", "%Vol", 2090, 3);
    m_channels[3] = sensor("Hydrogen Sulfide", "ppm", 0, 2);
    m_channels[3].m_state = 3; // "Warmup"
    // With m_negative set below, this channel reads -1.250.
    m_channels[4] = sensor("Ammonia", "ppm", 1250, 4);
    m_channels[4].m_negative = true;
    m_channels[5] = sensor("Nitrogen Dioxide", "ppm", 0, 2);
    m_channels[5].m_state = 4; // "Fail"
    m_channels[5].m_alarms[1] = true;
    m_channels[6] = sensor("Chlorine", "ppm", 0, 2);
    m_channels[6].m_state = 9; // "Comm Failed"
    m_channels[7] = sensor("Propane", "%LEL", 1100, 1);
    // Over range with all three alarms, the busiest case for a decoder.
    m_channels[7].m_overRange = true;
    m_channels[7].m_alarms[0] = m_channels[7].m_alarms[1] = m_channels[7].m_alarms[2] = true;
}

MODBUS_SOURCE_SYSTEM CModbusDemoSource::System() const
{
    std::lock_guard lock(m_mutex);
    return m_system;
}

MODBUS_SOURCE_CHANNEL CModbusDemoSource::Channel(int channel) const
{
    std::lock_guard lock(m_mutex);
    // An index outside the table gets a default "Not Used" channel instead of touching the array.
    return channel >= 0 && channel < kModbusChannels ? m_channels[static_cast<std::size_t>(channel)] : MODBUS_SOURCE_CHANNEL{};
}

void CModbusDemoSource::ResetAlarms()
{
    std::lock_guard lock(m_mutex);
    ++m_alarmResets;
    // Only the alarm flags clear; states and over-range stay as they were.
    for (auto& c : m_channels)
        c.m_alarms[0] = c.m_alarms[1] = c.m_alarms[2] = false;
}

void CModbusDemoSource::SetSystem(const MODBUS_SOURCE_SYSTEM& system)
{
    std::lock_guard lock(m_mutex);
    m_system = system;
}

void CModbusDemoSource::SetChannel(int channel, const MODBUS_SOURCE_CHANNEL& value)
{
    std::lock_guard lock(m_mutex);
    // An index outside the table is ignored.
    if (channel >= 0 && channel < kModbusChannels)
        m_channels[static_cast<std::size_t>(channel)] = value;
}

int CModbusDemoSource::AlarmResets() const
{
    std::lock_guard lock(m_mutex);
    return m_alarmResets;
}
