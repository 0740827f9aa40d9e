#pragma once
// The configuration files: one INI section "General" with one key per record field. Each
// kind fixes its extension, names, dialog titles and filter, the keys it writes in their
// order and how each field's value is written and read.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "base/IniFile.h"
#include "protocol/Records.h"

enum class ConfigFileKind {
    MainConfiguration,
    RelayConfiguration,
    SensorConfiguration,
    ChannelSettings,
    MainHardwareSettings,
    RelayHardwareSettings,
    SensorHardwareSettings,
    ChannelCalibration,
};
inline constexpr int kConfigFileKindCount = 8;

// How a field's value is written: decimal of the unsigned or sign-extended value, or the
// field's 8-bit text. u32 and f32 fields are Signed 32-bit, which writes their raw bits.
enum class ConfigValue { Unsigned, Signed, Text };

struct ConfigKey {
    const char* name;
    uint16_t offset;
    uint8_t size; // bytes; 1, 2, 4 or 8 for numbers, the field length for texts
    ConfigValue encoding;
};

struct ConfigFileKindInfo {
    ConfigFileKind kind;
    const char* name;            // for messages: "main configuration"
    const char* extension;       // without the point
    const char* defaultBaseName; // the suggested file name without extension
    const char* openTitle;
    const char* saveTitle;
    const char* filter; // "Label (*.ext)|*.ext|All Files (*.*)|*.*||"
    std::size_t recordSize;
    std::span<const ConfigKey> keys; // in the order they are written
};

inline constexpr const char* kConfigSection = "General";

const ConfigFileKindInfo& ConfigFileKindAt(ConfigFileKind kind);
// The key of the kind with that name; nullptr when the kind has none.
const ConfigKey* FindConfigKey(ConfigFileKind kind, std::string_view name);

// The record type each kind holds.
template <class R> struct ConfigFileKindOf;
template <> struct ConfigFileKindOf<MAIN_CONFIGURATION> {
    static constexpr ConfigFileKind value = ConfigFileKind::MainConfiguration;
};
template <> struct ConfigFileKindOf<RELAY_CONFIGURATION> {
    static constexpr ConfigFileKind value = ConfigFileKind::RelayConfiguration;
};
template <> struct ConfigFileKindOf<SENSOR_CONFIGURATION> {
    static constexpr ConfigFileKind value = ConfigFileKind::SensorConfiguration;
};
template <> struct ConfigFileKindOf<CHANNEL_SETTINGS> {
    static constexpr ConfigFileKind value = ConfigFileKind::ChannelSettings;
};
template <> struct ConfigFileKindOf<MAIN_HARDWARE_SETTINGS> {
    static constexpr ConfigFileKind value = ConfigFileKind::MainHardwareSettings;
};
template <> struct ConfigFileKindOf<RELAY_HARDWARE_SETTINGS> {
    static constexpr ConfigFileKind value = ConfigFileKind::RelayHardwareSettings;
};
template <> struct ConfigFileKindOf<SENSOR_HARDWARE_SETTINGS> {
    static constexpr ConfigFileKind value = ConfigFileKind::SensorHardwareSettings;
};
template <> struct ConfigFileKindOf<CHANNEL_CALIBRATION> {
    static constexpr ConfigFileKind value = ConfigFileKind::ChannelCalibration;
};

// The number a key of a number encoding holds in `record` (unsigned or sign-extended).
int64_t ConfigKeyNumber(const ConfigKey& key, const uint8_t* record);

// Sets every key of the kind from `record` (recordSize bytes), updating the file in place.
void WriteConfigRecord(CIniFile& file, ConfigFileKind kind, std::span<const uint8_t> record);
// Fills `record` (recordSize bytes) from the keys of the kind: a missing key reads as 0 and
// every byte no key covers is zero.
void ReadConfigRecord(const CIniFile& file, ConfigFileKind kind, std::span<uint8_t> record);

// Refuses a file that holds none of the kind's keys (a file of another kind, or a foreign
// file, which would otherwise read as all zeros) and, when `complete`, one that lacks some of them.
std::optional<CError> CheckConfigFileKind(const CIniFile& file, ConfigFileKind kind, const std::string& path,
                                          bool complete = true);

// Saves into `path`: an existing file keeps its other keys and comments. A save that fails
// leaves the old file as it was.
std::optional<CError> SaveConfigFile(const std::string& path, ConfigFileKind kind, std::span<const uint8_t> record);

enum class ConfigFileCheck {
    None,      // what the file holds, missing keys as zeros
    SameKind,  // the dialogs' "Browse...": a file with none of the kind's keys is refused, so a
               // file of another kind never fills the controls with zeros; missing keys are zeros
    WholeKind, // unattended use (a board write): CheckConfigFileKind must pass
};
// Loads a record from an existing file; the record is unchanged on failure.
std::optional<CError> LoadConfigFile(const std::string& path, ConfigFileKind kind, std::span<uint8_t> record,
                                     ConfigFileCheck check);

template <class R> std::optional<CError> SaveConfigFile(const std::string& path, const R& record)
{
    return SaveConfigFile(path, ConfigFileKindOf<R>::value,
                          std::span(reinterpret_cast<const uint8_t*>(&record), sizeof record));
}

template <class R>
std::optional<CError> LoadConfigFile(const std::string& path, R& record,
                                     ConfigFileCheck check = ConfigFileCheck::None)
{
    return LoadConfigFile(path, ConfigFileKindOf<R>::value, std::span(reinterpret_cast<uint8_t*>(&record), sizeof record),
                          check);
}

// Where a dialog's file dialogs start: `folder` (the data folder), the kind's default base name,
// a point and its extension.
std::string DefaultConfigFilePath(const std::string& folder, ConfigFileKind kind);

// What the sensor configuration dialog shows for a record's filters: a stored length of 0 is
// 256, and the duration is the length divided by the samples per second (0 when that is 0).
int FilterDurationSeconds(int shownLength, int samplesPerSecond);
