#pragma once
// The LED test (test mode 2) of every board: "Heartbeat", "Fault" and "Communication" are bits
// 0, 1 and 2 of the u32 of CMD_SET_LEDS and of m_leds in the board's status record; "All On"
// sends every bit set, "All Off" none. What the board reports is read back from its status.
#include <array>
#include <chrono>
#include <cstdint>

class CDevice;

enum : uint32_t {
    LED_HEARTBEAT = 1u << 0,
    LED_FAULT = 1u << 1,
    LED_COMMUNICATION = 1u << 2,
    LEDS_ALL_OFF = 0,
    LEDS_ALL_ON = 0xFFFFFFFFu,
};

struct LedCheckBox {
    uint32_t bit;
    const char* text;
};
inline constexpr std::array<LedCheckBox, 3> kLedCheckBoxes{
    {{LED_HEARTBEAT, "Heartbeat"}, {LED_FAULT, "Fault"}, {LED_COMMUNICATION, "Communication"}}};
// The LEDs a board has: m_leds never reports more.
inline constexpr uint32_t kLedBits = LED_HEARTBEAT | LED_FAULT | LED_COMMUNICATION;

// How long the dialog gives the board to show a change before it reads the check boxes back.
inline constexpr std::chrono::milliseconds kOutputReadBack{500};

// Raises CMD_SET_LEDS with `bits`; false when the scheduler refuses the record.
bool SendLeds(CDevice& device, uint32_t bits);
// m_leds of the status record of a board of `deviceType` (0 for any other type).
uint8_t ReportedLeds(const CDevice& device, uint32_t deviceType);
