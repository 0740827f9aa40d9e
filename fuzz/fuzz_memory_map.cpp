// DfuSe memory map strings come from the device's interface string descriptors.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "firmware/MemoryMap.h"

// Each run feeds the raw bytes to ParseMemoryMap as text, with no terminator and no length limit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DFU_MAP map;
    ParseMemoryMap(std::string_view(reinterpret_cast<const char*>(data), size), map);
    // Whatever the input, a parsed map must hold at most kMaxMapSectors sectors.
    if (map.m_sectors.size() > kMaxMapSectors)
        __builtin_trap();
    for (std::size_t i = 0; i < map.m_sectors.size(); ++i) {
        const DFU_MAP_SECTOR& sector = map.m_sectors[i];
        // Each sector must carry its own position as its index and a nonzero size. Start plus size
        // is summed in 64 bits, so a sector ending exactly at 2^32 passes rather than wrapping to
        // zero.
        if (sector.m_index != i || sector.m_sectorSize == 0 ||
            uint64_t{sector.m_startAddress} + sector.m_sectorSize > (uint64_t{1} << 32))
            __builtin_trap();
    }
    return 0;
}
