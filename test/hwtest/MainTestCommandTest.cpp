// The 60 bytes of every main-board test request: the code in byte 0, each parameter at its
// offset in little-endian order, and every other byte 0.
#include <gtest/gtest.h>

#include <map>

#include "hwtest/MainTestCommand.h"

namespace {

// `bytes` maps an offset to its expected value.
struct Row {
    const char* what;
    MAIN_TEST_COMMAND request;
    std::map<int, uint8_t> bytes; // every byte not listed must be 0
};

TEST(MainTestCommand, EveryRequestPutsItsParametersAtTheirOffsetsAndNothingElse)
{
    // Multi-byte parameters go least significant byte first. For example, 440 is 0x01B8, giving
    // byte 10 = 0xB8 and byte 11 = 0x01. 70,000 is 0x011170 at bytes 12 to 14, and 10,000 is
    // 0x2710 at bytes 8 and 9. 512 × 200 = 102,400 = 0x019000 at bytes 28 to 30, and its zero low
    // byte is not listed. 65,536 sets only byte 30. A size of 256 sets only byte 29. The word
    // 0x01020304 lands at bytes 36 to 39 as 04 03 02 01.
    const Row rows[] = {
        {"backlight 40 %", BacklightLevelRequest(40), {{0, 1}, {2, 40}}},
        {"backlight on", MainTestRequest(MAIN_TEST_BACKLIGHT_ON), {{0, 2}}},
        {"speaker 50 % at 440 Hz", SpeakerRequest(50, 440), {{0, 4}, {3, 50}, {10, 0xB8}, {11, 0x01}}},
        {"play 1000 Hz for 70000 ms", PlaySoundRequest(1000, 70000),
         {{0, 7}, {10, 0xE8}, {11, 0x03}, {12, 0x70}, {13, 0x11}, {14, 0x01}}},
        {"charger 10000 Hz", ChargerRequest(10000), {{0, 8}, {8, 0x10}, {9, 0x27}}},
        {"charger off", ChargerRequest(0), {{0, 8}}},
        {"buzzer pulsing", MainTestRequest(MAIN_TEST_BUZZER_PULSING), {{0, 15}}},
        {"normal screen", LcdScreenRequest({10, 10, 20, 20}, LcdScreen::Normal),
         {{0, 17}, {16, 10}, {18, 10}, {20, 20}, {22, 20}, {27, 1}}},
        {"test screen", LcdScreenRequest({10, 10, 20, 20}, LcdScreen::Test),
         {{0, 17}, {16, 10}, {18, 10}, {20, 20}, {22, 20}, {27, 2}}},
        {"lower right target", LcdScreenRequest({780, 460, 10, 10}, LcdScreen::CalibrationTarget),
         {{0, 17}, {16, 0x0C}, {17, 0x03}, {18, 0xCC}, {19, 0x01}, {20, 10}, {22, 10}, {26, 255}, {27, 3}}},
        {"card slot 7", SelectCardSlotRequest(7), {{0, 19}, {40, 7}}},
        {"Modbus loop-back 256 x 1000", ModbusLoopbackRequest(256, 1000),
         {{0, 24}, {29, 1}, {32, 0xE8}, {33, 0x03}}},
        {"Modbus loop-back stop", ModbusLoopbackRequest(256, 0), {{0, 24}, {29, 1}}},
        {"SD card read/write", SdcardReadWriteRequest(512 * 200, 3, 0x01020304),
         {{0, 25}, {29, 0x90}, {30, 0x01}, {32, 3}, {36, 4}, {37, 3}, {38, 2}, {39, 1}}},
        {"SD card fill 2 days", SdcardFillRequest(48), {{0, 26}, {32, 48}}},
        {"SD card stop", MainTestRequest(MAIN_TEST_SDCARD_STOP), {{0, 28}}},
        {"save logs", SaveLogsRequest(true), {{0, 32}, {32, 1}}},
        {"save logs cancel", SaveLogsRequest(false), {{0, 32}}},
        {"USB drive 4 files", UsbDriveTestRequest(65536, 5, 4), {{0, 33}, {30, 1}, {32, 5}, {41, 4}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // All 60 bytes are walked, so a parameter written at a wrong offset fails both where it
        // landed and where it was due.
        static_assert(sizeof(MAIN_TEST_COMMAND) == 60);
        for (int i = 0; i < 60; ++i) {
            const auto it = row.bytes.find(i);
            // A byte missing from the map must be 0.
            EXPECT_EQ(row.request.m_bytes[i], it == row.bytes.end() ? 0 : it->second) << "byte " << i;
        }
    }
}

} // namespace
