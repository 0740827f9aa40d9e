/*
 * Answers the sizing and matching questions of the board's wire protocol. CommandPayloadSize gives
 * the bytes sent with a command, ResponseRecordSize the bytes a response carries, and AnswerNumber
 * the command a response completes; each checks the per-channel number ranges before the fixed
 * numbers. The rest turns refusal codes into log text and builds the operating-mode payloads.
 */
#include "protocol/CommandSet.h"

#include <algorithm>
#include <array>

std::optional<uint16_t> CommandPayloadSize(uint8_t command, uint32_t deviceType)
{
    // Each channel block spans kMaxChannels consecutive numbers, so it is tested as a range before
    // the switch, which lists only single numbers.
    if (IsChannelCommand(command, CMD_READ_CHANNEL_SETTINGS) || IsChannelCommand(command, CMD_READ_CHANNEL_CALIBRATION))
        return 0;
    if (IsChannelCommand(command, CMD_WRITE_CHANNEL_SETTINGS))
        return sizeof(CHANNEL_SETTINGS);
    if (IsChannelCommand(command, CMD_WRITE_CHANNEL_CALIBRATION))
        return sizeof(CHANNEL_CALIBRATION);
    switch (command) {
    // Every read goes out with an empty payload; the board answers with the record.
    case CMD_READ_IDENTITY: case CMD_READ_CLOCK: case CMD_READ_MAIN_STATUS: case CMD_READ_RELAY_STATUS:
    case CMD_READ_SENSOR_STATUS: case CMD_READ_MAIN_CONFIGURATION: case CMD_READ_RELAY_CONFIGURATION:
    case CMD_READ_SENSOR_CONFIGURATION: case CMD_READ_MAIN_HARDWARE_SETTINGS:
    case CMD_READ_RELAY_HARDWARE_SETTINGS: case CMD_READ_SENSOR_HARDWARE_SETTINGS:
    case CMD_READ_MAIN_DIAGNOSTICS: case CMD_READ_SENSOR_READINGS: case CMD_READ_MEMORY_TEST_RESULT:
    case CMD_READ_USB_DRIVE_STATUS: case CMD_READ_SDCARD_STATUS: case CMD_READ_420_INPUT_CALIBRATION:
    case CMD_READ_420_OUTPUT_CALIBRATION: case CMD_READ_LEL_CURRENT_STATUS: case CMD_READ_CALIBRATION_DEFAULTS:
        return 0;
    // These three carry one 32-bit code: a DeviceAction, TestMode or AlarmAction value.
    case CMD_DEVICE_ACTION: case CMD_SET_TEST_MODE: case CMD_ALARM_ACTION: return 4;
    case CMD_SET_CLOCK: return sizeof(DEVICE_CLOCK);
    case CMD_SET_MCU_PINS: return sizeof(MCU_PINS_COMMAND);
    case CMD_SET_LEDS: return sizeof(LEDS_COMMAND);
    // The main board takes the system relay form; every other board type takes the relay card
    // form.
    case CMD_SET_RELAYS: return deviceType == DEVICE_TYPE_MAIN ? sizeof(SYSTEM_RELAYS_COMMAND) : sizeof(RELAYS_COMMAND);
    case CMD_SET_OPERATING_MODE: return sizeof(OPERATING_MODE);
    case CMD_WRITE_MAIN_CONFIGURATION: return sizeof(MAIN_CONFIGURATION);
    case CMD_WRITE_RELAY_CONFIGURATION: return sizeof(RELAY_CONFIGURATION);
    case CMD_WRITE_SENSOR_CONFIGURATION: return sizeof(SENSOR_CONFIGURATION);
    case CMD_WRITE_MAIN_HARDWARE_SETTINGS: return sizeof(MAIN_HARDWARE_SETTINGS);
    case CMD_WRITE_RELAY_HARDWARE_SETTINGS: return sizeof(RELAY_HARDWARE_SETTINGS);
    case CMD_WRITE_SENSOR_HARDWARE_SETTINGS: return sizeof(SENSOR_HARDWARE_SETTINGS);
    case CMD_MAIN_TEST: return sizeof(MAIN_TEST_COMMAND);
    case CMD_SENSOR_TEST: return sizeof(SENSOR_TEST_COMMAND);
    case CMD_MEMORY_TEST: return sizeof(MEMORY_TEST_COMMAND);
    case CMD_CALIBRATE: return sizeof(CALIBRATION_COMMAND);
    case CMD_WRITE_420_INPUT_CALIBRATION: case CMD_WRITE_420_OUTPUT_CALIBRATION:
        // Input and output share one record whose size depends on the board type.
        return Calibration420Size(deviceType);
    case CMD_SET_LEL_CURRENT: return sizeof(LEL_CURRENT_COMMAND);
    case CMD_REQUEST_CALIBRATION_DEFAULTS: return sizeof(CALIBRATION_DEFAULTS_REQUEST);
    // Numbers not listed give nullopt, which CDevice::Write treats as not writable.
    default: return std::nullopt;
    }
}

