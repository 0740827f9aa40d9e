#pragma once
// Command numbers, response types, payload and record sizes, answer numbers and the small
// action payloads of the board's command set.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "protocol/Records.h"

enum Command : uint8_t {
    CMD_NONE = 0,
    CMD_READ_IDENTITY = 1,
    CMD_DEVICE_ACTION = 2,
    CMD_SET_TEST_MODE = 3,
    CMD_READ_CLOCK = 4,
    CMD_SET_CLOCK = 5,
    CMD_SET_MCU_PINS = 6,
    CMD_SET_LEDS = 7,
    CMD_SET_RELAYS = 8,
    CMD_SET_OPERATING_MODE = 9,
    CMD_READ_MAIN_STATUS = 20,
    CMD_READ_RELAY_STATUS = 21,
    CMD_READ_SENSOR_STATUS = 22,
    CMD_READ_MAIN_CONFIGURATION = 23,
    CMD_WRITE_MAIN_CONFIGURATION = 24,
    CMD_READ_RELAY_CONFIGURATION = 25,
    CMD_WRITE_RELAY_CONFIGURATION = 26,
    CMD_READ_SENSOR_CONFIGURATION = 27,
    CMD_WRITE_SENSOR_CONFIGURATION = 28,
    CMD_READ_MAIN_HARDWARE_SETTINGS = 30,
    CMD_WRITE_MAIN_HARDWARE_SETTINGS = 31,
    CMD_READ_RELAY_HARDWARE_SETTINGS = 32,
    CMD_WRITE_RELAY_HARDWARE_SETTINGS = 33,
    CMD_READ_SENSOR_HARDWARE_SETTINGS = 34,
    CMD_WRITE_SENSOR_HARDWARE_SETTINGS = 35,
    CMD_READ_MAIN_DIAGNOSTICS = 36,
    CMD_MAIN_TEST = 37,
    CMD_READ_SENSOR_READINGS = 38,
    CMD_SENSOR_TEST = 39,
    CMD_MEMORY_TEST = 40,
    CMD_READ_MEMORY_TEST_RESULT = 41,
    CMD_READ_USB_DRIVE_STATUS = 46,
    CMD_READ_SDCARD_STATUS = 47,
    CMD_CALIBRATE = 50,
    CMD_ALARM_ACTION = 51,
    CMD_READ_420_INPUT_CALIBRATION = 52,
    CMD_WRITE_420_INPUT_CALIBRATION = 53,
    CMD_READ_420_OUTPUT_CALIBRATION = 54,
    CMD_WRITE_420_OUTPUT_CALIBRATION = 55,
    CMD_READ_LEL_CURRENT_STATUS = 56,
    CMD_SET_LEL_CURRENT = 57,
    CMD_REQUEST_CALIBRATION_DEFAULTS = 58,
    CMD_READ_CALIBRATION_DEFAULTS = 59,
    CMD_READ_CHANNEL_SETTINGS = 120,     // + channel 0..31
    CMD_WRITE_CHANNEL_SETTINGS = 152,    // + channel
    CMD_READ_CHANNEL_CALIBRATION = 184,  // + channel
    CMD_WRITE_CHANNEL_CALIBRATION = 216, // + channel
};

enum Response : uint8_t {
    RSP_IDENTITY = 1,
    RSP_MAIN_STATUS = 2,
    RSP_RELAY_STATUS = 3,
    RSP_SENSOR_STATUS = 4,
    RSP_CLOCK = 5,
    RSP_MAIN_CONFIGURATION = 6,
    RSP_RELAY_CONFIGURATION = 7,
    RSP_SENSOR_CONFIGURATION = 8,
    RSP_MAIN_HARDWARE_SETTINGS = 10,
    RSP_RELAY_HARDWARE_SETTINGS = 11,
    RSP_SENSOR_HARDWARE_SETTINGS = 12,
    RSP_MAIN_DIAGNOSTICS = 13,
    RSP_SENSOR_READINGS = 14,
    RSP_USB_DRIVE_STATUS = 17,
    RSP_SDCARD_STATUS = 18,
    RSP_MEMORY_TEST_RESULT = 26,
    RSP_420_INPUT_CALIBRATION = 27,
    RSP_420_OUTPUT_CALIBRATION = 28,
    RSP_LEL_CURRENT_STATUS = 29,
    RSP_CALIBRATION_DEFAULTS = 30,
    RSP_CHANNEL_SETTINGS = 180,    // + channel
    RSP_CHANNEL_CALIBRATION = 212, // + channel
    RSP_ACK = 254,
    RSP_ERROR = 255,
};

