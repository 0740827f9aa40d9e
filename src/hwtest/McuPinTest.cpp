/*
 * Holds each board kind's output-pin check boxes, picks those and the status fields by device
 * type, and runs the click-then-read-back cycle of CMcuPinTest. Set gathers every pin clicked
 * since the last read-back into one value/mask pair and sends it whole. ReadBackDue clears that
 * pair once the board shows it, or once kOutputReadBack has passed.
 */
#include "hwtest/McuPinTest.h"

#include <array>

#include "hwtest/LedTest.h"
#include "protocol/Device.h"
#include "protocol/RecordText.h"

namespace {

// The bit numbers have gaps (14..17 here, 27 on the sensor card), and a pin that is not listed
// gets no box.
constexpr McuPinCheckBox kMainPins[] = {
    {0, "Global Reset"},    {1, "Strobe"},         {2, "Buzzer"},         {3, "Relay 1"},
    {4, "Relay 2"},         {5, "Relay 3"},        {6, "Relay 4"},        {7, "Cardslot CS0"},
    {8, "Cardslot CS1"},    {9, "Cardslot CS2"},   {10, "Cardslot Reset"}, {11, "Cardslot Boot0"},
    {12, "Modbus Master DE"}, {13, "Modbus Slave DE"}, {18, "Heartbeat LED"}, {19, "Fault LED"},
    {20, "Com LED"},
};

constexpr McuPinCheckBox kRelayPins[] = {
    {0, "Relay 1"}, {1, "Relay 2"}, {2, "Relay 3"}, {3, "Relay 4"}, {4, "Relay 5"}, {5, "Relay 6"},
    {6, "Relay 7"}, {7, "Relay 8"}, {8, "TP 22"},   {9, "TP 23"},   {10, "TP 24"},
};

constexpr McuPinCheckBox kSensorPins[] = {
    {0, "TOX Gain Enable 1"},     {1, "TOX Gain Enable 2"},     {2, "TOX Gain Enable 3"},
    {3, "TOX Gain Enable 4"},     {4, "O2 Gain Boost 1"},       {5, "O2 Gain Boost 2"},
    {6, "O2 Gain Boost 3"},       {7, "O2 Gain Boost 4"},       {8, "Power Enable 1"},
    {9, "Power Enable 2"},        {10, "Power Enable 3"},       {11, "Power Enable 4"},
    {12, "Sense Enable 4-20 1"},  {13, "Sense Enable 4-20 2"},  {14, "Sense Enable 4-20 3"},
    {15, "Sense Enable 4-20 4"},  {16, "4-20 GND Enable 1"},    {17, "4-20 GND Enable 2"},
    {18, "4-20 GND Enable 3"},    {19, "4-20 GND Enable 4"},    {20, "Ground Enable 1"},
    {21, "Ground Enable 2"},      {22, "Ground Enable 3"},      {23, "Ground Enable 4"},
    {24, "Heartbeat LED"},        {25, "Com LED"},              {26, "Fail LED"},
    {28, "TP 10"},                {29, "TP 11"},                {30, "TP 12"},
};

} // namespace

std::span<const McuPinCheckBox> McuPinCheckBoxes(uint32_t deviceType)
{
    switch (deviceType) {
    // Each span keeps its table's length: 17 main, 11 relay and 30 sensor boxes.
    case DEVICE_TYPE_MAIN: return kMainPins;
    case DEVICE_TYPE_RELAY: return kRelayPins;
    case DEVICE_TYPE_SENSOR: return kSensorPins;
    default: return {};
    }
}

std::string_view McuInputPinLabel(uint32_t deviceType, int bit)
{
    switch (deviceType) {
    case DEVICE_TYPE_MAIN: return MainInputPinLabel(bit);
    case DEVICE_TYPE_RELAY: return RelayInputPinLabel(bit);
    // Sensor cards get no input labels, in line with ReportedInputPins returning 0 for them.
    default: return {};
    }
}

bool SendMcuPins(CDevice& device, uint32_t value, uint32_t mask)
{
    // Value first, then mask, as two u32 in one 8-byte record.
    const std::array<uint32_t, 2> record{value, mask};
    return device.Write(CMD_SET_MCU_PINS, record);
}

uint32_t ReportedOutputPins(const CDevice& device, uint32_t deviceType)
{
    switch (deviceType) {
    case DEVICE_TYPE_MAIN: return device.Read(&DeviceImage::mainStatus).m_outputPins;
    case DEVICE_TYPE_RELAY: return device.Read(&DeviceImage::relayStatus).m_outputPins;
    case DEVICE_TYPE_SENSOR: return device.Read(&DeviceImage::sensorStatus).m_outputPins;
    default: return 0;
    }
}

uint32_t ReportedInputPins(const CDevice& device, uint32_t deviceType)
{
    switch (deviceType) {
    case DEVICE_TYPE_MAIN: return device.Read(&DeviceImage::mainStatus).m_inputPins;
    case DEVICE_TYPE_RELAY: return device.Read(&DeviceImage::relayStatus).m_inputPins;
    default: return 0;
    }
}

bool CMcuPinTest::Set(int bit, bool high, Clock::time_point now)
{
    // `bit` must lie in 0..31 for this shift to be defined.
    const uint32_t pin = 1u << bit;
    const uint32_t value = high ? (m_value | pin) : (m_value & ~pin);
    // The mask keeps every pin still awaited, so a second click resends the first pin's level too:
    // bit 1 high sends value 0x2 with mask 0x2, and then bit 3 low sends value 0x2 with mask 0xA.
    const uint32_t mask = m_mask | pin;
    // On refusal nothing is stored, and the pending pair stays what was last sent.
    if (!SendMcuPins(m_device, value, mask))
        return false;
    m_value = value;
    m_mask = mask;
    m_since = now;
    return true;
}

bool CMcuPinTest::ReadBackDue(Clock::time_point now)
{
    if (m_mask == 0)
        return false;
    // Keeps waiting while any awaited pin differs from its requested level, until kOutputReadBack
    // has passed since the last click.
    if ((Outputs() & m_mask) != m_value && now - m_since < kOutputReadBack)
        return false;
    // Clearing the pair makes this true only once per burst, and the next Set starts a fresh mask.
    m_value = m_mask = 0;
    return true;
}