namespace {

// One fixed-number response: its type, the record size it carries and the read command it answers.
struct ResponseEntry {
    uint8_t type;
    uint16_t size;
    uint8_t answers;
};

// The two 4-20 mA entries carry size 0 because ResponseRecordSize sizes them from the board type
// before it looks here. AnswerNumber still takes their answered command from this table.
constexpr std::array<ResponseEntry, 20> kResponses{{
    {RSP_IDENTITY, sizeof(DEVICE_IDENTITY), CMD_READ_IDENTITY},
    {RSP_MAIN_STATUS, sizeof(MAIN_STATUS), CMD_READ_MAIN_STATUS},
    {RSP_RELAY_STATUS, sizeof(RELAY_STATUS), CMD_READ_RELAY_STATUS},
    {RSP_SENSOR_STATUS, sizeof(SENSOR_STATUS), CMD_READ_SENSOR_STATUS},
    {RSP_CLOCK, sizeof(DEVICE_CLOCK), CMD_READ_CLOCK},
    {RSP_MAIN_CONFIGURATION, sizeof(MAIN_CONFIGURATION), CMD_READ_MAIN_CONFIGURATION},
    {RSP_RELAY_CONFIGURATION, sizeof(RELAY_CONFIGURATION), CMD_READ_RELAY_CONFIGURATION},
    {RSP_SENSOR_CONFIGURATION, sizeof(SENSOR_CONFIGURATION), CMD_READ_SENSOR_CONFIGURATION},
    {RSP_MAIN_HARDWARE_SETTINGS, sizeof(MAIN_HARDWARE_SETTINGS), CMD_READ_MAIN_HARDWARE_SETTINGS},
    {RSP_RELAY_HARDWARE_SETTINGS, sizeof(RELAY_HARDWARE_SETTINGS), CMD_READ_RELAY_HARDWARE_SETTINGS},
    {RSP_SENSOR_HARDWARE_SETTINGS, sizeof(SENSOR_HARDWARE_SETTINGS), CMD_READ_SENSOR_HARDWARE_SETTINGS},
    {RSP_MAIN_DIAGNOSTICS, sizeof(MAIN_DIAGNOSTICS), CMD_READ_MAIN_DIAGNOSTICS},
    {RSP_SENSOR_READINGS, sizeof(SENSOR_READINGS), CMD_READ_SENSOR_READINGS},
    {RSP_USB_DRIVE_STATUS, sizeof(USB_DRIVE_STATUS), CMD_READ_USB_DRIVE_STATUS},
    {RSP_SDCARD_STATUS, sizeof(SDCARD_STATUS), CMD_READ_SDCARD_STATUS},
    {RSP_MEMORY_TEST_RESULT, sizeof(MEMORY_TEST_RESULT), CMD_READ_MEMORY_TEST_RESULT},
    {RSP_420_INPUT_CALIBRATION, 0, CMD_READ_420_INPUT_CALIBRATION},   // size by device type
    {RSP_420_OUTPUT_CALIBRATION, 0, CMD_READ_420_OUTPUT_CALIBRATION}, // size by device type
    {RSP_LEL_CURRENT_STATUS, sizeof(LEL_CURRENT_STATUS), CMD_READ_LEL_CURRENT_STATUS},
    {RSP_CALIBRATION_DEFAULTS, sizeof(CHANNEL_CALIBRATION), CMD_READ_CALIBRATION_DEFAULTS},
}};

// Linear search; nullptr for a type the table does not list.
const ResponseEntry* FindResponse(uint8_t type)
{
    auto it = std::find_if(kResponses.begin(), kResponses.end(), [type](const auto& e) { return e.type == type; });
    return it == kResponses.end() ? nullptr : &*it;
}

} // namespace

