// Faults a libmodbus slave never makes, from the simulator's slave; and the simulator's slave
// checked by libmodbus's client.
#include <gtest/gtest.h>

#include <modbus.h>

#include "modbus/ModbusMaster.h"
#include "modbus/ModbusSerial.h"
#include "modbus/ModbusTCP.h"
#include "sim/modbus/ModbusDemoSource.h"
#include "sim/modbus/ModbusRegisterMap.h"
#include "sim/modbus/ModbusSlave.h"

namespace {

struct Transport {
    const char* name;
    bool tcp;
};
void PrintTo(const Transport& t, std::ostream* os) { *os << t.name; }

class ModbusSimFaults : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GetParam().tcp ? m_slave.StartTcp() : m_slave.StartRtu());
        if (GetParam().tcp) {
            m_tcp.SetPeer("127.0.0.1", m_slave.TcpPort());
            m_link = &m_tcp;
        } else {
            m_serial.SetSettings({m_slave.RtuPath(), 38400, SerialParity::Odd});
            m_link = &m_serial;
        }
        ASSERT_EQ(m_link->Open(), MODBUS_LINK_OK);
        m_master.SetLink(m_link);
    }

    CModbusDemoSource m_source;
    CModbusSlave m_slave{m_source};
    CModbusTCP m_tcp;
    CModbusSerial m_serial;
    CModbusCommunications* m_link = nullptr;
    CModbusMaster m_master;
};

TEST_P(ModbusSimFaults, EachFaultShowsItsText)
{
    struct Row { ModbusSimFault fault; int parameter; int checked; int unchecked; };
    const bool tcp = GetParam().tcp;
    const Row rows[] = {
        {ModbusSimFault::None, 0, MODBUS_OK, MODBUS_OK},
        {ModbusSimFault::BadCrc, 0, tcp ? MODBUS_OK : MODBUS_BAD_CRC, MODBUS_OK},
        {ModbusSimFault::WrongSlaveAddress, 0, MODBUS_BAD_SLAVE_ADDRESS, MODBUS_OK},
        {ModbusSimFault::Exception, 1, MODBUS_ILLEGAL_FUNCTION, MODBUS_ILLEGAL_FUNCTION},
        {ModbusSimFault::Exception, 3, tcp ? MODBUS_BAD_DATA_REQUEST : MODBUS_ILLEGAL_FUNCTION,
         tcp ? MODBUS_BAD_DATA_REQUEST : MODBUS_ILLEGAL_FUNCTION},
        {ModbusSimFault::Silence, 0, MODBUS_TIMED_OUT, MODBUS_TIMED_OUT},
        // RTU waits 200 ms at most, TCP 10 ms and a 500 ms receive time-out.
        {ModbusSimFault::Late, 300, tcp ? MODBUS_OK : MODBUS_TIMED_OUT, tcp ? MODBUS_OK : MODBUS_TIMED_OUT},
        {ModbusSimFault::SplitReply, 0, MODBUS_OK, MODBUS_OK},
    };
    for (const Row& r : rows) {
        m_slave.SetFault(r.fault, r.parameter);
        EXPECT_EQ(m_master.ReadChecked(0, 1), r.checked) << static_cast<int>(r.fault) << "/" << r.parameter;
        EXPECT_EQ(m_master.ReadUnchecked(1, 80), r.unchecked) << static_cast<int>(r.fault) << "/" << r.parameter;
        // A late answer must not be taken for the next request's.
        std::this_thread::sleep_for(std::chrono::milliseconds(r.fault == ModbusSimFault::Late ? 700 : 0));
    }
    m_slave.SetFault(ModbusSimFault::None);
    ASSERT_EQ(m_master.ReadUnchecked(1, 80), MODBUS_OK);
    m_master.DecodeChannels(0);
    EXPECT_EQ(m_master.Channel(0).m_name, "Methane");
    EXPECT_EQ(m_master.Channel(0).m_reading, "12.5");
}

TEST_P(ModbusSimFaults, SplitReplyIsReassembled)
{
    m_slave.SetFault(ModbusSimFault::SplitReply);
    ASSERT_EQ(m_master.ReadUnchecked(1, 80), MODBUS_OK);
    m_master.DecodeChannels(0);
    EXPECT_EQ(m_master.Channel(1).m_name, "Carbon Monoxide");
    const auto frames = m_slave.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].m_bytes.size(), GetParam().tcp ? 169u : 165u);
}

TEST_P(ModbusSimFaults, ClearAlarmOverTheSimulator)
{
    EXPECT_EQ(m_master.WriteRegisterZero(), MODBUS_OK);
    EXPECT_EQ(m_source.AlarmResets(), 1);
    EXPECT_FALSE(m_source.Channel(1).m_alarms[0]);
    m_slave.SetFault(ModbusSimFault::Exception, 4);
    EXPECT_EQ(m_master.WriteRegisterZero(), MODBUS_ILLEGAL_FUNCTION);
}

TEST_P(ModbusSimFaults, LostLinkIsReportedForReopening)
{
    m_slave.Stop();
    EXPECT_EQ(m_master.ReadChecked(0, 1), MODBUS_TIMED_OUT);
    // TCP may need a second request to see the reset.
    m_master.ReadChecked(0, 1);
    EXPECT_NE(m_link->GetStatus(), MODBUS_LINK_OK);
}

INSTANTIATE_TEST_SUITE_P(Sim, ModbusSimFaults, ::testing::Values(Transport{"Tcp", true}, Transport{"Rtu", false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ModbusSimSlave, ServesItsMapToLibmodbus)
{
    CModbusDemoSource source;
    CModbusSlave slave(source, 1);
    ASSERT_TRUE(slave.StartTcp());
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", slave.TcpPort());
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(modbus_connect(ctx), 0);
    const ModbusRegisters expected = EncodeModbusRegisters(source);
    uint16_t got[kModbusRegisterCount] = {};
    for (int first = 0; first < kModbusRegisterCount; first += 100) {
        const int count = std::min(100, kModbusRegisterCount - first);
        ASSERT_EQ(modbus_read_registers(ctx, first, count, got + first), count) << modbus_strerror(errno);
    }
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got));
    EXPECT_EQ(got[0], 0x0213) << "Normal; relay 1, buzzer, AC";
    EXPECT_EQ(modbus_read_registers(ctx, kModbusRegisterCount - 1, 2, got), -1);
    EXPECT_EQ(errno, EMBXILADD);
    EXPECT_EQ(modbus_write_register(ctx, 0, 1), 1);
    EXPECT_EQ(source.AlarmResets(), 1);
    EXPECT_EQ(modbus_write_register(ctx, 5, 1), -1);
    modbus_close(ctx);
    modbus_free(ctx);
}

} // namespace
