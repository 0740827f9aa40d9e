#pragma once
// One contiguous piece of firmware to program; a loaded file is an ordered list of them.
#include <cstdint>
#include <vector>

struct FIRMWARE_ELEMENT {
    uint32_t m_address = 0;      // address of the first byte in the target's memory
    uint32_t m_size = 0;         // always m_data.size()
    std::vector<uint8_t> m_data; // the bytes to program
};
