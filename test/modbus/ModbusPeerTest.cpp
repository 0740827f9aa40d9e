// The master against an independent slave: libmodbus over TCP on loopback and over RTU on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <memory>

#include "modbus/ModbusMonitor.h"
#include "test/modbus/LibmodbusSlave.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The test parameter: which transport to use, plus a name for printed values and test names.
struct Transport {
    const char* name;
    bool tcp;
};
void PrintTo(const Transport& t, std::ostream* os) { *os << t.name; }

class ModbusPeer : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override
    {
        // Each test gets a fresh libmodbus slave on the chosen transport, and the test stops here
        // if the slave cannot start.
        ASSERT_TRUE(GetParam().tcp ? m_slave.StartTcp() : m_slave.StartRtu());
    }

    // Builds the master's link settings for the running transport, addressed to unit, which
    // defaults to 1.
    MODBUS_LINK_CONFIG Config(uint8_t unit = 1) const
    {
        MODBUS_LINK_CONFIG config;
        config.m_slaveAddress = unit;
        if (GetParam().tcp) {
            config.m_kind = MODBUS_LINK_TCP;
            config.m_host = "127.0.0.1";
            config.m_port = m_slave.TcpPort();
        } else {
            config.m_kind = MODBUS_LINK_RS485;
            config.m_serial.m_device = m_slave.RtuPath();
            config.m_serial.m_baud = ModbusBaudRate(1); // 14400: no POSIX rate
            config.m_serial.m_parity = SerialParity::Even;
        }
        return config;
    }

    void SetChannel(int k, uint8_t state, uint8_t flags, const char* gas, const char* units, uint16_t magnitude,
                    uint8_t sign, uint8_t format)
    {
        // Register 0 holds the system word, and channel k takes 20 registers from 1 + 20k, so
        // channel 31 spans 621 to 640.
        uint16_t* r = m_slave.Registers() + 1 + 20 * k;
        // State goes in the high byte and flags in the low byte.
        r[0] = static_cast<uint16_t>(state << 8 | flags);
        std::string text(gas);
        // The gas name takes 20 bytes, two per register high byte first and padded with zeros, in
        // registers 1 to 10; registers 11 to 14 are left as they are.
        text.resize(20, '\0');
        for (int i = 0; i < 10; ++i)
            r[1 + i] = static_cast<uint16_t>(static_cast<uint8_t>(text[static_cast<std::size_t>(2 * i)]) << 8 | static_cast<uint8_t>(text[static_cast<std::size_t>(2 * i + 1)]));
        std::string unit(units);
        // Units take 6 bytes in registers 15 to 17, packed the same way.
        unit.resize(6, '\0');
        for (int i = 0; i < 3; ++i)
            r[15 + i] = static_cast<uint16_t>(static_cast<uint8_t>(unit[static_cast<std::size_t>(2 * i)]) << 8 | static_cast<uint8_t>(unit[static_cast<std::size_t>(2 * i + 1)]));
        r[18] = magnitude;
        // Register 18 holds the magnitude, and register 19 the sign in its high byte and the
        // format in its low byte.
        r[19] = static_cast<uint16_t>(sign << 8 | format);
    }

    // One full poll: eight ticks.
    void Poll(CModbusMonitor& monitor)
    {
        for (int tick = 0; tick < 8; ++tick)
            EXPECT_EQ(monitor.Tick(), ModbusTick::Ok) << "tick " << tick << ": " << monitor.State().m_status;
    }

    // The register map holds kModbusRegisterCount registers, so that address is the first one past
    // it.
    CLibmodbusSlave m_slave{kModbusRegisterCount};
};

