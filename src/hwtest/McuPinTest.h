#pragma once
// The MCU pin tests (test mode 3): one check box per output pin of the board, in the bit order
// of m_outputPins of its status record. A click sends CMD_SET_MCU_PINS (u32 value, u32 mask)
// with the pin's bit as mask and as value when checked, 0 when cleared: only that pin changes.
// The boxes then show m_outputPins as the board reports it (within kOutputReadBack).
#include <cstdint>
#include <span>
#include <string_view>

class CDevice;

struct McuPinCheckBox {
    int bit;
    const char* text;
};

// The check boxes of the board kind's dialog, in bit order; empty for another kind.
std::span<const McuPinCheckBox> McuPinCheckBoxes(uint32_t deviceType);
// The labels of the board's input pins (m_inputPins), the inputs/outputs pane's own; empty for
// a bit that is not an input of that kind of board.
std::string_view McuInputPinLabel(uint32_t deviceType, int bit);

// The pins of `mask` take the levels of `value`.
bool SendMcuPins(CDevice& device, uint32_t value, uint32_t mask);
uint32_t ReportedOutputPins(const CDevice& device, uint32_t deviceType);
// m_inputPins of a main board or relay card; 0 for a sensor card, which reports none.
uint32_t ReportedInputPins(const CDevice& device, uint32_t deviceType);
