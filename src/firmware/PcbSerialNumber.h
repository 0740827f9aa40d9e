#pragma once
// The PCB serial number record the main board keeps in its flash.
#include <algorithm>
#include <cstdint>

#pragma pack(push, 1)
struct PCB_SERIAL_NUMBER {
    uint32_t m_manufactureDate; // year << 16 | month << 8 | day
    uint8_t m_serialNumber[16]; // 8-bit characters, NUL-padded; all 0xFF: never written
};
#pragma pack(pop)
static_assert(sizeof(PCB_SERIAL_NUMBER) == 20);

inline constexpr uint32_t kPcbSerialNumberAddress = 0x080E0000;

inline bool SerialNumberBlank(const PCB_SERIAL_NUMBER& record)
{
    return std::all_of(std::begin(record.m_serialNumber), std::end(record.m_serialNumber),
                       [](uint8_t b) { return b == 0xFF; });
}
