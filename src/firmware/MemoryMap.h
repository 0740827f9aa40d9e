#pragma once
// The memories and sectors a DfuSe boot loader announces in the interface string of each
// alternate setting: "@" name "/" address "/" sector groups, further address/groups pairs may
// follow; a group is count "*" size unit type, for example "04*016Kg".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DFU_MAP_SECTOR {
    uint32_t m_startAddress = 0;
    uint32_t m_index = 0; // position in its memory's list, from 0
    uint32_t m_sectorSize = 0;
    uint8_t m_sectorType = 0; // bit 0 readable, bit 1 erasable, bit 2 writable
};

struct DFU_MAP {
    uint8_t m_alternateSetting = 0;
    std::string m_name;
    std::vector<DFU_MAP_SECTOR> m_sectors;
};

// No boot loader has memories of more sectors than this; a string asking for more is refused
// rather than allowed to size a list from a number in it.
inline constexpr std::size_t kMaxMapSectors = 65536;

// Parses one interface string into `map` (its alternate setting is left to the caller). On a
// malformed part it returns false and keeps what was parsed before that part.
bool ParseMemoryMap(std::string_view text, DFU_MAP& map);
