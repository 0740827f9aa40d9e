#pragma once
// The MCU pin tests (test mode 3): one check box per output pin of the board, in the bit order
// of m_outputPins of its status record. A click sends CMD_SET_MCU_PINS (u32 value, u32 mask)
// with the pin's bit as mask and as value when checked, 0 when cleared: only that pin changes.
// The boxes then show m_outputPins as the board reports it (within kOutputReadBack).
#include <chrono>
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

// What a pin dialog's check boxes send and when they show the board again. A click sends its
// pin's level together with the pins still awaited from earlier clicks: an unsent record is
// replaced by the next one, and a quick second click must not drop the first pin's change.
// Once the board reports every awaited pin at its level, or kOutputReadBack after the last
// click, the boxes are read back from m_outputPins (a pin the board refused snaps back).
class CMcuPinTest {
public:
    using Clock = std::chrono::steady_clock;
    CMcuPinTest(CDevice& device, uint32_t deviceType) : m_device(device), m_deviceType(deviceType) {}

    // Pin `bit` high or low; false when the scheduler refused the record.
    bool Set(int bit, bool high, Clock::time_point now = Clock::now());
    // True once per click (or burst of clicks), when the boxes should show Outputs() again.
    bool ReadBackDue(Clock::time_point now = Clock::now());
    uint32_t Outputs() const { return ReportedOutputPins(m_device, m_deviceType); }
    uint32_t Inputs() const { return ReportedInputPins(m_device, m_deviceType); }

private:
    CDevice& m_device;
    uint32_t m_deviceType;
    uint32_t m_value = 0;
    uint32_t m_mask = 0; // the pins awaited; 0: nothing awaited
    Clock::time_point m_since{};
};
