// The simulated main board's Modbus slave output: the registers built from its live channels,
// read back by our master with the view's texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "modbus/ModbusMonitor.h"
#include "sim/SimulatedBoard.h"
#include "sim/modbus/MainBoardModbusSource.h"
#include "sim/modbus/ModbusSlave.h"

TEST(MainBoardModbusSource, ReadingsScaledToTheDisplayFormat)
{
    struct Row {
        int32_t reading;
        uint8_t format;
        uint16_t magnitude;
        bool negative;
        bool overRange;
    };
    // The rows read the reading as thousandths, with the format setting the decimals kept. Format
    // 2 keeps one, so 12500 becomes 125, shown as 12.5; format 3 keeps two, format 4 three, and
    // format 1 none. A range of 100000 is 100, so 125 is over range, and 1300000 does not fit 16
    // bits and is clamped to 0xFFFF. -40 rounds to 0 and loses its sign.
    const Row rows[] = {
        {12500, 2, 125, false, false},     // 12.5
        {-12500, 2, 125, true, false},     // -12.5
        {125, 4, 125, false, false},       // 0.125
        {125000, 1, 125, false, true},     // 125, above the range of 100
        {20940, 3, 2094, false, false},    // 20.94
        {130000000, 2, 0xFFFF, false, true},
        {-400, 2, 4, true, false},         // -0.4
        {-40, 2, 0, false, false},         // rounds to 0.0, never "-0.0"
        {kScaledNoValue, 2, 0, false, false},
    };
    CHANNEL_SETTINGS settings{};
    std::snprintf(settings.s_sensorGasName, sizeof settings.s_sensorGasName, "Methane");
    // The unit field gets six bytes with trailing zeros, which m_units leaves out.
    std::memcpy(settings.s_sensorUnitName, "%LEL\0\0", 6);
    settings.s_sensorRange = 100000;
    for (const Row& r : rows) {
        settings.s_sensorFormat = r.format;
        CHANNEL_STATUS status{};
        status.m_reading = r.reading;
        status.m_channelState = 2;
        // Alarm bits 0 and 2 come back as the first and third alarm flags.
        status.m_alarms = 0x05;
        const MODBUS_SOURCE_CHANNEL c = ModbusChannelFromBoard(settings, status);
        SCOPED_TRACE(r.reading);
        EXPECT_EQ(c.m_magnitude, r.magnitude);
        EXPECT_EQ(c.m_negative, r.negative);
        EXPECT_EQ(c.m_overRange, r.overRange);
        EXPECT_EQ(c.m_format, r.format);
        EXPECT_EQ(c.m_gasName, "Methane");
        EXPECT_EQ(c.m_units, "%LEL");
        EXPECT_TRUE(c.m_alarms[0]);
        EXPECT_FALSE(c.m_alarms[1]);
        EXPECT_TRUE(c.m_alarms[2]);
    }
}

TEST(MainBoardModbusSource, MasterReadsTheBoardsChannels)
{
    std::string error;
    auto board = CSimulatedBoard::Start({.kind = BoardKind::Main}, error);
    ASSERT_TRUE(board) << error;
    // 1A (methane, 0 to 100 %LEL, alarms at 10, 20 and 50) held at 12.5 %LEL.
    board->Edit([](CBoardModel& m) { m.SetChannelReading(0, 12500); });
    CMainBoardModbusSource source(*board);
    // Serves the board's live values as unit 1; TcpPort gives the port it listens on.
    CModbusSlave slave(source, 1);
    ASSERT_TRUE(slave.StartTcp());

    CModbusMonitor monitor;
    MODBUS_LINK_CONFIG config;
    config.m_kind = MODBUS_LINK_TCP;
    config.m_host = "127.0.0.1";
    config.m_port = slave.TcpPort();
    // A false result from Open means the link came up.
    ASSERT_FALSE(monitor.Open(config));
    // One tick per block of channels, so the loop makes a full poll and fills every row.
    for (int tick = 0; tick < kModbusChannels / kModbusChannelsPerRead; ++tick)
        ASSERT_EQ(monitor.Tick(), ModbusTick::Ok);

    const auto& rows = monitor.State().m_channels;
    using Cells = std::array<std::string, kModbusChannelColumns.size()>;
    EXPECT_EQ(rows[0].m_cells, (Cells{"1A", "Methane", "12.5 %LEL", "OK", "On", "Off", "Off"}));
    // Mask 1 is the first alarm alone, since 12.5 passes 10 but not 20.
    EXPECT_EQ(rows[0].m_alarmMask, 1u);
    EXPECT_EQ(rows[6].m_cells[3], "Fail");   // 2C: sensor failed
    EXPECT_EQ(rows[6].m_cells[2], "");
    EXPECT_EQ(rows[7].m_cells[3], "Warmup"); // 2D
    EXPECT_EQ(rows[14].m_cells[3], "Offline");
    EXPECT_EQ(rows[15].m_cells[3], "Not Used");
    EXPECT_EQ(rows[15].m_cells[4], "");
    // The board's alarm drives its buzzer; it runs on AC with its relays off.
    const auto& system = monitor.State().m_system.m_cells;
    EXPECT_EQ(system[6], "On");
    EXPECT_EQ(system[7], "AC");
    EXPECT_EQ(system[1], "Inactive");

    EXPECT_EQ(monitor.ClearAlarm(), MODBUS_OK);
    // The clear-alarm write reaches the source, which counts one reset.
    EXPECT_EQ(source.AlarmResets(), 1);
}
