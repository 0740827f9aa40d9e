/*
 * Encodes one snapshot of a source into the holding-register array. The system register carries
 * the mode in its high byte and the power, buzzer, strobe and relay bits in its low byte. Each
 * channel fills its own block of kModbusChannelRegisters, starting at kModbusFirstChannelRegister.
 * The system and each channel come from separate source calls.
 */
#include "sim/modbus/ModbusRegisterMap.h"

namespace {

void PutText(uint16_t* registers, int count, const std::string& text)
{
    // Packs two characters per register, the first in the high byte, so "CO" puts C high and O
    // low. Text beyond count * 2 characters is cut, and shorter text is padded with zero bytes.
    for (int i = 0; i < count * 2; ++i) {
        const uint8_t c = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[static_cast<std::size_t>(i)]) : 0;
        uint16_t& r = registers[i / 2];
        r = i % 2 == 0 ? static_cast<uint16_t>((r & 0x00FF) | c << 8) : static_cast<uint16_t>((r & 0xFF00) | c);
    }
}

} // namespace

ModbusRegisters EncodeModbusRegisters(const IModbusRegisterSource& source)
{
    ModbusRegisters registers{};
    const MODBUS_SOURCE_SYSTEM system = source.System();
    uint8_t flags = 0;
    flags |= system.m_acPower ? MODBUS_SYSTEM_POWER_AC : 0;
    flags |= system.m_buzzer ? MODBUS_SYSTEM_BUZZER : 0;
    flags |= system.m_strobe ? MODBUS_SYSTEM_STROBE : 0;
    for (int relay = 0; relay < 4; ++relay)
        flags |= system.m_relays[relay] ? static_cast<uint8_t>(1u << (MODBUS_SYSTEM_RELAY_SHIFT + relay)) : 0;
    registers[kModbusSystemRegister] = static_cast<uint16_t>(system.m_mode << 8 | flags);

    for (int k = 0; k < kModbusChannels; ++k) {
        const MODBUS_SOURCE_CHANNEL c = source.Channel(k);
        uint16_t* r = &registers[static_cast<std::size_t>(kModbusFirstChannelRegister + kModbusChannelRegisters * k)];
        uint8_t channelFlags = c.m_overRange ? MODBUS_CHANNEL_OVER_RANGE : 0;
        for (int a = 0; a < 3; ++a)
            channelFlags |= c.m_alarms[a] ? static_cast<uint8_t>(1u << (MODBUS_CHANNEL_ALARM_SHIFT + a)) : 0;
        r[0] = static_cast<uint16_t>(c.m_state << 8 | channelFlags);
        // The gas name fills row registers 1 to 10 (20 characters) and the units fill 15 to 17 (6
        // characters). Registers 11 to 14 keep the zero they got at the start.
        PutText(r + 1, 10, c.m_gasName);
        PutText(r + 15, 3, c.m_units);
        r[18] = c.m_magnitude;
        // The sign flag goes in the high byte and the format in the low byte.
        r[19] = static_cast<uint16_t>((c.m_negative ? 1 : 0) << 8 | c.m_format);
    }
    return registers;
}
