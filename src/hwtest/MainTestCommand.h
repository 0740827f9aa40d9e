#pragma once
// The main board's test requests: MAIN_TEST_COMMAND, the 60-byte payload of CMD_MAIN_TEST. Byte 0
// is the request code, the parameters sit at fixed offsets and every byte a code does not use is
// 0. One builder per kind of request; the test dialogs, the ribbon's "Test Screen" and olvane-cli
// send what these build (CDevice::Write(CMD_MAIN_TEST, ...); requests are queued, never lost),
// and the board's acknowledge makes the scheduler read MAIN_DIAGNOSTICS, USB_DRIVE_STATUS and
// SDCARD_STATUS, where the results show.
//
//   offset  width  use
//   0       u8     request code
//   2       u8     backlight level, percent (1)
//   3       u8     speaker volume, percent (4)
//   8       u16    charger frequency, Hz (8)
//   10      u16    speaker frequency, Hz (4, 7)
//   12      u32    sound duration, ms (7)
//   16      12     LCD screen request (17): u16 left, top, width, height; u16 0; u8 255 with
//                  a calibration target else 0; u8 screen
//   28      u32    size: message size (24), test size in bytes (25), file size in bytes (33)
//   32      u32    iterations (24, 25, 33); hours of data (26); 1 start or 0 cancel (32)
//   36      u32    first block (25)
//   40      u32    card slot 0..7 (19); code 33 puts its number of files in byte 41 alone
#include <cstdint>

#include "protocol/Records.h"

enum MainTestCode : uint8_t {
    MAIN_TEST_BACKLIGHT_LEVEL = 1,
    MAIN_TEST_BACKLIGHT_ON = 2,
    MAIN_TEST_BACKLIGHT_OFF = 3,
    MAIN_TEST_SPEAKER = 4, // volume and frequency
    MAIN_TEST_SPEAKER_ON = 5,
    MAIN_TEST_SPEAKER_OFF = 6,
    MAIN_TEST_PLAY_SOUND = 7,
    MAIN_TEST_CHARGER = 8, // frequency 0: charger off
    MAIN_TEST_OVP_RESET_ON = 9,
    MAIN_TEST_OVP_RESET_PULSING = 10,
    MAIN_TEST_OVP_RESET_OFF = 11,
    MAIN_TEST_STROBE_ON = 12,
    MAIN_TEST_STROBE_OFF = 13,
    MAIN_TEST_BUZZER_ON = 14,
    MAIN_TEST_BUZZER_PULSING = 15,
    MAIN_TEST_BUZZER_OFF = 16,
    MAIN_TEST_LCD_SCREEN = 17,
    MAIN_TEST_READ_MAC_ADDRESS = 18,
    MAIN_TEST_SELECT_CARD_SLOT = 19,
    MAIN_TEST_CARD_RESET_HOLD = 20,
    MAIN_TEST_CARD_RESET_RELEASE = 21,
    MAIN_TEST_CARD_BOOT_RAISE = 22,
    MAIN_TEST_CARD_BOOT_LOWER = 23,
    MAIN_TEST_MODBUS_LOOPBACK = 24, // start, or stop with 0 iterations
    MAIN_TEST_SDCARD_READ_WRITE = 25,
    MAIN_TEST_SDCARD_FILL = 26,
    MAIN_TEST_SDCARD_COMMUNICATION = 27,
    MAIN_TEST_SDCARD_STOP = 28,
    MAIN_TEST_SAVE_LOGS = 32,
    MAIN_TEST_USB_DRIVE = 33, // stop with 0 iterations
};

// The LCD's screen modes of code 17.
enum class LcdScreen : uint8_t {
    Normal = 1,
    Test = 2,
    CalibrationTarget = 3,
};

// A box on the LCD, in pixels.
struct LcdBox {
    uint16_t left = 0;
    uint16_t top = 0;
    uint16_t width = 0;
    uint16_t height = 0;
};

// The box of the LCD's normal screen, and of its test screen.
inline constexpr LcdBox kNormalScreenBox{10, 10, 20, 20};

// A request of a code that takes no parameter (2, 3, 5, 6, 9 to 16, 18, 20 to 23, 27, 28).
MAIN_TEST_COMMAND MainTestRequest(MainTestCode code);
MAIN_TEST_COMMAND BacklightLevelRequest(uint8_t percent);
MAIN_TEST_COMMAND SpeakerRequest(uint8_t volumePercent, uint16_t frequencyHz);
MAIN_TEST_COMMAND PlaySoundRequest(uint16_t frequencyHz, uint32_t durationMs);
MAIN_TEST_COMMAND ChargerRequest(uint16_t frequencyHz);
// Code 17: byte 26 is 255 while a calibration target is shown, else 0.
MAIN_TEST_COMMAND LcdScreenRequest(LcdBox box, LcdScreen screen);
MAIN_TEST_COMMAND SelectCardSlotRequest(uint32_t slot);
// Starts the loop-back test over `iterations` messages of `messageSize` bytes; 0 iterations stop it.
MAIN_TEST_COMMAND ModbusLoopbackRequest(uint32_t messageSize, uint32_t iterations);
MAIN_TEST_COMMAND SdcardReadWriteRequest(uint32_t testBytes, uint32_t iterations, uint32_t firstBlock);
MAIN_TEST_COMMAND SdcardFillRequest(uint32_t hours);
MAIN_TEST_COMMAND SaveLogsRequest(bool start);
// 0 iterations stop a running test.
MAIN_TEST_COMMAND UsbDriveTestRequest(uint32_t fileBytes, uint32_t iterations, uint8_t files);
