/*
 * Helpers for a hardware test page: the Modbus loopback button's label and request, and decoding
 * of the card-slot pin words into a view and a status text.
 */
#include "hwtest/CommunicationTests.h"

#include "hwtest/MainTestCommand.h"

std::string ModbusButtonText(uint8_t state) { return state == MODBUS_TEST_TESTING ? "Stop" : "Test"; }

CResult<MAIN_TEST_COMMAND> ModbusButtonRequest(uint8_t testState, uint16_t maxMessageSize, uint32_t messageSize,
                                               uint32_t iterations)
{
    if (messageSize == 0)
        return CError("Message size not set.");
    if (messageSize > maxMessageSize)
        return CError("Maximum message size is " + std::to_string(maxMessageSize) + ".");
    // While a test runs, the same button sends zero iterations; otherwise it sends the requested
    // count.
    return ModbusLoopbackRequest(messageSize, testState == MODBUS_TEST_TESTING ? 0 : iterations);
}

CardSlotView ReadCardSlotView(uint32_t outputPins, uint32_t inputPins)
{
    CardSlotView v;
    // Bits 7 to 9 of the output word give the slot, and a clear bit 10 means reset: 0x480 decodes
    // to slot 1, not in reset.
    v.slot = static_cast<int>((outputPins >> 7) & 7);
    v.reset = (outputPins & (1u << 10)) == 0;
    v.bootloader = (outputPins & (1u << 11)) != 0;
    v.present0 = (inputPins & (1u << 0)) != 0;
    v.present5 = (inputPins & (1u << 5)) != 0;
    return v;
}

std::string CardSlotStatusText(const CardSlotView& v)
{
    // Checks run in priority order: both presence bits set means an empty slot, and reset or boot
    // loader outranks the card type.
    if (v.present0 && v.present5)
        return "No Card";
    if (v.reset)
        return "Card is Reset";
    if (v.bootloader)
        return "Bootloader";
    if (v.present0)
        return "Sensor Card";
    if (v.present5)
        return "Relay Card";
    return "Wireless Card";
}
