#pragma once
// The identity of a board as the device information dialog shows it, as plain texts.
#include <cstdint>
#include <string>

#include "protocol/Records.h"

class CTimeZone;

struct DeviceInformationTexts {
    std::string version;
    std::string versionDate;
    std::string modelNumber;
    std::string serialNumber;
    std::string uuid;
    std::string manufactureDate;
    std::string bootTime;
    std::string bootMode;
    std::string shutdownTime;
    std::string shutdownMode;
};

// Board times are shown in the board's own zone (`zone`).
DeviceInformationTexts DeviceInformationTextsOf(const DEVICE_IDENTITY& identity, const CTimeZone& zone);

// "Mar  5, 2024" from year << 16 | month << 8 | day; "Invalid DateTime" for no calendar date.
std::string PackedDateText(uint32_t packed);

// A fixed Windows-1252 text field up to its first NUL, as UTF-8 that is safe to show on one
// line: control characters become their visible symbols (U+2400..U+2421).
std::string DisplayableBoardText(const char* field, std::size_t size);
