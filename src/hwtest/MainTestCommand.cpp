/*
 * Builds each main-board test request by value-initialising the record, writing the code into byte
 * 0 and copying each parameter to its fixed offset with memcpy, in the host's byte order. The C++
 * type of each argument sets how many bytes its offset takes, so the builders' parameter types are
 * part of the layout.
 */
#include "hwtest/MainTestCommand.h"

#include <cstring>
#include <type_traits>

namespace {

template <class T> void Put(MAIN_TEST_COMMAND& request, std::size_t offset, T value)
{
    // Enums are not integral, so LcdScreenRequest casts its screen to uint8_t before writing it.
    static_assert(std::is_integral_v<T>);
    std::memcpy(request.m_bytes + offset, &value, sizeof value);
}

MAIN_TEST_COMMAND Request(MainTestCode code)
{
    // Value-initialised, so every byte a code does not set is 0.
    MAIN_TEST_COMMAND request{};
    request.m_bytes[0] = code;
    return request;
}

// Byte offsets into m_bytes. kCardSlot (a u32 over 40..43) and kFiles (41) overlap, and no builder
// writes both.
constexpr std::size_t kBacklightLevel = 2;
constexpr std::size_t kSpeakerVolume = 3;
constexpr std::size_t kChargerFrequency = 8;
constexpr std::size_t kSpeakerFrequency = 10;
constexpr std::size_t kSoundDuration = 12;
constexpr std::size_t kBox = 16;
constexpr std::size_t kTargetMarker = 26;
constexpr std::size_t kScreen = 27;
constexpr std::size_t kSize = 28;
constexpr std::size_t kIterations = 32;
constexpr std::size_t kFirstBlock = 36;
constexpr std::size_t kCardSlot = 40;
constexpr std::size_t kFiles = 41;
// The value of byte 26 while the calibration target is shown.
constexpr uint8_t kTargetShown = 255;

} // namespace

MAIN_TEST_COMMAND MainTestRequest(MainTestCode code) { return Request(code); }

MAIN_TEST_COMMAND BacklightLevelRequest(uint8_t percent)
{
    MAIN_TEST_COMMAND r = Request(MAIN_TEST_BACKLIGHT_LEVEL);
    Put(r, kBacklightLevel, percent);
    return r;
}

MAIN_TEST_COMMAND SpeakerRequest(uint8_t volumePercent, uint16_t frequencyHz)
{
    MAIN_TEST_COMMAND r = Request(MAIN_TEST_SPEAKER);
    Put(r, kSpeakerVolume, volumePercent);
    Put(r, kSpeakerFrequency, frequencyHz);
    return r;
}

MAIN_TEST_COMMAND PlaySoundRequest(uint16_t frequencyHz, uint32_t durationMs)
{
    MAIN_TEST_COMMAND r = Request(MAIN_TEST_PLAY_SOUND);
    Put(r, kSpeakerFrequency, frequencyHz);
    // durationMs is a u32, so it fills bytes 12..15.
    Put(r, kSoundDuration, durationMs);
    return r;
}

MAIN_TEST_COMMAND ChargerRequest(uint16_t frequencyHz)
{
    MAIN_TEST_COMMAND r = Request(MAIN_TEST_CHARGER);
    Put(r, kChargerFrequency, frequencyHz);
    return r;
}

MAIN_TEST_COMMAND LcdScreenRequest(LcdBox box, LcdScreen screen)
{
    MAIN_TEST_COMMAND r = Request(MAIN_TEST_LCD_SCREEN);
    // The box fills bytes 16..23, from left to height; bytes 24 and 25 are never written and stay
    // 0.
    Put(r, kBox, box.left);
    Put(r, kBox + 2, box.top);
    Put(r, kBox + 4, box.width);
    Put(r, kBox + 6, box.height);
    Put(r, kTargetMarker, screen == LcdScreen::CalibrationTarget ? kTargetShown : uint8_t{0});
    // Byte 27 carries the screen's underlying value, so CalibrationTarget sends 3.
    Put(r, kScreen, static_cast<uint8_t>(screen));
    return r;
}

MAIN_TEST_COMMAND SelectCardSlotRequest(uint32_t slot)
{
    MAIN_TEST_COMMAND r = Request(MAIN_TEST_SELECT_CARD_SLOT);
    Put(r, kCardSlot, slot);
    return r;
}

MAIN_TEST_COMMAND ModbusLoopbackRequest(uint32_t messageSize, uint32_t iterations)
{
    MAIN_TEST_COMMAND r = Request(MAIN_TEST_MODBUS_LOOPBACK);
    Put(r, kSize, messageSize);
    Put(r, kIterations, iterations);
    return r;
}

MAIN_TEST_COMMAND SdcardReadWriteRequest(uint32_t testBytes, uint32_t iterations, uint32_t firstBlock)
{
    MAIN_TEST_COMMAND r = Request(MAIN_TEST_SDCARD_READ_WRITE);
    Put(r, kSize, testBytes);
    Put(r, kIterations, iterations);
    Put(r, kFirstBlock, firstBlock);
    return r;
}

MAIN_TEST_COMMAND SdcardFillRequest(uint32_t hours)
{
    MAIN_TEST_COMMAND r = Request(MAIN_TEST_SDCARD_FILL);
    // The hours share the iterations word at 32.
    Put(r, kIterations, hours);
    return r;
}

MAIN_TEST_COMMAND SaveLogsRequest(bool start)
{
    MAIN_TEST_COMMAND r = Request(MAIN_TEST_SAVE_LOGS);
    // A uint32_t sets the whole word at 32..35, rather than the single byte a bool would write.
    Put(r, kIterations, uint32_t{start ? 1u : 0u});
    return r;
}

MAIN_TEST_COMMAND UsbDriveTestRequest(uint32_t fileBytes, uint32_t iterations, uint8_t files)
{
    MAIN_TEST_COMMAND r = Request(MAIN_TEST_USB_DRIVE);
    Put(r, kSize, fileBytes);
    Put(r, kIterations, iterations);
    // A single byte at 41; bytes 40, 42 and 43 stay 0.
    Put(r, kFiles, files);
    return r;
}
