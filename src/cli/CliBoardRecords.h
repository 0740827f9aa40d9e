#pragma once
// The board's records as olvane-cli shows them: the identity and status records by their
// field names, the records `read` fetches by their configuration-file keys where the field
// has one, else by field name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliRecord.h"
#include "config/ConfigFile.h"
#include "protocol/Device.h"

CCliRecord IdentityRecord(const DEVICE_IDENTITY& identity);
std::string_view DeviceTypeName(uint32_t deviceType);

// The status record of the identified board and its name ("MAIN_STATUS", ...).
struct CliStatus {
    std::string name;
    CCliRecord record;
};
std::optional<CliStatus> StatusRecord(const CDevice& device);

// What `read` can fetch.
struct CliReadable {
    const char* name;        // "main-configuration"
    uint8_t readCommand;     // for a channel record, that of channel 0
    bool perChannel;
    bool main, relay, sensor; // the boards that have it
};
std::span<const CliReadable> CliReadables();
const CliReadable* FindReadable(std::string_view name);
// The record as it now stands in the device image.
CCliRecord ReadableRecord(const CliReadable& readable, const CDevice& device, int channel);
// A record of a configuration-file kind under the file's keys.
CCliRecord ConfigKeysRecord(ConfigFileKind kind, const void* record);
// The configuration-file kind of a record that has one (what `read -o` saves and `write -i` loads).
std::optional<ConfigFileKind> ReadableFileKind(const CliReadable& readable);
// The bytes of a record that has a file kind, as they stand in the device image; empty for the others.
std::vector<uint8_t> ReadableBytes(const CliReadable& readable, const CDevice& device, int channel);
