#pragma once
// The settings file "QelOlvane.ini", section "Global". Read once at start-up; written a key at
// a time, each write keeping every other key and comment of the file.
#include <cstdint>
#include <optional>
#include <string>

#include "base/Error.h"

// The key indexes of the settings file.
enum SettingIndex : int {
    SETTING_DEVICE_TYPE = 3,
    SETTING_SAVED_VERSION = 6,
};

class CAppSettings {
public:
    explicit CAppSettings(std::string path) : m_path(std::move(path)) {}

    // The window layout to start with: 1 to 4; a missing, 0 or out-of-range value gives 3.
    int32_t ReadDeviceType() const;
    // The packed version of the last normal exit; 0 when there was none.
    int32_t ReadSavedVersion() const;

    // Writes `value` as "%d" under the key of `index`. A file that cannot be read is left
    // alone rather than replaced by one holding only this key.
    std::optional<CError> WriteSetting(SettingIndex index, int32_t value) const;

    static const char* KeyName(SettingIndex index);

private:
    int32_t ReadInteger(const char* key, int32_t fallback) const;

    std::string m_path;
};
