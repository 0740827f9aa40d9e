#include "modbus/ModbusRecords.h"

#include <charconv>

namespace {

// 8-bit characters packed two to a register, high byte first, ending at the first zero.
std::string RegisterText(const uint16_t* registers, int count)
{
    std::string text;
    for (int i = 0; i < count * 2; ++i) {
        const char c = static_cast<char>(i % 2 == 0 ? registers[i / 2] >> 8 : registers[i / 2] & 0xFF);
        if (c == '\0')
            break;
        text.push_back(c);
    }
    return text;
}

// printf's "%4.Nf" in the C locale, whatever locale the process runs in.
std::string FixedText(double value, int decimals)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, result.ptr);
    if (text.size() < 4)
        text.insert(0, 4 - text.size(), ' ');
    return text;
}

} // namespace

void DecodeModbusChannel(const uint16_t* r, MODBUS_CHANNEL& channel)
{
    channel.m_state = static_cast<uint8_t>(r[0] >> 8);
    channel.m_flags = static_cast<uint8_t>(r[0] & 0xFF);
    channel.m_overRange = (channel.m_flags & MODBUS_CHANNEL_OVER_RANGE) ? 1 : 0;
    for (int a = 0; a < 3; ++a)
        channel.m_alarm[a] = (channel.m_flags >> (MODBUS_CHANNEL_ALARM_SHIFT + a)) & 1;
    channel.m_name = RegisterText(r + 1, 10);
    channel.m_units = RegisterText(r + 15, 3);

    const int magnitude = r[18];
    const int value = (r[19] >> 8) != 0 ? -magnitude : magnitude;
    switch (r[19] & 0xFF) {
    case 0:
    case 1: channel.m_reading = std::to_string(value); break;
    case 2: channel.m_reading = FixedText(value / 10.0, 1); break;
    case 3: channel.m_reading = FixedText(value / 100.0, 2); break;
    case 4: channel.m_reading = FixedText(value / 1000.0, 3); break;
    default: break; // no rule: the last text stays
    }
}
