/*
 * Reads a channel's live status and labels from the device image and the channel settings. Texts
 * from the board are converted from Windows-1252 to UTF-8.
 */
#include "calibration/CalibrationRows.h"

#include "config/Cp1252.h"
#include "config/GasTables.h"
#include "protocol/ChannelNames.h"
#include "protocol/RecordText.h"

// An unknown device type, or a channel out of range for the board kind, gives a value-initialized
// entry, so its step, result and reading are all 0.
CHANNEL_STATUS LiveChannel(const DeviceImage& image, int channel)
{
    switch (image.identity.m_deviceType) {
    case DEVICE_TYPE_MAIN:
        return channel >= 0 && channel < kMaxChannels ? image.mainDiagnostics.m_channels[channel] : CHANNEL_STATUS{};
    case DEVICE_TYPE_SENSOR:
        return channel >= 0 && channel < kSensorCardChannels ? image.sensorStatus.m_channels[channel]
                                                             : CHANNEL_STATUS{};
    default: return {};
    }
}

bool SlotHoldsSensorCard(const DeviceImage& image, int channel)
{
    return ChannelOnSensorCardSlot(image.identity.m_deviceType, image.mainDiagnostics, channel);
}

std::string GasLabel(const CHANNEL_SETTINGS& settings) { return Cp1252ToUtf8(ChannelGasText(settings)); }

std::string UnitLabel(const CHANNEL_SETTINGS& settings) { return Cp1252ToUtf8(FixedText(settings.s_sensorUnitName)); }

// The "\r\n" puts the button text on two lines; any checked row turns the button into "Deselect
// All".
std::string_view SelectAllText(int checkedRows) { return checkedRows > 0 ? "Deselect\r\nAll" : "Select\r\nAll"; }