std::optional<uint16_t> ResponseRecordSize(uint8_t type, uint32_t deviceType)
{
    // A channel response sizes like the record of its block, whichever channel it carries.
    if (IsChannelCommand(type, RSP_CHANNEL_SETTINGS))
        return sizeof(CHANNEL_SETTINGS);
    if (IsChannelCommand(type, RSP_CHANNEL_CALIBRATION))
        return sizeof(CHANNEL_CALIBRATION);
    // ACK and ERROR report their minimum: the acknowledged command byte, or the command byte plus
    // an error code.
    if (type == RSP_ACK)
        return 1;
    if (type == RSP_ERROR)
        return 2;
    if (type == RSP_420_INPUT_CALIBRATION || type == RSP_420_OUTPUT_CALIBRATION)
        return Calibration420Size(deviceType);
    if (const ResponseEntry* e = FindResponse(type))
        return e->size;
    return std::nullopt;
}

// Channel responses map by offset: response RSP_CHANNEL_SETTINGS + 5 answers
// CMD_READ_CHANNEL_SETTINGS + 5, that is 185 answers 125.
uint8_t AnswerNumber(uint8_t type, std::span<const uint8_t> payload)
{
    if (IsChannelCommand(type, RSP_CHANNEL_SETTINGS))
        return static_cast<uint8_t>(CMD_READ_CHANNEL_SETTINGS + (type - RSP_CHANNEL_SETTINGS));
    if (IsChannelCommand(type, RSP_CHANNEL_CALIBRATION))
        return static_cast<uint8_t>(CMD_READ_CHANNEL_CALIBRATION + (type - RSP_CHANNEL_CALIBRATION));
    // An ACK names its command in byte 0, and an ERROR does the same with its error code in byte
    // 1. A payload too short for that answers nothing.
    if (type == RSP_ACK)
        return payload.size() >= 1 ? payload[0] : 0;
    if (type == RSP_ERROR)
        return payload.size() >= 2 ? payload[0] : 0;
    if (const ResponseEntry* e = FindResponse(type))
        return e->answers;
    return 0;
}

std::string_view ErrorCodeText(uint8_t code)
{
    static constexpr std::array<std::string_view, 7> kTexts{
        "No error", "Invalid command", "Invalid sub command", "Invalid command checksum",
        "Invalid command length", "Invalid command data", "Command timed out"};
    // Codes 0..6 index the table; anything higher falls back.
    return code < kTexts.size() ? kTexts[code] : "Unknown error";
}

std::string RefusalText(uint8_t command, uint8_t errorCode)
{
    return "Device responded to command " + std::to_string(command) + " with " + std::string(ErrorCodeText(errorCode)) +
           ".";
}

namespace {
// Sets the mode word and puts the same byte in every channel's mode slot.
OPERATING_MODE Uniform(uint32_t mode, uint8_t channelByte)
{
    OPERATING_MODE m{};
    m.m_mode = mode;
    std::fill(std::begin(m.m_channelModes), std::end(m.m_channelModes), channelByte);
    return m;
}
} // namespace

OPERATING_MODE RunningOperatingMode() { return Uniform(OPERATING_MODE_RUNNING, 2); }
OPERATING_MODE SetupOperatingMode(bool deactivateRelays)
{
    // Only the byte given to every channel differs: 8 when relays are to be deactivated, 2
    // otherwise.
    return Uniform(OPERATING_MODE_SETUP, deactivateRelays ? 8 : 2);
}
OPERATING_MODE CalibrateOperatingMode(std::span<const bool> selectedChannels)
{
    OPERATING_MODE m = Uniform(OPERATING_MODE_CALIBRATE, 2);
    // Selected channels get 5 and the rest keep 2. Entries past kMaxChannels are ignored, and
    // channels past the end of the span stay at 2; {true, false, true} sets channels 0 and 2 to 5.
    for (std::size_t i = 0; i < selectedChannels.size() && i < kMaxChannels; ++i)
        m.m_channelModes[i] = selectedChannels[i] ? 5 : 2;
    return m;
}
OPERATING_MODE LowPowerOperatingMode() { return Uniform(OPERATING_MODE_LOW_POWER, 7); }
