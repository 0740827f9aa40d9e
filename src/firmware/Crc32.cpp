/*
 * Builds the 256-entry reflected table at compile time, then folds each byte into the kept
 * register, so the CRC can be fed piece by piece.
 */
#include "firmware/Crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

} // namespace

void CCrc32::Update(std::span<const uint8_t> bytes)
{
    uint32_t r = m_register;
    for (uint8_t b : bytes)
        r = (r >> 8) ^ kTable[(r ^ b) & 0xFFu];
    m_register = r;
}
