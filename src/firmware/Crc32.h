#pragma once
// The CRC register of the DFU file suffix: reflected polynomial 0xEDB88320, started at
// 0xFFFFFFFF and never complemented at the end (so it is the one's complement of the common
// CRC-32). Fed in pieces, so a file is never held whole just to check it.
#include <cstdint>
#include <span>

class CCrc32 {
public:
    void Update(std::span<const uint8_t> bytes);
    uint32_t Register() const { return m_register; }

private:
    uint32_t m_register = 0xFFFFFFFFu;
};
