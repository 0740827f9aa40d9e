/*
 * Reads and writes integer keys of the "Global" section of one INI file. Every call loads the file
 * again, so nothing is cached between calls.
 */
#include "base/AppSettings.h"

#include <cstdio>

#include "base/IniFile.h"

namespace {
constexpr const char* kSection = "Global";
}

const char* CAppSettings::KeyName(SettingIndex index)
{
    switch (index) {
    case SETTING_DEVICE_TYPE:
        return "DeviceType";
    case SETTING_SAVED_VERSION:
        return "SavedVersion";
    }
    // An index outside the enum gets an empty key name.
    return "";
}

int32_t CAppSettings::ReadInteger(const char* key, int32_t fallback) const
{
    CIniFile ini;
    if (ini.Load(m_path))
        return fallback;
    // The fallback is sign-extended before the unsigned conversion, so a negative fallback comes
    // back unchanged after the narrowing cast.
    return static_cast<int32_t>(ini.Integer(kSection, key, static_cast<uint64_t>(static_cast<int64_t>(fallback))));
}

int32_t CAppSettings::ReadDeviceType() const
{
    CIniFile ini;
    if (ini.Load(m_path))
        return 3;
    // Checked before narrowing: a huge number is out of range, not its low bits.
    const auto type = static_cast<int64_t>(ini.Integer(kSection, KeyName(SETTING_DEVICE_TYPE), 3));
    // A stored 5 or -1 gives 3, just as a missing key does.
    return type <= 0 || type > 4 ? 3 : static_cast<int32_t>(type);
}

int32_t CAppSettings::ReadSavedVersion() const { return ReadInteger(KeyName(SETTING_SAVED_VERSION), 0); }

std::optional<CError> CAppSettings::WriteSetting(SettingIndex index, int32_t value) const
{
    CIniFile ini;
    // A failed load returns before anything is saved, so an unreadable file is never overwritten.
    if (auto error = ini.Load(m_path))
        return error;
    // 16 bytes hold the longest value, "-2147483648", plus its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    ini.Set(kSection, KeyName(index), text);
    return ini.Save(m_path);
}
