/*
 * Turns the numeric codes, bit words and raw fields of the board's records into display text. Most
 * code tables go through Lookup, which falls back to a per-function text, often empty or
 * "Unknown", when a code is past the table. Bit words are walked in bit order, and the table entry
 * of each set bit is collected. Every returned string_view refers to a string literal, so it stays
 * valid for the program's lifetime. Numeric fields are printed with snprintf into fixed local
 * buffers and returned as std::string.
 */
#include "protocol/RecordText.h"

#include <array>
#include <cstdio>

namespace {

// An index at or past N yields `other`, so a code beyond the table never indexes out of it.
// Example: kInitializeStates has 7 entries, so index 7 gives "Initialize Unknown".
template <std::size_t N>
std::string_view Lookup(const std::array<std::string_view, N>& table, unsigned index, std::string_view other)
{
    return index < N ? table[index] : other;
}

constexpr std::array<std::string_view, 7> kInitializeStates{
    "Initialize Idle", "Flash Initialize", "Driver Initialize", "LCD Initialize", "Wait Factory Test",
    "Application Initialize", "Finished Initialize"};

constexpr std::array<std::string_view, 11> kTestStates{
    "Testing Idle", "Testing Memory", "Testing LEDs", "Testing MCU Pins", "Testing Relays", "Testing PCB Hardware",
    "Testing Card Slots", "Testing LCD", "Testing MODBUS", "Testing SDCARD", "Testing USB Flash Drive"};

constexpr std::array<std::string_view, 16> kErrorBits{
    "", "Watchdog", "Program Integrity", "Stack Low", "Configuration Corrupted", "Vdd Low", "Vdd High", "V24 Low",
    "V24 High", "High Temperature", "Card Slot", "SD Card", "Upgrade Firmware", "Flash Drive", "Firmware Directory",
    "SDRAM"};

constexpr std::array<std::string_view, 7> kResetCauses{
    "Low Power", "Window Watchdog", "Independent Watchdog", "Software", "Power On", "Reset Pin", "Brown Out"};

// snprintf cuts anything past 63 characters; the value formats used below stay well under that.
std::string Format(const char* fmt, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

} // namespace

std::string_view InitializeStateText(uint8_t s) { return Lookup(kInitializeStates, s, "Initialize Unknown"); }

std::string_view TestStateText(uint8_t s, bool mainBoard)
{
    // Checked before the table, so on the main board state 9 reads "Testing SD Card", while cards
    // get the table's "Testing SDCARD".
    if (mainBoard && s == 9)
        return "Testing SD Card";
    return Lookup(kTestStates, s, "Testing Unknown");
}

// Only the initialize and testing run states consult the detail bytes; any run state above
// RUN_STATE_ERROR reads "Unknown".
std::string_view RunStateText(uint8_t runState, uint8_t initializeState, uint8_t testState, bool mainBoard)
{
    switch (runState) {
    case RUN_STATE_INITIALIZE: return InitializeStateText(initializeState);
    case RUN_STATE_TESTING: return TestStateText(testState, mainBoard);
    case RUN_STATE_RUNNING: return "Running";
    case RUN_STATE_SETUP: return "Setup";
    case RUN_STATE_CALIBRATE: return "Calibrate";
    case RUN_STATE_LOW_POWER: return "Low Power";
    case RUN_STATE_ERROR: return "Error";
    default: return "Unknown";
    }
}

std::vector<std::string_view> ErrorFlagTexts(uint16_t errorFlags, bool mainBoard)
{
    std::vector<std::string_view> lines;
    // Cards stop at bit 9, so bits 10..15 are dropped for them. Starting at bit 1 skips the empty
    // entry at index 0. Example: flags 0x0402 give "Watchdog" and "Card Slot" on the main board,
    // but only "Watchdog" on a card.
    const int last = mainBoard ? 15 : 9;
    for (int bit = 1; bit <= last; ++bit)
        if (errorFlags & (1u << bit))
            lines.push_back(kErrorBits[bit]);
    return lines;
}

std::string ResetCausesText(uint8_t causes)
{
    std::string text;
    // Bit 7 has no table entry and is ignored, and zero causes give an empty string. Example: 0x12
    // sets bits 1 and 4, giving "Window Watchdog, Power On".
    for (unsigned bit = 0; bit < kResetCauses.size(); ++bit) {
        if (!(causes & (1u << bit)))
            continue;
        // The separator goes only before the second and later causes, so the text never starts or
        // ends with ", ".
        if (!text.empty())
            text += ", ";
        text += kResetCauses[bit];
    }
    return text;
}

std::string_view ShutdownModeText(uint8_t mode)
{
    // Mode 0 reads as an empty string, and modes above 5 as "Unknown".
    static constexpr std::array<std::string_view, 6> kModes{"", "Loop Forever", "Power Down", "Reboot", "Abort",
                                                            "Power Fail"};
    return Lookup(kModes, mode, "Unknown");
}

std::string_view PowerSourceText(uint8_t source)
{
    static constexpr std::array<std::string_view, 4> kSources{"AC", "DC", "Battery", "AC and DC"};
    return Lookup(kSources, source, "Unknown");
}

std::string_view ChargingStateText(uint8_t state, bool chargerEnabled)
{
    switch (state) {
    // Only state 0 depends on chargerEnabled.
    case 0: return chargerEnabled ? "Off" : "Disabled";
    case 1: return "Charging";
    case 2: return "Finished";
    default: return "Unknown";
    }
}

std::string_view NetworkModeText(uint8_t mode)
{
    static constexpr std::array<std::string_view, 3> kModes{"Offline", "DHCP", "Static IP"};
    return Lookup(kModes, mode, "Unknown");
}

std::string_view CardSlotTypeText(uint8_t type)
{
    static constexpr std::array<std::string_view, 3> kTypes{"Empty", "Sensor", "Relay"};
    // Out-of-range slot types read "Error", not "Unknown".
    return Lookup(kTypes, type, "Error");
}

std::string_view ModbusTestStateText(uint8_t state)
{
    static constexpr std::array<std::string_view, 6> kStates{"Idle", "Testing", "Test Passed", "Failure",
                                                             "Timed Out", "Corrupted"};
    // Empty fallback, so an unknown state shows nothing.
    return Lookup(kStates, state, "");
}

std::string_view ChannelStatusText(uint8_t state)
{
    // State 1 has no text, so it prints empty, like an out-of-range state.
    static constexpr std::array<std::string_view, 11> kStates{
        "Not Used", "", "Online", "Warming Up", "Fail", "Calibrate", "Post Calibrate", "Low Power", "Setup",
        "Communication Fail", "Offline"};
    return Lookup(kStates, state, "");
}

std::string_view MainOutputPinLabel(int bit)
{
    static constexpr std::array<std::string_view, 21> kPins{
        "GReset", "Strobe", "Buzzer", "Relay 1", "Relay 2", "Relay 3", "Relay 4", "Cardslot CS0", "Cardslot CS1",
        "Cardslot CS2", "Cardslot Reset", "Cardslot Boot0", "Modbus Master", "Modbus Slave", "", "", "", "",
        "Heartbeat LED", "Fault LED", "Com LED"};
    // Negative bits return empty before the unsigned cast. Bits 14..17 and any bit above 20 are
    // empty as well.
    return bit >= 0 ? Lookup(kPins, static_cast<unsigned>(bit), "") : "";
}

std::string_view MainInputPinLabel(int bit)
{
    static constexpr std::array<std::string_view, 7> kPins{"Cardslot Present 0", "SD Card Detect", "Battery Source",
                                                           "DC Supply", "Reset Button", "Cardslot Present 1",
                                                           "AC Supply"};
    return bit >= 0 ? Lookup(kPins, static_cast<unsigned>(bit), "") : "";
}

std::string_view RelayInputPinLabel(int bit)
{
    static constexpr std::array<std::string_view, 9> kPins{"Relay 1", "Relay 2", "Relay 3", "Relay 4", "Relay 5",
                                                           "Relay 6", "Relay 7", "Relay 8", "Master"};
    return bit >= 0 ? Lookup(kPins, static_cast<unsigned>(bit), "") : "";
}

std::string_view RelayOutputPinLabel(int bit)
{
    static constexpr std::array<std::string_view, 11> kPins{"Relay 1", "Relay 2", "Relay 3", "Relay 4",
                                                            "Relay 5", "Relay 6", "Relay 7", "Relay 8",
                                                            "TP 22",   "TP 23",   "TP 24"};
    return bit >= 0 ? Lookup(kPins, static_cast<unsigned>(bit), "") : "";
}

std::string_view SensorOutputPinLabel(int bit)
{
    static constexpr std::array<std::string_view, 31> kPins{
        "TOX Gain Enable 1", "TOX Gain Enable 2", "TOX Gain Enable 3", "TOX Gain Enable 4",
        "O2 Gain Boost 1", "O2 Gain Boost 2", "O2 Gain Boost 3", "O2 Gain Boost 4",
        "Power Enable 1", "Power Enable 2", "Power Enable 3", "Power Enable 4",
        "Sense Enable 4-20 1", "Sense Enable 4-20 2", "Sense Enable 4-20 3", "Sense Enable 4-20 4",
        "4-20 GND Enable 1", "4-20 GND Enable 2", "4-20 GND Enable 3", "4-20 GND Enable 4",
        "Ground Enable 1", "Ground Enable 2", "Ground Enable 3", "Ground Enable 4",
        "Health", "Com", "Fault", "", "TP10", "TP11", "TP12"};
    // Bit 27 carries nothing and reads empty, like any bit past 30.
    return bit >= 0 ? Lookup(kPins, static_cast<unsigned>(bit), "") : "";
}

std::string_view SensorSignalLabel(int index)
{
    static constexpr std::array<std::string_view, 16> kSignals{
        "LEL O2 Signal 1", "LEL O2 Signal 2", "LEL O2 Signal 3", "LEL O2 Signal 4",
        "LEL Current Sensel 1", "LEL Current Sensel 2", "LEL Current Sensel 3", "LEL Current Sensel 4",
        "TOX 4-20 Signal 1", "TOX 4-20 Signal 2", "TOX 4-20 Signal 3", "TOX 4-20 Signal 4",
        "GND Diagnostic 1", "GND Diagnostic 2", "GND Diagnostic 3", "GND Diagnostic 4"};
    return index >= 0 ? Lookup(kSignals, static_cast<unsigned>(index), "") : "";
}

std::string_view SensorSwitchLabel(int index)
{
    static constexpr std::array<std::string_view, 12> kSwitches{
        "LEL O2 Offset 1", "LEL O2 Offset 2", "LEL O2 Offset 3", "LEL O2 Offset 4",
        "LEL Current Control 1", "LEL Current Control 2", "LEL Current Control 3", "LEL Current Control 4",
        "4-20 Output Control 1", "4-20 Output Control 2", "4-20 Output Control 3", "4-20 Output Control 4"};
    return index >= 0 ? Lookup(kSwitches, static_cast<unsigned>(index), "") : "";
}

std::string_view HeadTypeShortName(uint8_t head)
{
    static constexpr std::array<std::string_view, 7> kNames{"PreAmp", "Oxygen", "RWGB", "4-20", "M2A", "T3A", "VOC"};
    // Short and long names share the same index order; codes 7 and up give empty text in both.
    return Lookup(kNames, head, "");
}

std::string_view HeadTypeLongName(uint8_t head)
{
    static constexpr std::array<std::string_view, 7> kNames{"Pre Amp Direct", "Oxygen Direct", "RWGB Direct",
                                                            "4-20 mA Transmitter", "Modbus M2A", "Modbus T3A",
                                                            "Modbus VOC"};
    return Lookup(kNames, head, "");
}

std::string_view ChannelSettingsStateText(uint8_t state)
{
    static constexpr std::array<std::string_view, 4> kStates{"Not Used", "Offline", "Online", "Setup"};
    return Lookup(kStates, state, "");
}

std::string_view CalibrationReasonText(uint8_t code)
{
    static constexpr std::array<std::string_view, 18> kReasons{
        "Not defined", "Set install date", "Set calibrate date", "Fresh Air: passed", "Fresh Air: no sensor",
        "Fresh Air: sensor too weak", "Fresh Air: sensor too strong", "Fresh Air: not enough span",
        "Fresh Air: calibrate at head", "Gas Adjust: passed", "Gas Adjust: no sensor", "Gas Adjust: sensor too weak",
        "Gas Adjust: sensor too strong", "Gas Adjust: not enough span", "Gas Adjust: calibrate at head",
        "Adjust compensation zero", "Set LEL current", "Calibration not completed"};
    // Bit 7 is a flag, not part of the code, so it is masked off: 0x83 reads as code 3, "Fresh
    // Air: passed". Codes 18..127 give empty text.
    return Lookup(kReasons, code & 0x7F, "");
}

std::string FirmwareVersionText(uint32_t v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return buf;
}

std::string UuidText(const uint32_t (&uuid)[3])
{
    char buf[32];
    // Three 8-digit words and two spaces need 26 characters plus the terminator, which fits the
    // 32-byte buffer.
    std::snprintf(buf, sizeof buf, "%08X %08X %08X", uuid[0], uuid[1], uuid[2]);
    return buf;
}

PackedDate UnpackDate(uint32_t packed)
{
    // The year comes from the top 16 bits, and the month and day from the next two bytes:
    // 0x00010203 gives year 1, month 2, day 3.
    return {static_cast<int>(packed >> 16), static_cast<int>((packed >> 8) & 0xFF), static_cast<int>(packed & 0xFF)};
}

std::string FixedText(const char* field, std::size_t size)
{
    std::size_t n = 0;
    // The size bound stops at the end of a full field that has no NUL, so the scan never reads
    // past the field.
    while (n < size && field[n] != '\0')
        ++n;
    return std::string(field, n);
}

std::string MacAddressText(const uint8_t (&m)[6])
{
    char buf[32];
    // Seventeen characters plus the terminator fit the buffer.
    std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    return buf;
}

std::string Ipv4Text(const uint8_t (&a)[4])
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    return buf;
}

// Example: 3300 millivolts gives "3.300 V"; a negative input keeps its sign.
std::string VoltsText(int32_t millivolts) { return Format("%0.3f V", millivolts / 1000.0); }
// Example: 235 tenths gives "23.5 °C"; the escaped bytes are the UTF-8 degree sign.
std::string TemperatureText(int32_t tenths) { return Format("%0.1f \xC2\xB0" "C", tenths / 10.0); }
// Example: 12500 Hz gives "12.500 KHz".
std::string FrequencyText(uint32_t hertz) { return Format("%0.3f KHz", hertz / 1000.0); }
