// TZif files and their POSIX rules are read from the system's tzdata folder: outside bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "clock/PosixTimeZone.h"
#include "clock/SystemTimeZoneSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (auto footer = TzifFooter(data, size))
        if (auto rule = ParsePosixTimeZone(*footer))
            SystemTimeZoneFromPosix("Fuzz Standard Time", "Etc/Fuzz", *rule);
    if (auto rule = ParsePosixTimeZone(std::string_view(reinterpret_cast<const char*>(data), size)))
        SystemTimeZoneFromPosix("Fuzz Standard Time", "Fuzz/Zone", *rule);
    return 0;
}
