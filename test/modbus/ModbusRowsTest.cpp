/*
 * Tests turning one channel's registers, or the system word, into display rows, along with the
 * settings helpers that give text for ports, baud rates, parity, slave addresses and the board's
 * IP address. ChannelRegisters builds one channel's register block. Row decodes that block with
 * DecodeModbusChannel and writes it into an empty row made for the channel. The tables compare
 * whole rows of cells together with the mask of alarm cells shown in red.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "modbus/ModbusRows.h"
#include "modbus/ModbusSettings.h"

namespace {

using Cells = std::array<std::string, 7>;

// One channel's block with gas name CO and units ppm; the zero low byte of register 16 ends the
// units, and the other name and unit registers stay zero.
struct ChannelRegisters {
    std::array<uint16_t, kModbusChannelRegisters> r{};
    ChannelRegisters(uint8_t state, uint8_t flags, uint16_t magnitude, uint8_t sign, uint8_t format)
    {
        r[0] = static_cast<uint16_t>(state << 8 | flags);
        r[1] = 'C' << 8 | 'O'; // "CO"
        r[15] = 'p' << 8 | 'p';
        r[16] = 'm' << 8;
        r[18] = magnitude;
        r[19] = static_cast<uint16_t>(sign << 8 | format);
    }
};

// The decoded channel is a fresh object each time, so no earlier reading carries over.
MODBUS_CHANNEL_ROW Row(const ChannelRegisters& regs, int channel = 0)
{
    MODBUS_CHANNEL decoded;
    DecodeModbusChannel(regs.r.data(), decoded);
    MODBUS_CHANNEL_ROW row = MakeEmptyModbusChannelRow(channel);
    UpdateModbusChannelRow(row, decoded);
    return row;
}

TEST(ModbusRows, ChannelRowsOfTheEdgeCases)
{
    struct Case { const char* what; ChannelRegisters regs; Cells cells; unsigned red; };
    // Format 2 gives one decimal, 3 two, 4 three, and 0 or 1 none. A short reading is padded to
    // four characters, so 5 at format 2 shows as " 0.5". Flag 0x40 is alarm 2, red bit 1, and 0xE0
    // sets all three alarms, mask 7; 0x10 reads Over. State 9 blanks the alarms, state 4 shows no
    // reading, and a state past the table blanks every cell after the name.
    const Case cases[] = {
        {"one decimal", {2, 0, 125, 0, 2}, {"1A", "CO", "12.5 ppm", "OK", "Off", "Off", "Off"}, 0},
        {"negative", {2, 0, 125, 1, 2}, {"1A", "CO", "-12.5 ppm", "OK", "Off", "Off", "Off"}, 0},
        {"three decimals", {2, 0, 125, 0, 4}, {"1A", "CO", "0.125 ppm", "OK", "Off", "Off", "Off"}, 0},
        {"two decimals", {3, 0, 125, 0, 3}, {"1A", "CO", "1.25 ppm", "Warmup", "Off", "Off", "Off"}, 0},
        {"integer", {2, 0, 125, 0, 1}, {"1A", "CO", "125 ppm", "OK", "Off", "Off", "Off"}, 0},
        {"padded to four", {2, 0, 5, 0, 2}, {"1A", "CO", " 0.5 ppm", "OK", "Off", "Off", "Off"}, 0},
        {"largest magnitude", {2, 0, 65535, 1, 0}, {"1A", "CO", "-65535 ppm", "OK", "Off", "Off", "Off"}, 0},
        {"over range", {4, 0x10, 0, 0, 2}, {"1A", "CO", "", "Over", "Off", "Off", "Off"}, 0},
        {"comm failed", {9, 0xE0, 125, 0, 2}, {"1A", "CO", "", "Comm Failed", "", "", ""}, 0},
        {"fail, alarm 2", {4, 0x40, 125, 0, 2}, {"1A", "CO", "", "Fail", "Off", "On", "Off"}, 2},
        {"all alarms", {2, 0xE0, 1, 0, 0}, {"1A", "CO", "1 ppm", "OK", "On", "On", "On"}, 7},
        {"state past the table", {11, 0, 125, 0, 2}, {"1A", "CO", "", "", "", "", ""}, 0},
        {"state 255", {255, 0, 125, 0, 2}, {"1A", "CO", "", "", "", "", ""}, 0},
    };
    for (const Case& c : cases) {
        const MODBUS_CHANNEL_ROW row = Row(c.regs);
        EXPECT_EQ(row.m_cells, c.cells) << c.what;
        EXPECT_EQ(row.m_alarmMask, c.red) << c.what;
    }
    const MODBUS_CHANNEL_ROW fail = Row({4, 0x40, 125, 0, 2});
    // IsRed takes a cell index: alarm 2 is cell 5, and status cell 3 stays unlit even when it
    // reads Fail.
    EXPECT_TRUE(fail.IsRed(5));
    EXPECT_FALSE(fail.IsRed(4));
    EXPECT_FALSE(fail.IsRed(3)) << "only alarm cells turn red";
}

TEST(ModbusRows, FormatWithoutARuleKeepsTheLastReading)
{
    MODBUS_CHANNEL channel;
    DecodeModbusChannel(ChannelRegisters(2, 0, 125, 0, 2).r.data(), channel);
    // Format 5 has no rule, so the second decode into the same channel keeps the first reading,
    // 12.5.
    DecodeModbusChannel(ChannelRegisters(2, 0, 999, 0, 5).r.data(), channel);
    EXPECT_EQ(channel.m_reading, "12.5");
}

TEST(ModbusRows, FullNamesAndEightBitCharacters)
{
    ChannelRegisters regs(2, 0, 0, 0, 0);
    for (int i = 1; i <= 10; ++i)
        regs.r[static_cast<std::size_t>(i)] = 'A' << 8 | 'B'; // 20 characters, no terminator
    regs.r[15] = 0xB5 << 8 | 'g';                              // "µg" in Windows-1252
    regs.r[16] = 0x80 << 8;                                    // the euro sign
    const MODBUS_CHANNEL_ROW row = Row(regs);
    // All 20 characters are kept when no terminator ends the name.
    EXPECT_EQ(row.m_cells[1], "ABABABABABABABABABAB");
    // After the reading 0 and a space, the Windows-1252 bytes come out as UTF-8: 0xB5 as C2 B5 and
    // 0x80 as E2 82 AC.
    EXPECT_EQ(row.m_cells[2], "0 \xC2\xB5g\xE2\x82\xAC");
}

TEST(ModbusRows, SystemRow)
{
    using SystemCells = std::array<std::string, 8>;
    // The system word is given as {mode, flags}: mode 2 reads Normal and 6 reads Error, while the
    // flags set the other seven cells.
    EXPECT_EQ(MakeModbusSystemRow({2, 0x11}).m_cells,
              (SystemCells{"Normal", "Active", "Inactive", "Inactive", "Inactive", "Off", "Off", "AC"}));
    EXPECT_EQ(MakeModbusSystemRow({6, 0xE6}).m_cells,
              (SystemCells{"Error", "Inactive", "Active", "Active", "Active", "On", "On", "DC"}));
    // Modes 7 and 255 lie past the table and leave the mode cell empty.
    EXPECT_EQ(MakeModbusSystemRow({7, 0}).m_cells[0], "") << "a mode past the table";
    EXPECT_EQ(MakeModbusSystemRow({255, 0}).m_cells[0], "");
}

TEST(ModbusRows, ChannelLabels)
{
    // The number is channel / 4 + 1 and the letter is A plus channel % 4, so 31 gives 8D.
    EXPECT_EQ(ModbusChannelLabel(0), "1A");
    EXPECT_EQ(ModbusChannelLabel(3), "1D");
    EXPECT_EQ(ModbusChannelLabel(4), "2A");
    EXPECT_EQ(ModbusChannelLabel(31), "8D");
}

TEST(ModbusSettings, PortNumberFromPortText)
{
    struct Row { const char* text; int number; };
    // COM at the very start of the text is not taken, while xCOM7 gives 7. At most three digits
    // are read, so COM1234 gives 123, and no digits after COM gives -1.
    const Row rows[] = {
        {"USB Serial Port (COM12)", 12},
        {"Communications Port (COM1)", 1},
        {"RS-485 (COM1234)", 123},
        {"COM3", -1},
        {"Port (COM)", -1},
        {"Port COM", -1},
        {"xCOM7", 7},
        {"USB Serial Port (ttyUSB0)", -1},
        {"", -1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ModbusPortNumberFromText(r.text), r.number) << r.text;
}

TEST(ModbusSettings, DialogTexts)
{
    EXPECT_EQ(ModbusBaudText(0), "9600 Baud");
    EXPECT_EQ(ModbusBaudText(1), "14400 Baud");
    EXPECT_EQ(ModbusBaudText(3), "38400 Baud");
    // A baud index past the table falls back to 9600.
    EXPECT_EQ(ModbusBaudText(7), "9600 Baud");
    EXPECT_EQ(ModbusParityText(2), "Even Parity");
    EXPECT_EQ(ModbusParityText(9), " Parity") << "a parity past the table names nothing";
    EXPECT_EQ(ModbusSlaveAddressText(17), "Slave Address: 17");
    MAIN_DIAGNOSTICS diagnostics{};
    const uint8_t ip[] = {192, 168, 1, 254};
    std::copy(std::begin(ip), std::end(ip), diagnostics.m_ipAddress);
    // The four address bytes are joined with dots in order.
    EXPECT_EQ(ModbusBoardAddress(diagnostics), "192.168.1.254");
    // Pins m_ipAddress at byte 56 of MAIN_DIAGNOSTICS, so a shift in the structure's layout fails
    // this test.
    EXPECT_EQ(offsetof(MAIN_DIAGNOSTICS, m_ipAddress), 56u);
}

} // namespace
