// DfuSe file reader: prefix, suffix, target prefixes and element sizes all come from the file.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/Crc32.h"
#include "firmware/DfuFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    // Almost no input carries a matching CRC; sealing half of them with a valid suffix lets the
    // fuzzer reach the targets and elements.
    if ((mode & 1) && bytes.size() >= CDFUFile::kPrefixSize) {
        const uint32_t imageSize =
            static_cast<uint32_t>(bytes.size() + ((mode & 2) ? CDFUFile::kSuffixSize : 0));
        for (int i = 0; i < 4; ++i)
            bytes[6 + i] = static_cast<char>(imageSize >> (8 * i));
        bytes += std::string("\x00\x00\x00\x00\x00\x00\x1A\x01UFD\x10", 12);
        CCrc32 crc;
        crc.Update({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>(crc.Register() >> (8 * i));
    }
    std::istringstream stream(bytes);
    CDFUFile file(stream);
    std::vector<DFU_TARGET> targets;
    if (file.ReadPrefix())
        file.ReadTargets(targets);
    return 0;
}