TEST_P(ModbusPeer, RequestFramesAreByteExact)
{
    CModbusMonitor monitor;
    ASSERT_FALSE(monitor.Open(Config()));
    Poll(monitor);
    const auto requests = m_slave.Requests();
    ASSERT_EQ(requests.size(), 9u) << "the system register, then eight channel blocks";
    if (GetParam().tcp) {
        EXPECT_EQ(requests[0], (Bytes{0xF0, 0x0F, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01}));
        // Reads 80 registers from 1, the first channel block.
        EXPECT_EQ(requests[1], (Bytes{0xF0, 0x10, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x01, 0x00, 0x50}));
        // Each request takes the next transaction identifier, and libmodbus answers each.
        for (std::size_t i = 0; i < requests.size(); ++i)
            EXPECT_EQ(requests[i][0] << 8 | requests[i][1], 0xF00F + static_cast<int>(i)) << "request " << i;
    } else {
        EXPECT_EQ(requests[0], (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
        // RTU frames carry no id, and the last block starts at 561.
        EXPECT_EQ(requests[1], (Bytes{0x01, 0x03, 0x00, 0x01, 0x00, 0x50, 0x14, 0x36}));
        EXPECT_EQ(requests[8], (Bytes{0x01, 0x03, 0x02, 0x31, 0x00, 0x50, 0x15, 0x81}));
    }
    for (int group = 0; group < 8; ++group) {
        const Bytes& r = requests[static_cast<std::size_t>(group + 1)];
        // The start address follows the 7-byte header and the function over TCP, and the address
        // and function over RTU.
        const std::size_t at = GetParam().tcp ? 8 : 2;
        ASSERT_GE(r.size(), at + 4);
        // Blocks start at 1, 81, ... 561 and each reads 80 registers, four channels of 20, so
        // eight blocks cover 32 channels.
        EXPECT_EQ(r[at] << 8 | r[at + 1], 1 + 80 * group) << "group " << group;
        EXPECT_EQ(r[at + 2] << 8 | r[at + 3], 80);
    }
    // A clean poll leaves the status at Ok, with eight transactions and no errors.
    EXPECT_EQ(monitor.State().m_status, "Ok Tx:8 Error:0");
}

TEST_P(ModbusPeer, RowsShowTheRegisters)
{
    // System word with mode 2 in the high byte and flags 0x11 in the low byte, giving the system
    // row checked below.
    m_slave.Registers()[0] = 0x0211;
    SetChannel(0, 2, 0x00, "Methane", "%LEL", 125, 0, 2);
    SetChannel(1, 2, 0x00, "Methane", "%LEL", 125, 1, 2);
    SetChannel(2, 2, 0x00, "Methane", "%LEL", 125, 0, 4);
    SetChannel(3, 2, 0x00, "Methane", "%LEL", 125, 0, 1);
    // Flag 0x10 shows Over, but with state 2 the reading still shows.
    SetChannel(4, 2, 0x10, "Propane", "%LEL", 1100, 0, 1);
    // State 9 is a communication failure, which blanks the reading and all alarm cells even with
    // flag 0x20 set.
    SetChannel(5, 9, 0x20, "Chlorine", "ppm", 3, 0, 0);
    // State 4 with flag 0x40 shows Fail and turns on alarm 2 alone.
    SetChannel(6, 4, 0x40, "Nitrogen Dioxide", "ppm", 0, 0, 2);
    // State 0x20 lies past the state table, and the 20-character name fills its registers with no
    // terminator.
    SetChannel(31, 0x20, 0x00, "Hydrogen Sulfide 123", "ppm", 0, 0, 0);

    CModbusMonitor monitor;
    ASSERT_FALSE(monitor.Open(Config()));
    Poll(monitor);
    const MODBUS_VIEW_STATE& s = monitor.State();
    using SystemCells = std::array<std::string, 8>;
    using Cells = std::array<std::string, 7>;
    EXPECT_EQ(s.m_system.m_cells, (SystemCells{"Normal", "Active", "Inactive", "Inactive", "Inactive", "Off", "Off", "AC"}));
    EXPECT_EQ(s.m_channels[0].m_cells, (Cells{"1A", "Methane", "12.5 %LEL", "OK", "Off", "Off", "Off"}));
    EXPECT_EQ(s.m_channels[1].m_cells, (Cells{"1B", "Methane", "-12.5 %LEL", "OK", "Off", "Off", "Off"}));
    EXPECT_EQ(s.m_channels[2].m_cells, (Cells{"1C", "Methane", "0.125 %LEL", "OK", "Off", "Off", "Off"}));
    EXPECT_EQ(s.m_channels[3].m_cells, (Cells{"1D", "Methane", "125 %LEL", "OK", "Off", "Off", "Off"}));
    EXPECT_EQ(s.m_channels[4].m_cells, (Cells{"2A", "Propane", "1100 %LEL", "Over", "Off", "Off", "Off"}));
    EXPECT_EQ(s.m_channels[5].m_cells, (Cells{"2B", "Chlorine", "", "Comm Failed", "", "", ""}));
    EXPECT_EQ(s.m_channels[6].m_cells, (Cells{"2C", "Nitrogen Dioxide", "", "Fail", "Off", "On", "Off"}));
    EXPECT_EQ(s.m_channels[6].m_alarmMask, 2u) << "alarm 2 in red";
    // Channel 7 was never set, so state 0 reads Not Used and its empty name shows blank.
    EXPECT_EQ(s.m_channels[7].m_cells, (Cells{"2D", "", "", "Not Used", "", "", ""}));
    EXPECT_EQ(s.m_channels[31].m_cells, (Cells{"8D", "Hydrogen Sulfide 123", "", "", "", "", ""}))
        << "a state past the table shows nothing";
}

TEST_P(ModbusPeer, ClearAlarmWritesOneToRegisterZero)
{
    m_slave.Registers()[0] = 0x0211;
    CModbusMonitor monitor;
    ASSERT_FALSE(monitor.Open(Config()));
    EXPECT_EQ(monitor.ClearAlarm(), MODBUS_OK);
    // The write lands in the slave's register 0, replacing 0x0211 with 1, and no poll request
    // comes before it.
    EXPECT_EQ(m_slave.Registers()[0], 1);
    const auto requests = m_slave.Requests();
    ASSERT_EQ(requests.size(), 1u);
    if (GetParam().tcp)
        EXPECT_EQ(requests[0], (Bytes{0xF0, 0x0F, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x00, 0x00, 0x00, 0x01}));
    else
        EXPECT_EQ(requests[0], (Bytes{0x01, 0x06, 0x00, 0x00, 0x00, 0x01, 0x48, 0x0A}));
}

TEST_P(ModbusPeer, ExceptionShowsItsTextNotATimeOut)
{
    CModbusTCP tcp;
    CModbusSerial serial;
    const MODBUS_LINK_CONFIG config = Config();
    tcp.SetPeer(config.m_host, config.m_port);
    serial.SetSettings(config.m_serial);
    // Drives the link and master directly, without the monitor, so single reads can aim past the
    // map.
    CModbusCommunications& link = GetParam().tcp ? static_cast<CModbusCommunications&>(tcp) : serial;
    ASSERT_EQ(link.Open(), MODBUS_LINK_OK);
    CModbusMaster master;
    master.SetLink(&link);
    // Over TCP the exception code names the failure; over RTU the refused function does.
    const int expected = GetParam().tcp ? MODBUS_BAD_REGISTER_ADDRESS : MODBUS_ILLEGAL_FUNCTION;
    // A read at the first register past the map draws an exception from libmodbus.
    EXPECT_EQ(master.ReadChecked(kModbusRegisterCount, 1), expected);
    // ReadUnchecked still reports the exception.
    EXPECT_EQ(master.ReadUnchecked(601, 80), expected) << "the last block reaches past the map";
    EXPECT_EQ(master.ReadChecked(0, 1), MODBUS_OK) << "the link still works";
}

TEST_P(ModbusPeer, AnotherSlaveAddressIsNeverAnswered)
{
    CModbusMonitor monitor;
    ASSERT_FALSE(monitor.Open(Config(2)));
    // A single tick addressed to unit 2.
    const ModbusTick tick = monitor.Tick();
    if (GetParam().tcp) {
        // A TCP slave serves every unit identifier and echoes it.
        EXPECT_EQ(tick, ModbusTick::Ok);
    } else {
        EXPECT_EQ(tick, ModbusTick::Failed);
        // Over RTU no reply comes, so the one transaction ends as a time-out and is counted as an
        // error.
        EXPECT_EQ(monitor.State().m_status, "Timed out - check connection Tx:1 Error:1");
    }
}

// Names each instance after its transport, so the tests end in Tcp and Rtu.
INSTANTIATE_TEST_SUITE_P(Libmodbus, ModbusPeer, ::testing::Values(Transport{"Tcp", true}, Transport{"Rtu", false}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
