// Modbus replies from the wire: framing, checks and register decoding must never read past
// what arrived, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "modbus/ModbusFrame.h"
#include "modbus/ModbusRecords.h"
#include "modbus/ModbusRows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const bool tcp = data[0] & 1;
    const uint8_t count = static_cast<uint8_t>(1 + data[1] % kModbusMaxReadCount);
    const MODBUS_REQUEST requests[] = {
        BuildModbusReadRequest(tcp, 1, 0, 1),
        BuildModbusReadRequest(tcp, data[0], static_cast<uint16_t>(data[1] * 7), count),
        BuildModbusWriteRegisterZero(tcp, 1),
    };
    // Exactly the received bytes on the heap, so any overread is caught.
    const std::vector<uint8_t> reply(data + 2, data + size);
    for (const MODBUS_REQUEST& request : requests) {
        for (std::size_t n = 0; n <= reply.size() && n <= kModbusMaxResponse; ++n) {
            const std::vector<uint8_t> part(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(n));
            const std::size_t length = ModbusReplyLength(request, part);
            if (length > kModbusMaxResponse)
                __builtin_trap();
            CheckModbusReply(request, part);
            CheckModbusReplyLength(request, part);
            ModbusTcpHeaderSound(part);
            IsStaleModbusTcpReply(request, part);
        }
    }

    // Whatever registers a slave sends, every channel decodes into bounded texts.
    std::vector<uint16_t> registers(kModbusChannelRegisters);
    for (std::size_t i = 0; i < registers.size() && 2 * i + 1 < reply.size(); ++i)
        registers[i] = static_cast<uint16_t>(reply[2 * i] << 8 | reply[2 * i + 1]);
    MODBUS_CHANNEL channel;
    DecodeModbusChannel(registers.data(), channel);
    MODBUS_CHANNEL_ROW row = MakeEmptyModbusChannelRow(data[1] % kModbusChannels);
    UpdateModbusChannelRow(row, channel);
    if (channel.m_name.size() > 20 || channel.m_units.size() > 6 || channel.m_reading.size() > 8)
        __builtin_trap();
    MakeModbusSystemRow({static_cast<uint8_t>(registers[0] >> 8), static_cast<uint8_t>(registers[0] & 0xFF)});
    return 0;
}