enum DeviceAction : uint32_t {
    DEVICE_ACTION_HANG = 1,
    DEVICE_ACTION_REBOOT = 2,
    DEVICE_ACTION_POWER_DOWN = 3,
    DEVICE_ACTION_CONFIGURATION_DEFAULTS = 4,
    DEVICE_ACTION_HARDWARE_DEFAULTS = 5,
    DEVICE_ACTION_REINITIALIZE_ALL = 6,
    DEVICE_ACTION_REINITIALIZE_KEEP_SETTINGS = 7,
    DEVICE_ACTION_RESET_PASSWORD = 8,
};

enum AlarmAction : uint32_t {
    ALARM_ACTION_CLEAR_ERRORS = 1,
    ALARM_ACTION_RESET_ALARMS = 2,
    ALARM_ACTION_CHANNELS_WRITTEN = 3,
};

enum TestMode : uint32_t {
    TEST_MODE_NONE = 0,
    TEST_MODE_MEMORY = 1,
    TEST_MODE_LEDS = 2,
    TEST_MODE_MCU_PINS = 3,
    TEST_MODE_RELAYS = 4,
    TEST_MODE_HARDWARE = 5,
    TEST_MODE_CARD_SLOTS = 6,
    TEST_MODE_LCD = 7,
    TEST_MODE_MODBUS = 8,
    TEST_MODE_SDCARD = 9,
    TEST_MODE_USB_DRIVE = 10,
};

enum OperatingModeValue : uint32_t {
    OPERATING_MODE_RUNNING = 2,
    OPERATING_MODE_SETUP = 3,
    OPERATING_MODE_CALIBRATE = 4,
    OPERATING_MODE_LOW_POWER = 5,
};

inline constexpr bool IsChannelCommand(uint8_t cmd, uint8_t base) { return cmd >= base && cmd < base + kMaxChannels; }

// Payload size the PC sends with a command; nullopt for numbers that are never sent.
// The 4-20 mA calibration writes depend on the device type; CMD_SET_RELAYS has two forms
// (9 bytes for the main board's system relays, 4 for a relay card) chosen by the scheduler.
std::optional<uint16_t> CommandPayloadSize(uint8_t command, uint32_t deviceType);

// Record size a response type carries (RSP_ACK / RSP_ERROR: the minimum, 1 and 2);
// nullopt for a type that answers nothing.
std::optional<uint16_t> ResponseRecordSize(uint8_t type, uint32_t deviceType);

// The command a response answers; 0 for a type that answers nothing or an ACK / ERROR
// too short to name its command.
uint8_t AnswerNumber(uint8_t type, std::span<const uint8_t> payload);

// "No error" .. "Command timed out", "Unknown error" for 7 and above.
std::string_view ErrorCodeText(uint8_t code);
// The service log's line of a refusal: "Device responded to command 24 with Invalid command data.".
std::string RefusalText(uint8_t command, uint8_t errorCode);

// The operating-mode payloads the system sends.
OPERATING_MODE RunningOperatingMode();
OPERATING_MODE SetupOperatingMode(bool deactivateRelays);
OPERATING_MODE CalibrateOperatingMode(std::span<const bool> selectedChannels);
OPERATING_MODE LowPowerOperatingMode();
