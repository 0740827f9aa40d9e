#pragma once
// What the communication tests show and send: the Modbus loop-back test (test mode 8), the
// Ethernet fields of MAIN_DIAGNOSTICS, and the card slots (test mode 6).
#include <array>
#include <cstdint>
#include <string>

#include "base/Error.h"
#include "protocol/Records.h"

// ---- Modbus loop-back ----
inline constexpr char kModbusInstructionText[] =
    "Connect RS-485 Master A to RS-485 Slave A.\r\nConnect RS-485 Master B to RS-485 Slave B.\r\n"
    "Connect RS-485 Master C to RS-485 Slave C.";
inline constexpr int32_t kModbusIterationsMin = 1;
inline constexpr int32_t kModbusIterationsMax = 9999999;
enum : uint8_t { MODBUS_TEST_IDLE = 0, MODBUS_TEST_TESTING = 1, MODBUS_TEST_PASSED = 2 };

// "Status:" is ModbusTestStateText of protocol/RecordText.h.
// The button: "Stop" while testing, else "Test".
std::string ModbusButtonText(uint8_t state);
// The request of the button: a stop (0 iterations) while the test runs, else a start; refused
// with "Message size not set." or "Maximum message size is %d.".
CResult<MAIN_TEST_COMMAND> ModbusButtonRequest(uint8_t testState, uint16_t maxMessageSize, uint32_t messageSize,
                                               uint32_t iterations);

// The Ethernet test's fields are NetworkModeText, Ipv4Text and MacAddressText of
// protocol/RecordText.h; its echo is IcmpEcho.h.

// ---- card slots ----
inline constexpr int kCardSlotCount = 8;
// m_outputPins of MAIN_STATUS: bits 7..9 the selected slot, 10 its reset (clear: held), 11 its
// boot pin; m_inputPins: bits 0 and 5 the card-present inputs.
struct CardSlotView {
    int slot = 0;
    bool reset = false;      // "Reset" checked: held in reset
    bool bootloader = false; // "Bootloader" checked
    bool present0 = false;
    bool present5 = false;
    bool operator==(const CardSlotView&) const = default;
};
CardSlotView ReadCardSlotView(uint32_t outputPins, uint32_t inputPins);
// "Card Slot Status:": "No Card", "Card is Reset", "Bootloader", "Sensor Card", "Relay Card", "Wireless Card".
std::string CardSlotStatusText(const CardSlotView& view);
// The fields "1:".."8:" are CardSlotTypeText of protocol/RecordText.h.
